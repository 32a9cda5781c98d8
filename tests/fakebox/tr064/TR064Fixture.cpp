/*
 * Builds one TR064Fixture from the "tr064" settings in box.json, the service description and
 * actions.json, reading the files they name into memory. load() drives the helpers in a fixed
 * order, because actions can be checked only once the description has supplied the service types.
 * The first error ends the load and travels up unchanged as a Result. The helpers pass along a
 * "where" text that grows with depth, so a message points to the faulty entry.
 */
#include "tests/fakebox/tr064/TR064Fixture.h"

#include "tests/fakebox/core/FakeBoxFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace {

const QString folder = QStringLiteral("tr064");

QVXError malformed(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 30, QStringLiteral("TR-064 fixture: %1").arg(why));
}

// Maps each control URL to its service type. Elements are matched by local name at any depth, so
// services of nested devices are found as well.
Result<QHash<QString, QString>> controlURLs(const QByteArray &description)
{
    QHash<QString, QString> types;
    QXmlStreamReader reader(description);
    QString serviceType;
    QString controlURL;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"service") {
            // Clearing both keeps a service that lacks one of them from inheriting the value of
            // the service before it.
            serviceType.clear();
            controlURL.clear();
        } else if (reader.isStartElement() && reader.name() == u"serviceType") {
            serviceType = reader.readElementText().trimmed();
        } else if (reader.isStartElement() && reader.name() == u"controlURL") {
            controlURL = reader.readElementText().trimmed();
        } else if (reader.isEndElement() && reader.name() == u"service") {
            // The check waits for the end tag because the two elements may come in either order. A
            // relative URL such as "upnp/control/x" is refused.
            if (serviceType.isEmpty() || !controlURL.startsWith(u'/'))
                return malformed(QStringLiteral("a service of tr64desc.xml lacks its type or control URL"));
            // If two services share a control URL, the later one replaces the earlier.
            types.insert(controlURL, serviceType);
        }
    }
    // Broken XML also ends the loop, so without this check a partial map would pass for a complete
    // one.
    if (reader.hasError())
        return malformed(QStringLiteral("tr64desc.xml: %1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber()));
    return types;
}

Result<SoapArguments> arguments(const QJsonValue &value, const QString &where)
{
    // An absent value gives an empty list, but an explicit null is not undefined and is refused.
    if (!value.isUndefined() && !value.isObject())
        return malformed(QStringLiteral("%1 must be an object").arg(where));
    SoapArguments pairs;
    const QJsonObject object = value.toObject();
    // QJsonObject keeps its keys sorted, so the pairs come in key order and not as written: "NewB"
    // before "NewA" in the file still yields "NewA" first.
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Numbers have to be quoted: "5" is accepted, 5 is not, because toString() would turn it
        // into empty text.
        if (!it.value().isString())
            return malformed(QStringLiteral("%1.%2 must be text").arg(where, it.key()));
        pairs.append({it.key(), it.value().toString()});
    }
    return pairs;
}

Result<QByteArray> file(const FakeBoxFixture &fixture, const QJsonValue &name, const QString &where)
{
    const std::optional<QByteArray> bytes = fixture.read(name.toString(), folder);
    // A missing or non-text name counts as an error just like an unreadable file, so callers need
    // not check the name first.
    if (!name.isString() || !bytes)
        return malformed(QStringLiteral("%1: no file tr064/%2").arg(where, name.toString()));
    return *bytes;
}

