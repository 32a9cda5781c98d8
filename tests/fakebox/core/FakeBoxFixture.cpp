/*
 * Loads the description of a simulated box from a folder, follows its "extends" recursively, and
 * finds files across the folders of that chain. The folder list starts with the fixture's own
 * folder and continues towards the most basic one, and pathOf() and read() search it in that
 * order, so the nearest copy of a file wins.
 */
#include "tests/fakebox/core/FakeBoxFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Longer chains of "extends" are taken for a loop.
constexpr int MostExtensions = 8;

// `base` with the keys of `own` on top; objects under the same key are merged alike.
QJsonObject merged(QJsonObject base, const QJsonObject &own)
{
    // Only a pair of objects is merged; anything else is replaced whole. {"a": {"x": 1, "y": 2},
    // "b": [1, 2]} with {"a": {"y": 3}, "b": [4]} on top gives {"a": {"x": 1, "y": 3}, "b": [4]}.
    for (auto it = own.begin(); it != own.end(); ++it) {
        const QJsonValue under = base.value(it.key());
        base.insert(it.key(), under.isObject() && it->isObject() ? QJsonValue(merged(under.toObject(), it->toObject())) : QJsonValue(*it));
    }
    return base;
}

} // namespace

Result<FakeBoxFixture> FakeBoxFixture::load(const QString &folder)
{
    return load(folder, 0);
}

Result<FakeBoxFixture> FakeBoxFixture::load(const QString &folder, int depth)
{
    FakeBoxFixture fixture;
    // The canonical path is empty when the folder does not exist.
    fixture.m_folder = QFileInfo(folder).canonicalFilePath();
    if (fixture.m_folder.isEmpty())
        return QVXError(QStringLiteral("FakeBox"), 1, QStringLiteral("No fixture folder \"%1\"").arg(folder));
    // read() searches this list, so it must be set before box.json is read. It holds one folder at
    // that point, so no other fixture's box.json can be picked up.
    fixture.m_folders = {fixture.m_folder};
    const std::optional<QByteArray> json = fixture.read(QStringLiteral("box.json"));
    if (!json)
        return QVXError(QStringLiteral("FakeBox"), 2, QStringLiteral("No box.json in \"%1\"").arg(folder));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &parseError);
    if (!document.isObject())
        return QVXError(QStringLiteral("FakeBox"), 3,
                        QStringLiteral("box.json in \"%1\": %2").arg(folder, parseError.errorString()));
    fixture.m_description = document.object();

    // take() also removes the key, so it does not show in the finished description. A missing or
    // non-string value reads as empty and ends the chain.
    const QString extends = fixture.m_description.take(QLatin1String("extends")).toString();
    if (extends.isEmpty())
        return fixture;
    // The folder asked for has depth 0, so eight fixtures can follow it; one at depth 8 that
    // extends yet another is refused.
    if (depth >= MostExtensions)
        return QVXError(QStringLiteral("FakeBox"), 6, QStringLiteral("box.json in \"%1\": too many extends").arg(folder));
    // A fixture set by name, or a folder beside this one.
    const QString named = fakeBoxFixturesFolder() + QLatin1Char('/') + extends;
    const QString beside = QDir(fixture.m_folder).absoluteFilePath(QStringLiteral("../") + extends);
    Result<FakeBoxFixture> base = load(QFileInfo(named).isDir() ? named : beside, depth + 1);
    if (!base.ok())
        return base.error();
    // The base comes back with its own bases already merged in, so one merge and one append cover
    // the rest of the chain.
    fixture.m_description = merged(base->m_description, fixture.m_description);
    fixture.m_folders.append(base->m_folders);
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

QString FakeBoxFixture::pathIn(const QString &folder, const QString &relative, const QString &subfolder) const
{
    const QString base = subfolder.isEmpty() ? folder : QDir::cleanPath(folder + QLatin1Char('/') + subfolder);
    // Cleaning resolves ".." before the check. Below /f/a, "b/../c" becomes /f/a/c and passes,
    // while "../ab/x" becomes /f/ab/x and is refused; the slash in the comparison keeps /f/ab from
    // counting as part of /f/a.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (path != base && !path.startsWith(base + QLatin1Char('/')))
        return {};
    return path;
}

QString FakeBoxFixture::pathOf(const QString &relative, const QString &subfolder) const
{
    for (const QString &folder : m_folders) {
        const QString path = pathIn(folder, relative, subfolder);
        // An empty path means `relative` leaves the folder, which ends the search instead of
        // trying the next one.
        if (path.isEmpty() || QFileInfo::exists(path))
            return path;
    }
    // Nothing exists under that name, so the result is where the file would be in the fixture's
    // own folder.
    return pathIn(m_folder, relative, subfolder);
}

std::optional<QByteArray> FakeBoxFixture::read(const QString &relative, const QString &subfolder) const
{
    const QString path = pathOf(relative, subfolder);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    // pathOf() also accepts folders, which cannot be read as a file.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString fakeBoxFixturesFolder()
{
    return QStringLiteral(PARLOVO_FIXTURES_DIR "/boxes");
}
