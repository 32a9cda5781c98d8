/*
 * Hands out the calls list as a CSV file through the webcm form, but only after the page that
 * prepares it was requested. carryOut() notes the file name per language in m_prepared when the
 * "foncalls" page is asked for, and a later getpage for that file gets the content; without the
 * first step it gets a not-found answer. m_mutex guards the prepared names and the content, which
 * setContent() can replace between requests.
 */
#include "tests/fakebox/web/CallsListFile.h"

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/web/WebcmForm.h"

#include <QJsonObject>

namespace {

const QByteArray emptyList = "sep=;\r\nTyp;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer;Dauer\r\n";

QVXError malformedConfig(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 43, QStringLiteral("box.json callsList: %1").arg(why));
}

} // namespace

Result<std::shared_ptr<CallsListFile>> CallsListFile::create(const FakeBoxFixture &fixture)
{
    const QJsonValue value = fixture.description().value(QLatin1String("callsList"));
    // Without "callsList" the box serves a list with only its header row; once the key is there,
    // an unusable csvFile is an error and not a reason to fall back.
    if (value.isUndefined())
        return std::shared_ptr<CallsListFile>(new CallsListFile(emptyList, "text/csv"));
    if (!value.isObject())
        return malformedConfig(QStringLiteral("not an object"));
    const QJsonObject config = value.toObject();
    const QString csvFile = config.value(QLatin1String("csvFile")).toString();
    const std::optional<QByteArray> csv = csvFile.isEmpty() ? std::nullopt : fixture.read(csvFile);
    if (!csv)
        return malformedConfig(QStringLiteral("csvFile \"%1\" is no file of the fixture").arg(csvFile));
    const QByteArray contentType = config.value(QLatin1String("contentType")).toString(QStringLiteral("text/csv")).toLatin1();
    return std::shared_ptr<CallsListFile>(new CallsListFile(*csv, contentType));
}

CallsListFile::CallsListFile(QByteArray csv, QByteArray contentType)
    : m_csv(std::move(csv)), m_contentType(std::move(contentType))
{
}

QString CallsListFile::fileNameForLanguage(const QString &language)
{
    return language == QLatin1String("de") ? QStringLiteral("FRITZ!Box_Anrufliste.csv")
                                           : QStringLiteral("FRITZ!Box_Calllist.csv");
}

std::optional<HttpResponse> CallsListFile::carryOut(const WebcmForm &form, const WebcmInterface &webcm,
                                                    WebcmRequest::Outcome &outcome)
{
    const QStringList languages = webcm.languages();
    const QString getpage = form.value(QStringLiteral("getpage")).value_or(QString());
    if (getpage.endsWith(QLatin1String("/menus/menu2.html"))
        && form.value(QStringLiteral("var:pagename")) == QStringLiteral("foncalls")) {
        // A form without a language takes the first one the box has; a language it does not have
        // prepares nothing.
        const QString language = form.value(QStringLiteral("var:lang")).value_or(languages.value(0));
        if (languages.contains(language)) {
            QMutexLocker lock(&m_mutex);
            m_prepared.insert(language + u'/' + fileNameForLanguage(language));
        }
        return std::nullopt; // the page itself is rendered as any other
    }
    for (const QString &language : languages) {
        const QString file = language + u'/' + fileNameForLanguage(language);
        // For "de" the only match is ../html/de/ followed by the German file name; a file prepared
        // in one language does not release another's.
        if (getpage != QStringLiteral("../html/") + file)
            continue;
        QMutexLocker lock(&m_mutex);
        if (!m_prepared.contains(file)) {
            outcome = WebcmRequest::Outcome::NotFound;
            return HttpResponse::notFound();
        }
        outcome = WebcmRequest::Outcome::File;
        return HttpResponse::content(m_csv, m_contentType);
    }
    return std::nullopt;
}

void CallsListFile::setContent(const QByteArray &csv, const QByteArray &contentType)
{
    QMutexLocker lock(&m_mutex);
    m_csv = csv;
    m_contentType = contentType;
}

QStringList CallsListFile::preparedFiles() const
{
    QMutexLocker lock(&m_mutex);
    // A set has no fixed order, so the names are sorted to give the same list each time.
    QStringList files(m_prepared.cbegin(), m_prepared.cend());
    files.sort();
    return files;
}