// Reads one of three kinds of answer: plain output arguments, a fault, or a raw HTTP reply with
// its own status and body. The conditions in "when" can go with any of them.
Result<TR064Answer> answer(const FakeBoxFixture &fixture, const QJsonObject &entry, const QString &where)
{
    TR064Answer result;
    const Result<SoapArguments> when = arguments(entry.value(QLatin1String("when")), where + QStringLiteral(".when"));
    const Result<SoapArguments> out = arguments(entry.value(QLatin1String("out")), where + QStringLiteral(".out"));
    if (!when.ok())
        return when.error();
    if (!out.ok())
        return out.error();
    result.when = *when;
    result.out = *out;
    const QJsonObject outFiles = entry.value(QLatin1String("outFiles")).toObject();
    for (auto it = outFiles.begin(); it != outFiles.end(); ++it) {
        const Result<QByteArray> text = file(fixture, it.value(), where + QStringLiteral(".outFiles"));
        if (!text.ok())
            return text.error();
        // Arguments from files are appended after those of "out", whatever their names, and so
        // come last in the reply.
        result.out.append({it.key(), QString::fromUtf8(*text)});
    }
    if (entry.contains(QLatin1String("fault"))) {
        const QJsonObject fault = entry.value(QLatin1String("fault")).toObject();
        result.isFault = true;
        // A fault without a code leaves faultCode untouched, which keeps "no code" apart from a
        // code of 0. An empty "fault" object is therefore still a fault.
        if (fault.contains(QLatin1String("code")))
            result.faultCode = fault.value(QLatin1String("code")).toInt();
        result.faultDescription = fault.value(QLatin1String("description")).toString();
    }
    if (entry.contains(QLatin1String("status"))) {
        result.status = entry.value(QLatin1String("status")).toInt();
        result.contentType = entry.value(QLatin1String("contentType")).toString(QStringLiteral("text/html")).toLatin1();
        // When both are given, "bodyFile" takes precedence over "body".
        if (entry.contains(QLatin1String("bodyFile"))) {
            const Result<QByteArray> body = file(fixture, entry.value(QLatin1String("bodyFile")), where);
            if (!body.ok())
                return body.error();
            result.body = *body;
        } else {
            result.body = entry.value(QLatin1String("body")).toString().toUtf8();
        }
    }
    // An entry naming both kinds is refused here, so that neither has to win silently.
    if (result.isFault && result.status)
        return malformed(QStringLiteral("%1 is both a fault and a raw reply").arg(where));
    return result;
}

Result<TR064Action> action(const FakeBoxFixture &fixture, const QJsonObject &entry, const QString &where)
{
    TR064Action result;
    for (const QJsonValue name : entry.value(QLatin1String("in")).toArray())
        result.in.append(name.toString());
    const QJsonValue open = entry.value(QLatin1String("withoutAuthentication"));
    // The type is checked because toBool() would quietly turn the text "true" into false. An
    // absent value means that authentication is required.
    if (!open.isUndefined() && !open.isBool())
        return malformed(QStringLiteral("%1.withoutAuthentication must be true or false").arg(where));
    result.withoutAuthentication = open.toBool();
    // A single answer may stand in the action itself.
    const QJsonArray answers = entry.contains(QLatin1String("answers")) ? entry.value(QLatin1String("answers")).toArray()
                                                                         : QJsonArray{entry};
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // The index starts at 0, so an error in the second answer of GetInfo in DeviceInfo is
        // reported as "DeviceInfo.GetInfo[1]".
        const Result<TR064Answer> each = answer(fixture, answers[i].toObject(), QStringLiteral("%1[%2]").arg(where).arg(i));
        if (!each.ok())
            return each.error();
        result.answers.append(*each);
    }
    return result;
}

} // namespace

// "DeviceInfo" becomes "urn:dslforum-org:service:DeviceInfo:1". The version is fixed at 1, so
// actions.json cannot address a service described with another one.
QString tr064ServiceType(const QString &name)
{
    return QStringLiteral("urn:dslforum-org:service:%1:1").arg(name);
}

