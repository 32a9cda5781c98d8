/*
 * Turns calls on a box into SOAP requests over HTTP, converts the replies into Qt values and
 * fetches XML documents the box points to. An action gives its short names to perform,
 * executeTR064Command builds the envelope, sendMessage posts it, and the parsed reply is converted
 * into maps, lists or text. Errors come back the same way as Result values, and the methods that
 * call perform log them. Host, port and password sit behind one mutex and are copied before a
 * request, so the lock is not held during network waits. Some actions need further requests, for a
 * named document or for the ids in a list.
 */
#include "Parlovo/TR064/TR064.h"

#include "Library/TalvorenTools/URLLoading/URLLoader.h"
#include "Parlovo/TR064/SsdpDiscovery.h"
#include "Parlovo/TR064/TR064Envelope.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"

#include <QXmlStreamReader>

#include <chrono>

namespace {

const QString logTag = QStringLiteral("TR064");
// Applies to a single request, both the SOAP post and the document fetch, so a method that sends
// several can block for a multiple of it.
constexpr std::chrono::seconds actionTimeout{60};

// Expands a short service name at version 1: "DeviceInfo" becomes
// "urn:dslforum-org:service:DeviceInfo:1".
QString serviceType(const QString &service)
{
    return QStringLiteral("urn:dslforum-org:service:%1:1").arg(service);
}

// Expects the last segment without a slash: "x_tam" becomes "/upnp/control/x_tam".
QString controlPath(const QString &path)
{
    return QStringLiteral("/upnp/control/") + path;
}

// Logs an action's failure, except the fault the callers expect from some boxes.
QVXError failed(const char *method, QVXError error, std::optional<int> quietFault = std::nullopt)
{
    // Both domain and code must match for silence, so an HTTP status or network error is still
    // logged. The error goes back to the caller in either case.
    if (!(quietFault && error.is(QVXTR064ErrorDomain, *quietFault)))
        Log::error(logTag, QStringLiteral("%1 %2").arg(QLatin1String(method), error.toString()));
    return error;
}

// For an argument that is absent from the reply. An argument that is present but empty is a
// separate case, which the callers decide for themselves.
QVXError missing(const QString &key)
{
    return tr064Error(QVXTR064ErrorMissingValue, QStringLiteral("The box's answer lacks %1.").arg(key));
}

// Text read as a truth value the way the box's other clients read it: after
// blanks, a sign and leading zeros, "Y", "y", "T", "t" or a digit 1-9 is true.
bool boolValue(const QString &text)
{
    // The index moves past blanks, then at most one sign, then zeros, and the next character
    // decides. " +01" stops at "1" and is true, "000" runs off the end and is false, "no" stops at
    // "n" and is false.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    // Empty text, a lone sign and text of nothing but zeros end here; the check also keeps the
    // index below in range.
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Empty or blank text counts as 0, while text that is no unsigned decimal number is an error
// naming the key. "-1", "12a" and "4294967296" (one more than 32 bits hold) are refused.
Result<uint> unsignedValue(const QString &key, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0u;
    bool ok = false;
    // With base 10 fixed, leading zeros do not switch to octal: "010" is 10.
    const uint value = trimmed.toUInt(&ok, 10);
    if (!ok)
        return tr064Error(QVXTR064ErrorUnexpectedReply, QStringLiteral("The box's %1 is not a number.").arg(key));
    return value;
}

// The map sorts by key, so the order of the reply is lost, and a later argument replaces an
// earlier one of the same name. Values stay text.
QVariantMap dictionary(const TR064Arguments &arguments)
{
    QVariantMap values;
    for (const auto &[key, value] : arguments)
        values.insert(key, value);
    return values;
}

// Every value a bool, except the one that stays text.
QVariantMap flags(const TR064Arguments &arguments, const QString &textKey)
{
    // Text that boolValue does not recognise becomes false and not an error, so a value with more
    // than two states has to be named as the text key. A key missing from the reply is missing
    // from the result too.
    QVariantMap values;
    for (const auto &[key, value] : arguments)
        values.insert(key, key == textKey ? QVariant(value) : QVariant(boolValue(value)));
    return values;
}

// Why `reader` does not hold one well-formed document, if it does not.
std::optional<QString> xmlProblem(QXmlStreamReader &reader)
{
    // Reads to the end and so uses the reader up; a caller that wants the contents needs a new
    // reader or the source text. A parse error also makes atEnd true, which ends the loop and
    // leaves the error to be reported with its position.
    bool hasRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            hasRoot = true;
    }
    if (reader.hasError())
        return QStringLiteral("%1 (line %2, column %3)")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    if (!hasRoot)
        return QStringLiteral("no element");
    return std::nullopt;
}

QVXError malformedDocument(const QString &what, const QString &problem)
{
    return tr064Error(QVXTR064ErrorMalformedDocument, QStringLiteral("The %1 is not readable XML: %2.").arg(what, problem));
}

bool isSuccess(int status)
{
    // Redirect statuses (300 to 399) count as failures here, in keeping with requests that do not
    // follow them.
    return status >= 200 && status <= 299;
}

QVXError statusError(int status)
{
    // The number is also stored under QVXTR064ErrorStatusCodeKey, so callers can test it without
    // reading the message.
    return tr064Error(QVXTR064ErrorHTTPStatus, QStringLiteral("The box answered with HTTP status %1.").arg(status),
                      {{QVXTR064ErrorStatusCodeKey, status}});
}

// A challenge that Digest cannot answer, from a box that offers only Basic.
bool asksOnlyForBasic(const URLResponse &response)
{
    // Looks at the start of each WWW-Authenticate header, ignoring case. One header with Basic and
    // another with Digest gives false, as does a response without such a header.
    bool basic = false;
    bool digest = false;
    for (const auto &[name, value] : response.headerFields) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray scheme = value.trimmed().toLower();
        basic = basic || scheme.startsWith("basic");
        digest = digest || scheme.startsWith("digest");
    }
    return basic && !digest;
}

