/*
 * Fetches the calls list by one of two routes and hands it on unparsed, as CSV text or XML bytes.
 * The route follows from what the analysis stored in the box: its analysis type, its type number
 * and its versions. The web route needs two requests in a fixed order, while the TR-064 route is
 * one call through the box's client or a temporary one. Errors of either route travel back
 * unchanged to callsList, which logs them.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCalls.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Parlovo/TR064/TR064.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");
const QByteArray utf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool isSuccess(const URLResponse &response)
{
    // Takes 200 to 299, so a redirect such as 303 or an error such as 404 is no list.
    return response.statusCode >= 200 && response.statusCode < 300;
}

QVXError noList(const QString &why)
{
    return QVXError(QVXFritzBoxCallsErrorDomain, QVXFritzBoxCallsErrorNoList, why);
}

Result<QVXFritzBoxCallsList> fromWebInterface(QVXFritzBox &box)
{
    // The calls page makes the box write the file; what it shows is not needed.
    const Result<QVXFritzBoxAnswer> page = box.loadRequestOfType(QVXFritzBoxRequestCallsPage);
    if (!page.ok())
        return page.error();
    if (!isSuccess(page->response))
        return noList(QStringLiteral("The box's calls page answered with HTTP status %1.").arg(page->response.statusCode));

    const Result<QVXFritzBoxAnswer> file =
        box.loadRequestOfType(QVXFritzBoxRequestCallsListFile, {}, TextCodec::ISOLatin1);
    if (!file.ok())
        return file.error();
    if (!isSuccess(file->response))
        return noList(QStringLiteral("The box's calls list answered with HTTP status %1.").arg(file->response.statusCode));

    QVXFritzBoxCallsList list;
    // An answer without decoded text gives an empty list here, not an error.
    list.csv = file->text.value_or(QString());
    const QByteArray &body = file->response.body;
    // The raw bytes are tested, because decoding as ISO Latin 1 turns the three bytes of the mark
    // into ordinary characters. If the UTF-8 decoding fails, the text decoded before stays.
    if (body.startsWith(utf8ByteOrderMark)) {
        // Boxes write the list in UTF-8 with a byte-order mark whatever their pages' charset.
        const Result<QString> utf8 = TextCodec::decode(body.mid(utf8ByteOrderMark.size()), TextCodec::UTF8);
        if (utf8.ok())
            list.csv = *utf8;
    }
    return list;
}

Result<QVXFritzBoxCallsList> fromTR064(QVXFritzBox &box)
{
    // The analysis's client; after the box refused a password there is none, and
    // one with the password of now asks once.
    std::shared_ptr<TR064> client = box.tr064();
    if (!client) {
        Result<std::shared_ptr<TR064>> made = TR064::tr064WithServer(box.boxHTTPHostName(), box.tr064Port(), box.boxPassword());
        if (!made.ok())
            return made.error();
        // Kept for this call only; the box's own client stays unset.
        client = *made;
    }
    const Result<QByteArray> document = client->contactGetCallList();
    if (!document.ok()) {
        // Just these two errors drop the client and ask for a password. After others, such as a
        // timeout, the client remains for the next call.
        const QVXError &error = document.error();
        if (error.is(QVXURLErrorDomain, QVXURLErrorUserAuthenticationRequired) ||
            error.is(QVXURLErrorDomain, QVXURLErrorUserCancelledAuthentication)) {
            // The next analysis makes a client with the password then current.
            box.setTr064(nullptr);
            box.orderFrontPasswordPanel();
        }
        return error;
    }
    QVXFritzBoxCallsList list;
    list.format = QVXFritzBoxCallsList::Format::XML;
    list.xml = *document;
    return list;
}

} // namespace

namespace QVXFritzBoxCalls {

bool usesWebInterface(const QVXFritzBox &box)
{
    const int type = box.boxType();
    return box.analyzeType() == QVXFritzBoxAnalyzeTypeWebInterface || type == 29 ||
           ((type == 54 || type == 74) && box.minorVersion() < 6 && box.majorVersion() < 6);
}

Result<QVXFritzBoxCallsList> callsList(QVXFritzBox &box)
{
    // Starts as the error, which stands when neither route below applies.
    Result<QVXFritzBoxCallsList> list = QVXError(QVXFritzBoxCallsErrorDomain, QVXFritzBoxCallsErrorNotAnalysed,
                                                 QStringLiteral("The box has not been analysed yet."));
    // Tested first, because some types use the web pages even when they were analysed through
    // TR-064; type 29 is one.
    if (usesWebInterface(box))
        list = fromWebInterface(box);
    else if (box.analyzeType() == QVXFritzBoxAnalyzeTypeTR064)
        list = fromTR064(box);
    if (!list.ok())
        Log::info(tag, QStringLiteral("no calls list: %1").arg(list.error().localizedDescription()));
    return list;
}

} // namespace QVXFritzBoxCalls