Result<std::optional<TR064Fixture>> TR064Fixture::load(const FakeBoxFixture &fixture)
{
    const QJsonValue settings = fixture.description().value(QLatin1String("tr064"));
    // Without the setting the result is a success holding an empty optional, which callers must
    // tell apart from an error.
    if (settings.isUndefined())
        return std::optional<TR064Fixture>();
    if (!settings.isObject())
        return malformed(QStringLiteral("box.json's tr064 must be an object"));
    const QJsonObject config = settings.toObject();

    TR064Fixture result;
    result.password = config.value(QLatin1String("password")).toString();
    result.realm = config.value(QLatin1String("realm")).toString(QStringLiteral("F!Box SOAP-Auth"));
    result.uuid = config.value(QLatin1String("uuid")).toString(QStringLiteral("739f2409-bccb-40e7-8e6c-000000000000"));
    const QString scheme = config.value(QLatin1String("authentication")).toString(QStringLiteral("digest"));
    // Other spellings, "Basic" included, are refused here, so the choice below has just two cases
    // left.
    if (scheme != QLatin1String("digest") && scheme != QLatin1String("basic"))
        return malformed(QStringLiteral("authentication must be \"digest\" or \"basic\""));
    result.authentication = scheme == QLatin1String("basic") ? Authentication::Basic : Authentication::Digest;
    // Placeholders such as "{host}" stay in the text; the SSDP responder fills them in, as the
    // address belongs to the running box.
    for (const QJsonValue extra : config.value(QLatin1String("ssdpExtraAnswers")).toArray())
        result.ssdpExtraAnswers.append(extra.toString().toUtf8());

    const std::optional<QByteArray> description = fixture.read(QStringLiteral("tr64desc.xml"), folder);
    if (!description)
        return malformed(QStringLiteral("no tr064/tr64desc.xml"));
    result.description = *description;
    const Result<QHash<QString, QString>> types = controlURLs(result.description);
    if (!types.ok())
        return types.error();
    result.serviceTypeByControlURL = *types;

    const std::optional<QByteArray> json = fixture.read(QStringLiteral("actions.json"), folder);
    QJsonParseError parseError;
    // A missing file and unparsable JSON both leave a document that is not an object, so one check
    // covers them and the message tells them apart.
    const QJsonDocument document = json ? QJsonDocument::fromJson(*json, &parseError) : QJsonDocument();
    if (!document.isObject())
        return malformed(QStringLiteral("tr064/actions.json: %1").arg(json ? parseError.errorString() : QStringLiteral("missing")));
    const QJsonObject services = document.object().value(QLatin1String("services")).toObject();
    // The map is keyed by control URL, so the types are listed once here to be searched by value.
    const QList<QString> describedTypes = result.serviceTypeByControlURL.values();
    for (auto service = services.begin(); service != services.end(); ++service) {
        const QString type = tr064ServiceType(service.key());
        // An action for an undescribed service would have no control URL to be called under, so
        // the load fails instead of ignoring it.
        if (!describedTypes.contains(type))
            return malformed(QStringLiteral("service %1 is not in tr64desc.xml").arg(service.key()));
        const QJsonObject actions = service.value().toObject();
        for (auto entry = actions.begin(); entry != actions.end(); ++entry) {
            const Result<TR064Action> parsed = action(fixture, entry.value().toObject(),
                                                      QStringLiteral("%1.%2").arg(service.key(), entry.key()));
            if (!parsed.ok())
                return parsed.error();
            // The entry for a type is created with its first action; a service with an empty
            // object gets none.
            result.actions[type].insert(entry.key(), *parsed);
        }
    }
    for (const QJsonValue value : document.object().value(QLatin1String("documents")).toArray()) {
        const QJsonObject entry = value.toObject();
        TR064Document served;
        served.path = entry.value(QLatin1String("path")).toString();
        // This also catches a missing path, which reads as empty text.
        if (!served.path.startsWith(u'/'))
            return malformed(QStringLiteral("a document's path must start with /"));
        // The query follows the rules for arguments: absent means an empty list, and its values
        // must be text.
        const Result<SoapArguments> query = arguments(entry.value(QLatin1String("query")), served.path);
        const Result<QByteArray> body = file(fixture, entry.value(QLatin1String("file")), served.path);
        if (!query.ok())
            return query.error();
        if (!body.ok())
            return body.error();
        served.query = *query;
        served.body = *body;
        served.contentType = entry.value(QLatin1String("contentType")).toString(QStringLiteral("text/xml")).toLatin1();
        result.documents.append(served);
    }
    return std::optional<TR064Fixture>(std::move(result));
}
