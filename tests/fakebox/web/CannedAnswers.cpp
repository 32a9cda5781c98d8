/*
 * Turns the "answers" list of box.json into one handler that replies to matching requests with
 * prepared responses. Each entry goes through parse(), which has bodyOf() build the whole body, so
 * files are read while the handler is being made and not when a request comes. The first malformed
 * entry ends the work with an error and no handler. The finished handler holds its own list and
 * searches it in order; a request that matches no entry yields nullopt.
 */
#include "tests/fakebox/web/CannedAnswers.h"

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/http/HttpAuthentication.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

struct CannedAnswer
{
    QString path;
    QList<QByteArray> methods;  // empty: any
    HttpResponse response;
    std::optional<HttpAuthenticator> authenticator;
};

// The index counts from 0 as the array does, so a fault in the second entry is reported as
// "answers[1]".
QVXError malformed(int index, const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 20, QStringLiteral("box.json answers[%1]: %2").arg(index).arg(why));
}

// An entry may name its body in one of four ways; with none of them the body is empty, which is
// valid.
Result<QByteArray> bodyOf(const FakeBoxFixture &fixture, const QJsonObject &entry, int index)
{
    // Presence is counted, not content: an entry with an empty "body" and a "bodyFile" is refused
    // too.
    const int sources = int(entry.contains(QLatin1String("body"))) + int(entry.contains(QLatin1String("bodyHex")))
        + int(entry.contains(QLatin1String("bodyFile"))) + int(entry.contains(QLatin1String("bodySize")));
    if (sources > 1)
        return malformed(index, QStringLiteral("more than one body"));
    if (entry.contains(QLatin1String("body")))
        return entry.value(QLatin1String("body")).toString().toUtf8();
    if (entry.contains(QLatin1String("bodyHex"))) {
        const QByteArray hex = entry.value(QLatin1String("bodyHex")).toString().toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex() skips characters that are not hexadecimal, so only converting back shows
        // whether the text was clean. "abc" is refused as well: its three digits come back as
        // four.
        if (bytes.toHex() != hex.toLower())
            return malformed(index, QStringLiteral("bodyHex is not hexadecimal"));
        return bytes;
    }
    if (entry.contains(QLatin1String("bodyFile"))) {
        const std::optional<QByteArray> file = fixture.read(entry.value(QLatin1String("bodyFile")).toString());
        if (!file)
            return malformed(index, QStringLiteral("no bodyFile %1").arg(entry.value(QLatin1String("bodyFile")).toString()));
        return *file;
    }
    if (entry.contains(QLatin1String("bodySize"))) {
        // A value that is no whole number becomes -1 and fails the range check below, which allows
        // 0 to 268435456 bytes.
        const qint64 size = entry.value(QLatin1String("bodySize")).toInteger(-1);
        const QByteArray fill = entry.value(QLatin1String("bodyFill")).toString(QStringLiteral("x")).toUtf8();
        if (size < 0 || size > qint64(256) * 1024 * 1024 || fill.isEmpty())
            return malformed(index, QStringLiteral("bodySize out of range or empty bodyFill"));
        // Rounds the number of copies up, then cuts the excess. Size 5 with fill "ab" gives (5 +
        // 1) / 2 = 3 copies, "ababab", cut to "ababa". Size 0 gives no copies. The cut counts
        // bytes, so it can split a fill character of several bytes.
        QByteArray bytes = fill.repeated((size + fill.size() - 1) / fill.size());
        bytes.truncate(size);
        return bytes;
    }
    return QByteArray();
}

Result<CannedAnswer> parse(const FakeBoxFixture &fixture, const QJsonObject &entry, int index)
{
    CannedAnswer answer;
    answer.path = entry.value(QLatin1String("path")).toString();
    if (!answer.path.startsWith(QLatin1Char('/')))
        return malformed(index, QStringLiteral("path must start with /"));
    // Upper case because the handler compares with the request's method exactly. Without "methods"
    // the list stays empty and matches any method.
    for (const QJsonValue method : entry.value(QLatin1String("methods")).toArray())
        answer.methods.append(method.toString().toUpper().toLatin1());
    answer.response.status = entry.value(QLatin1String("status")).toInt(200);
    if (entry.contains(QLatin1String("contentType")))
        answer.response.headers.append({"Content-Type", entry.value(QLatin1String("contentType")).toString().toLatin1()});
    const QJsonObject headers = entry.value(QLatin1String("headers")).toObject();
    // Fields are appended, not replaced, so a "Content-Type" given here as well as in
    // "contentType" is put in the list twice.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        answer.response.headers.append({it.key().toLatin1(), it.value().toString().toLatin1()});
    answer.response.delay = std::chrono::milliseconds(entry.value(QLatin1String("delayMs")).toInt(0));
    const Result<QByteArray> body = bodyOf(fixture, entry, index);
    if (!body.ok())
        return body.error();
    answer.response.body = *body;

    if (entry.contains(QLatin1String("auth"))) {
        const QJsonObject auth = entry.value(QLatin1String("auth")).toObject();
        const QString scheme = auth.value(QLatin1String("scheme")).toString();
        // The comparison is case-sensitive: "Basic" is refused.
        if (scheme != QLatin1String("basic") && scheme != QLatin1String("digest"))
            return malformed(index, QStringLiteral("auth scheme must be basic or digest"));
        answer.authenticator.emplace(scheme == QLatin1String("basic") ? HttpAuthenticator::Scheme::Basic : HttpAuthenticator::Scheme::Digest,
                                     auth.value(QLatin1String("user")).toString().toUtf8(),
                                     auth.value(QLatin1String("password")).toString().toUtf8(),
                                     auth.value(QLatin1String("realm")).toString(QStringLiteral("HTTPS Access")).toUtf8());
    }
    return answer;
}

} // namespace

Result<HttpHandler> cannedAnswersHandler(const FakeBoxFixture &fixture)
{
    QList<CannedAnswer> answers;
    const QJsonArray entries = fixture.description().value(QLatin1String("answers")).toArray();
    for (int index = 0; index < entries.size(); ++index) {
        Result<CannedAnswer> answer = parse(fixture, entries[index].toObject(), index);
        if (!answer.ok())
            return answer.error();
        answers.append(std::move(*answer));
    }
    // The list is captured by value because the handler outlives this function. The first matching
    // entry wins, so an entry limited to some methods must stand before one for the same path that
    // takes any.
    return HttpHandler([answers](const HttpRequest &request) -> std::optional<HttpResponse> {
        for (const CannedAnswer &answer : answers) {
            if (answer.path != request.path || (!answer.methods.isEmpty() && !answer.methods.contains(request.method)))
                continue;
            if (answer.authenticator) {
                // A challenge ends the search: a later entry for the same path is not tried when
                // the credentials are missing or wrong.
                if (std::optional<HttpResponse> challenge = answer.authenticator->challenge(request))
                    return challenge;
            }
            return answer.response;
        }
        return std::nullopt;
    });
}
