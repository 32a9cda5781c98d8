#include "tests/fakebox/core/FakeBoxFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

Result<FakeBoxFixture> FakeBoxFixture::load(const QString &folder)
{
    FakeBoxFixture fixture;
    fixture.m_folder = QFileInfo(folder).canonicalFilePath();
    if (fixture.m_folder.isEmpty())
        return QVXError(QStringLiteral("FakeBox"), 1, QStringLiteral("No fixture folder \"%1\"").arg(folder));
    const std::optional<QByteArray> json = fixture.read(QStringLiteral("box.json"));
    if (!json)
        return QVXError(QStringLiteral("FakeBox"), 2, QStringLiteral("No box.json in \"%1\"").arg(folder));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &parseError);
    if (!document.isObject())
        return QVXError(QStringLiteral("FakeBox"), 3,
                        QStringLiteral("box.json in \"%1\": %2").arg(folder, parseError.errorString()));
    fixture.m_description = document.object();
    return fixture;
}

QString FakeBoxFixture::string(const QString &key, const QString &fallback) const
{
    return m_description.value(key).toString(fallback);
}

int FakeBoxFixture::integer(const QString &key, int fallback) const
{
    return m_description.value(key).toInt(fallback);
}

bool FakeBoxFixture::flag(const QString &key, bool fallback) const
{
    return m_description.value(key).toBool(fallback);
}

QString FakeBoxFixture::pathOf(const QString &relative, const QString &subfolder) const
{
    const QString base = subfolder.isEmpty() ? m_folder : QDir::cleanPath(m_folder + QLatin1Char('/') + subfolder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (path != base && !path.startsWith(base + QLatin1Char('/')))
        return {};
    return path;
}

std::optional<QByteArray> FakeBoxFixture::read(const QString &relative, const QString &subfolder) const
{
    const QString path = pathOf(relative, subfolder);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString fakeBoxFixturesFolder()
{
    return QStringLiteral(PARLOVO_FIXTURES_DIR "/boxes");
}