// The ids of a comma-separated list the box sends, without empty items.
QStringList idList(const QString &list)
{
    // Keeps order and duplicates: "0, 1,,2" gives "0", "1", "2", and an empty list gives no ids.
    QStringList ids;
    for (const QString &item : list.split(u',')) {
        const QString id = item.trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

} // namespace

Result<std::shared_ptr<TR064>> TR064::tr064WithServer(const QString &server, quint32 port, const QString &password)
{
    // The port arrives as 32 bits, hence the upper limit. Blanks around the host are cut off
    // before it is stored.
    if (server.trimmed().isEmpty() || port == 0 || port > 65535)
        return tr064Error(QVXTR064ErrorBadClient, QStringLiteral("A TR-064 client needs the box's host and port."));
    return std::make_shared<TR064>(server.trimmed(), port, password);
}

// Stores the values unchecked, as the setters do; sendMessage checks host and port before it
// sends.
TR064::TR064(QString server, quint32 port, QString password)
    : m_server(std::move(server))
    , m_port(port)
    , m_password(std::move(password))
{
}

QString TR064::passWord() const
{
    // The returned copy is made while the lock is held, so a concurrent setter cannot change it
    // halfway.
    QMutexLocker lock(&m_mutex);
    return m_password;
}

void TR064::setPassWord(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_password = password;
}

QString TR064::server() const
{
    QMutexLocker lock(&m_mutex);
    return m_server;
}

void TR064::setServer(const QString &server)
{
    QMutexLocker lock(&m_mutex);
    m_server = server;
}

quint32 TR064::port() const
{
    QMutexLocker lock(&m_mutex);
    return m_port;
}

void TR064::setPort(quint32 port)
{
    QMutexLocker lock(&m_mutex);
    m_port = port;
}

quint32 TR064::securePort() const
{
    QMutexLocker lock(&m_mutex);
    return m_securePort;
}

void TR064::setSecurePort(quint32 port)
{
    QMutexLocker lock(&m_mutex);
    m_securePort = port;
}

TR064::Target TR064::target() const
{
    // Takes the three values under one lock. Separate calls to server(), port() and passWord()
    // would let a setter in between them and mix values from different moments.
    QMutexLocker lock(&m_mutex);
    return {m_server, m_port, m_password};
}

Result<QList<QUrl>> TR064::discover()
{
    return SsdpDiscovery::discover();
}

Result<URLResponse> TR064::sendMessage(const QByteArray &document, const QString &path, const QString &soapAction) const
{
    // Works on a copy from here on: a setter called during the request neither waits for it nor
    // affects it.
    const Target box = target();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(box.server);
    url.setPort(static_cast<int>(box.port));
    // A path without a leading slash gets one, because a URL with a host needs an absolute path:
    // "a/b" becomes "/a/b".
    url.setPath(path.startsWith(u'/') ? path : u'/' + path);
    // Needed although tr064WithServer checks as well, since the constructor and the setters accept
    // any value. Nothing has been sent yet when this fails.
    if (box.server.isEmpty() || box.port == 0 || box.port > 65535 || !url.isValid())
        return tr064Error(QVXTR064ErrorBadClient, QStringLiteral("The TR-064 client has no valid host and port."));

    // The same bytes serve as body and as the source of Content-Length, which counts bytes and not
    // characters.
    URLRequest request(url, actionTimeout);
    request.method = "POST";
    request.body = document;
    request.setHeader("Content-Length", QByteArray::number(document.size()));
    request.setHeader("SOAPAction", soapAction.toUtf8());
    request.setHeader("Content-Type", "text/xml");
    // A box has no reason to send a SOAP request elsewhere; a redirect is a failure.
    request.followRedirects = false;
    // Read for each message, so a changed setting takes effect with the next action.
    const bool allowBasic = UserDefaults::standard()->boolValue(QVXTR064AllowBasicAuthenticationKey);
    // The final 2 is the number of times the password is offered before the challenge counts as
    // refused.
    request.credential = URLCredential{userName, box.password,
                                       allowBasic ? URLAuthenticationScheme::Any : URLAuthenticationScheme::Digest, 2};

    // Receives the response even when the call ends in an error; its headers are what
    // asksOnlyForBasic inspects below.
    URLResponse last;
    Result<URLResponse> response = URLLoader::sendSynchronousRequest(request, &last);
    // Translates one case only: authentication given up, Basic not allowed, and no Digest offered.
    // Time-outs, and a password refused over Digest, pass through unchanged, so callers can still
    // tell a wrong password from a refused scheme.
    if (!response.ok() && !allowBasic && response.error().is(QVXURLErrorDomain, QVXURLErrorUserCancelledAuthentication)
        && asksOnlyForBasic(last))
        return tr064Error(QVXTR064ErrorBasicAuthenticationRefused,
                          QStringLiteral("The box asks for the password over Basic authentication, which would send it "
                                         "in the clear; the setting %1 allows it.")
                              .arg(QVXTR064AllowBasicAuthenticationKey));
    // An HTTP error status is still an ok Result here; executeTR064Command judges the status.
    return response;
}

Result<TR064Arguments> TR064::executeTR064Command(const QString &service, const QString &action, const QString &path,
                                                  const TR064Arguments &arguments, const QString &responseElement) const
{
    // An envelope that cannot be built ends the action before anything is sent.
    const Result<QByteArray> envelope = TR064Envelope::build(service, action, arguments);
    if (!envelope.ok())
        return envelope.error();
    const Result<URLResponse> response = sendMessage(*envelope, path, service + u'#' + action);
    if (!response.ok())
        return response.error();
    // Parsed before the status is looked at, because a fault's code is in the body of an error
    // answer.
    Result<TR064Arguments> parsed = TR064Parser::parseXml(response->body, responseElement);
    // With a success status the parser's verdict stands, including a parse error.
    if (isSuccess(response->statusCode))
        return parsed;
    // Faults come with status 500; any other answer with an error status is a failure of its own.
    const bool isFault = !parsed.ok() && parsed.error().domain() == QVXTR064ErrorDomain && parsed.error().code() >= 0;
    // Codes from 0 up in this domain count as the box's own faults. Status 500 with fault 820
    // returns 820, which storageGetUser can match; status 404 with a body that holds no fault
    // returns the status error, and so does an error status whose body parses as a normal reply.
    if (isFault)
        return parsed;
    return statusError(response->statusCode);
}

Result<TR064Arguments> TR064::perform(const QString &service, const QString &path, const QString &action,
                                      const TR064Arguments &arguments) const
{
    // "DeviceInfo", "deviceinfo" and "GetInfo" become the full service type, the path
    // "/upnp/control/deviceinfo" and the expected element "GetInfoResponse".
    return executeTR064Command(serviceType(service), action, controlPath(path), arguments,
                               action + QStringLiteral("Response"));
}

bool TR064::isBoxHost(const QString &host) const
{
    // Equal names settle it without a lookup. Otherwise one shared address is enough, which covers
    // a box configured by name that writes its IP address into URLs.
    const QString box = server();
    if (host.compare(box, Qt::CaseInsensitive) == 0)
        return true;
    const Result<QList<QHostAddress>> boxAddresses = NetworkTargets::resolve(box);
    const Result<QList<QHostAddress>> hostAddresses = NetworkTargets::resolve(host);
    // A host that cannot be resolved is treated as foreign, so fetchBoxDocument refuses the URL.
    if (!boxAddresses.ok() || !hostAddresses.ok())
        return false;
    for (const QHostAddress &address : *hostAddresses) {
        for (const QHostAddress &boxAddress : *boxAddresses) {
            // isEqual, unlike the == operator, also matches an IPv4 address with its IPv4-mapped
            // IPv6 form.
            if (address.isEqual(boxAddress))
                return true;
        }
    }
    return false;
}

// The URL carries a session id: it is never logged and never part of an error text.
Result<QByteArray> TR064::fetchBoxDocument(const TR064Arguments &reply, const QString &urlKey) const
{
    // Errors are returned unlogged from this method; the calling action logs them under its own
    // name.
    const std::optional<QString> text = TR064Parser::value(reply, urlKey);
    if (!text || text->trimmed().isEmpty())
        return missing(urlKey);
    // Strict mode rejects a malformed URL where the default mode would try to correct it.
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return tr064Error(QVXTR064ErrorDocumentURLRefused,
                          QStringLiteral("The box names its document by a URL that is not http(s) (%1).").arg(urlKey));
    // Has to come before the request, so that no connection is made to a host other than the box.
    if (!isBoxHost(url.host()))
        return tr064Error(QVXTR064ErrorDocumentURLRefused,
                          QStringLiteral("The box names its document on another host, %1 (%2).").arg(url.host(), urlKey));

    URLRequest request(url, actionTimeout);
    // A redirect could lead away from the host just checked, so it ends as a failure. No
    // credential is set either: the box password is not part of this request.
    request.followRedirects = false;
    Result<URLResponse> response = URLLoader::sendSynchronousRequest(request);
    if (!response.ok())
        return response.error();
    if (!isSuccess(response->statusCode))
        return statusError(response->statusCode);
    // Parsed only as a check. The caller gets the bytes as received, with any encoding declaration
    // still matching them.
    QXmlStreamReader reader(response->body);
    if (const std::optional<QString> problem = xmlProblem(reader))
        return malformedDocument(QStringLiteral("document of %1").arg(urlKey), *problem);
    return std::move(response->body);
}

Result<QVariantMap> TR064::deviceInfo() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("DeviceInfo"), QStringLiteral("deviceinfo"),
                                                 QStringLiteral("GetInfo"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    QVariantMap info = dictionary(*reply);
    // Replaces the log text with a list under the same key; without a log in the reply the key
    // stays absent. "a", CR LF, "b", LF gives "a", "b" and a last empty line.
    if (info.contains(QVXDeviceInfoDeviceLog)) {
        QStringList lines = info.value(QVXDeviceInfoDeviceLog).toString().split(u'\n');
        for (QString &line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
        info.insert(QVXDeviceInfoDeviceLog, lines);
    }
    return info;
}

Result<QVariantMap> TR064::userifGetInternationalConfig() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("UserInterface"), QStringLiteral("userif"),
                                                 QStringLiteral("X_AVM-DE_GetInternationalConfig"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    return dictionary(*reply);
}

Result<QVariantList> TR064::voipGetNumbers() const
{
    // Boxes without the action answer 401 (invalid action); callers then ask the web interface.
    constexpr int withoutNumberList = 401;
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_VoIP"), QStringLiteral("x_voip"),
                                                 QStringLiteral("X_AVM-DE_GetNumbers"));
    if (!reply.ok())
        return failed(__func__, reply.error(), withoutNumberList);
    const std::optional<QString> list = TR064Parser::value(*reply, QVXVoipGetNumberList);
    // A missing argument is an error, whereas an empty one means that no numbers are set up.
    if (!list)
        return failed(__func__, missing(QVXVoipGetNumberList));
    QVariantList numbers;
    // Must come before the reader, which would report empty text as an XML error.
    if (list->trimmed().isEmpty())
        return numbers;
    QXmlStreamReader reader(*list);
    while (!reader.atEnd()) {
        // Items are found at whatever depth they stand; the elements around them are passed over.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Item")
            continue;
        QVariantMap number;
        // Stops at the end of the Item, so its children do not run into the next one. Children
        // Index "0" and Name "Home" give a record with these two texts; a repeated child name
        // keeps the last value.
        while (reader.readNextStartElement()) {
            // Copied before the text is read, because the reader's name is a view that is valid
            // only until the reader moves on.
            const QString key = reader.name().toString();
            // Leaves the reader on the child's end tag, as the loop needs. Nested elements add
            // their text; without the flag they would raise an error.
            number.insert(key, reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        numbers.append(number);
    }
    // An error also ends the loop above, so it has to be checked here; the numbers read up to then
    // are dropped.
    if (reader.hasError())
        return failed(__func__, malformedDocument(QStringLiteral("number list"),
                                                  QStringLiteral("%1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber())));
    return numbers;
}

Result<QVariantMap> TR064::storageGetUser() const
{
    // Boxes whose storage user has a password of its own answer 820.
    constexpr int storagePasswordSet = 820;
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_Storage"), QStringLiteral("x_storage"),
                                                 QStringLiteral("GetUserInfo"));
    if (!reply.ok())
        return failed(__func__, reply.error(), storagePasswordSet);
    return flags(*reply, QVXStorageUsername);
}

Result<QVariantMap> TR064::storageInfo() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_Storage"), QStringLiteral("x_storage"),
                                                 QStringLiteral("GetInfo"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    return flags(*reply, QVXStorageFTPStatus);
}

Result<QVariantMap> TR064::tamGetInfo(quint32 index) const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_TAM"), QStringLiteral("x_tam"),
                                                 QStringLiteral("GetInfo"),
                                                 {{QStringLiteral("NewIndex"), QString::number(index)}});
    if (!reply.ok())
        return failed(__func__, reply.error());
    // Takes over five known keys and drops the rest. A key the reply lacks is absent from the map,
    // with no default put in.
    QVariantMap machine;
    for (const auto &[key, value] : *reply) {
        if (key == QVXTamEnable || key == QVXTamTAMRunning) {
            machine.insert(key, boolValue(value));
        } else if (key == QVXTamName) {
            machine.insert(key, value);
        } else if (key == QVXTamStatus || key == QVXTamStick) {
            // An unreadable number fails the whole call; an empty one is stored as 0.
            const Result<uint> number = unsignedValue(key, value);
            if (!number.ok())
                return failed(__func__, number.error());
            machine.insert(key, *number);
        }
    }
    return machine;
}

Result<QVariantMap> TR064::contactGetInfo() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                 QStringLiteral("GetInfo"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    return dictionary(*reply);
}

Result<QByteArray> TR064::contactGetCallList() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                 QStringLiteral("GetCallList"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    // The reply holds just a URL; the list itself comes with this second request.
    Result<QByteArray> document = fetchBoxDocument(*reply, QVXContactCallListURL);
    if (!document.ok())
        return failed(__func__, document.error());
    return document;
}

Result<QByteArray> TR064::contactGetPhonebook(const QString &phonebookId) const
{
    // The id goes to the box as given; contactGetPhonebookList is the source of usable ids.
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                 QStringLiteral("GetPhonebook"),
                                                 {{QStringLiteral("NewPhonebookID"), phonebookId}});
    if (!reply.ok())
        return failed(__func__, reply.error());
    Result<QByteArray> document = fetchBoxDocument(*reply, QVXContactPhonebookURL);
    if (!document.ok())
        return failed(__func__, document.error());
    return document;
}

Result<QVariantList> TR064::contactGetPhonebookList() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                 QStringLiteral("GetPhonebookList"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    const std::optional<QString> list = TR064Parser::value(*reply, QVXContactPhonebookList);
    if (!list)
        return failed(__func__, missing(QVXContactPhonebookList));

    // Sends one request after another, so three books mean four blocking actions. Since failures
    // skip a book, the result can be shorter than the box's list, or even empty, while the call
    // succeeds.
    QVariantList books;
    for (const QString &id : idList(*list)) {
        bool numeric = false;
        const int idValue = id.toInt(&numeric);
        // "abc" and "-1" are skipped without asking the box.
        if (!numeric || idValue < 0) {
            Log::error(logTag, QStringLiteral("%1 \"%2\" is not a phone-book id").arg(QLatin1String(__func__), id));
            continue;
        }
        // Only the name is taken from this reply; the document it points to is not fetched.
        const Result<TR064Arguments> book = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                    QStringLiteral("GetPhonebook"),
                                                    {{QStringLiteral("NewPhonebookID"), id}});
        if (!book.ok()) {
            Log::error(logTag, QStringLiteral("%1 phone book %2: %3").arg(QLatin1String(__func__), id, book.error().toString()));
            continue;
        }
        // A book whose reply has no name is kept with an empty one.
        books.append(QVariantMap{{QVXContactPhonebookID, id},
                                 {QVXContactPhonebookIDValue, idValue},
                                 {QVXContactPhonebookName, TR064Parser::value(*book, QVXContactPhonebookName).value_or(QString())}});
    }
    return books;
}

Result<QString> TR064::contactGetPhonebookEntry(const QString &entryId, const QString &phonebookId) const
{
    // The box gets the phone book first and the entry second, the reverse of this method's
    // parameters. Both are strings, so swapped arguments would compile.
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                 QStringLiteral("GetPhonebookEntry"),
                                                 {{QStringLiteral("NewPhonebookID"), phonebookId},
                                                  {QStringLiteral("NewPhonebookEntryID"), entryId}});
    if (!reply.ok())
        return failed(__func__, reply.error());
    const std::optional<QString> entry = TR064Parser::value(*reply, QVXContactPhonebookEntryData);
    if (!entry)
        return failed(__func__, missing(QVXContactPhonebookEntryData));
    // Checks the text and returns it unparsed. Empty text fails here, unlike the empty list in
    // voipGetNumbers.
    QXmlStreamReader reader(*entry);
    if (const std::optional<QString> problem = xmlProblem(reader))
        return failed(__func__, malformedDocument(QStringLiteral("phone-book entry"), *problem));
    return *entry;
}

