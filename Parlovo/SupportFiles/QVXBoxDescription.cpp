/*
 * Loads a fixed list of the box's pages one by one and adds them to the support file, with session
 * ids replaced. The ids seen are gathered across the whole run, so an id from an early page is
 * also replaced in later ones. A page that fails or is refused is recorded with its reason and the
 * loop goes on; cancelling takes effect between pages and keeps what was added so far.
 */
#include "Parlovo/SupportFiles/QVXBoxDescription.h"

#include "Library/QVXSupportFiles/QVXSupportFileContents.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Platform/Localized.h"

#include <QRegularExpression>

namespace {

// A session the box handed out: sixteen hexadecimal digits, not all zero.
bool isSession(const QString &sid)
{
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{16}")));
    return hex.match(sid).hasMatch() && sid.toLatin1() != QVXBoxDescription::ZeroSession;
}

} // namespace

QList<QVXBoxDescription::Page> QVXBoxDescription::pages()
{
    return {
        {QVXFritzBoxRequestHomePage, QStringLiteral("home.html")},
        {QVXFritzBoxRequestMSNPage, QStringLiteral("pstn.html")},
        {QVXFritzBoxRequestDevicesPage, QStringLiteral("devices.html")},
        {QVXFritzBoxRequestCallsPage, QStringLiteral("foncalls.html")},
        {QVXFritzBoxRequestDialPage, QStringLiteral("dial.html")},
        {QVXFritzBoxRequestSIPListPage, QStringLiteral("siplist.html")},
    };
}

QByteArray QVXBoxDescription::withoutSessions(QByteArray text, const QStringList &sessions)
{
    for (const QString &sid : sessions) {
        // Skipping malformed ids also keeps out the empty one, which as a search text would match
        // between all bytes.
        if (!isSession(sid))
            continue;
        // The search is case-sensitive, hence one pass for each spelling. The replacement is as
        // long as the id, so the text keeps its length.
        text.replace(sid.toLower().toLatin1(), ZeroSession);
        text.replace(sid.toUpper().toLatin1(), ZeroSession);
    }
    return text;
}

QVXBoxDescription::QVXBoxDescription(std::shared_ptr<QVXFritzBox> box) : m_box(std::move(box)) {}

QString QVXBoxDescription::collectingWhat() const { return Localized::string(QStringLiteral("BoxDescriptionPages")); }

void QVXBoxDescription::collectSupportFiles(QVXSupportFileContents &contents, const std::atomic<bool> &cancelled)
{
    QStringList sessions;
    for (const Page &page : pages()) {
        if (cancelled)
            return;
        // Noted before the request too, since the model may replace this id while loading.
        sessions.append(m_box->SID());
        const Result<QVXFritzBoxAnswer> answer = m_box->loadRequestOfType(page.requestType);
        // A login on the way may have opened another session.
        sessions.append(m_box->SID());
        if (!answer.ok()) {
            // The error text ends up in the support file as well, so it gets the same treatment as
            // a page.
            const QByteArray why = answer.error().localizedDescription().toUtf8();
            contents.notCollected(page.name, QString::fromUtf8(withoutSessions(why, sessions)));
            continue;
        }
        const int status = answer->response.statusCode;
        // An answer that arrived can still be a refusal: 204 is accepted, 303 or 404 is listed
        // with its number.
        if (status < 200 || status > 299) {
            contents.notCollected(page.name, Localized::format(QStringLiteral("BoxDescriptionPageRefused"), {QString::number(status)}));
            continue;
        }
        contents.add(page.name, withoutSessions(answer->response.body, sessions));
    }
}