Result<QVariantList> TR064::contactGetDECTHandsetList() const
{
    const Result<TR064Arguments> reply = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                 QStringLiteral("GetDECTHandsetList"));
    if (!reply.ok())
        return failed(__func__, reply.error());
    const std::optional<QString> list = TR064Parser::value(*reply, QVXContactDECTIDList);
    if (!list)
        return failed(__func__, missing(QVXContactDECTIDList));

    // Works like contactGetPhonebookList, but the ids are opaque text and not checked for being
    // numbers.
    QVariantList handsets;
    for (const QString &id : idList(*list)) {
        const Result<TR064Arguments> handset = perform(QStringLiteral("X_AVM-DE_OnTel"), QStringLiteral("x_contact"),
                                                       QStringLiteral("GetDECTHandsetInfo"),
                                                       {{QStringLiteral("NewDectID"), id}});
        if (!handset.ok()) {
            Log::error(logTag, QStringLiteral("%1 handset %2: %3").arg(QLatin1String(__func__), id, handset.error().toString()));
            continue;
        }
        // Uses the phone-book keys, so both lists can be read alike, but without
        // QVXContactPhonebookIDValue.
        handsets.append(QVariantMap{{QVXContactPhonebookID, id},
                                    {QVXContactPhonebookName,
                                     TR064Parser::value(*handset, QVXContactDECTHandsetName).value_or(QString())}});
    }
    return handsets;
}
