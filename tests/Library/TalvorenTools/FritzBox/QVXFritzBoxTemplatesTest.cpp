// Every command template sent to simulated boxes with awkward values: the box
// must read back exactly the fields and values that were meant.
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"

#include <QRegularExpression>

namespace {

using Fields = QList<QPair<QString, QString>>;

// A value with everything a form value can trip over.
QString awkward(const QString &placeholder, bool beyondLatin1)
{
    // mid(1).chopped(1) strips the dollar signs, so $port$ puts #port into the text and each
    // placeholder gets a value of its own; a value that lands in the wrong field is noticed. The
    // $language$ inside is meant as plain text and must reach the box unreplaced.
    return QStringLiteral("Müller & Söhne = 1+1 #%1 50% $language$ [x]").arg(placeholder.mid(1).chopped(1)) +
           (beyondLatin1 ? QStringLiteral(" €") : QString());
}

QStringList placeholdersOf(const QString &commandTemplate)
{
    // These placeholders are filled in by the model itself, so a test must not supply values for
    // them.
    static const QStringList own{QStringLiteral("$menuPage$"), QStringLiteral("$language$"),
                                 QStringLiteral("$fileName$"), QStringLiteral("$login$"), QStringLiteral("$logout$")};
    static const QRegularExpression placeholder(QStringLiteral("\\$[A-Za-z]+\\$"));
    QStringList found;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(commandTemplate)) {
        // A placeholder that occurs twice is listed once, since the parameters hold one value per
        // placeholder.
        if (!own.contains(match.captured()) && !found.contains(match.captured()))
            found.append(match.captured());
    }
    return found;
}

// The fields the box should see: the template split into fields first, then
// each placeholder taken as the plain value it stands for.
Fields expectedFields(const QString &commandTemplate, const QVXFritzBoxParameters &parameters, QVXFritzBox &model)
{
    QString text = commandTemplate;
    // The session field takes the place of $login$ where the template has one and goes to the end
    // otherwise. The position counts, because the field lists are compared in order.
    const QString sessionField = QStringLiteral("&sid=") + model.SID();
    if (text.contains(QLatin1String("$login$")))
        text.replace(QStringLiteral("$login$"), sessionField);
    else
        text += sessionField;
    // Filled before the split and before $language$, so that fields or a language placeholder
    // within the menu path are still handled by the loop below.
    text.replace(QStringLiteral("$menuPage$"), model.mainMenuPath());
    Fields fields;
    for (QString field : text.split(u'&', Qt::SkipEmptyParts)) {
        // The model's own placeholders are filled before the parameters. The other way round, the
        // $language$ inside an awkward value would be replaced as well and the expected value
        // would be wrong.
        field.replace(QStringLiteral("$language$"), model.boxLanguageCode());
        field.replace(QStringLiteral("$fileName$"), model.callsListFilename());
        // The first equals sign divides the field: a=b=c gives the name a and the value b=c.
        // Without one, the whole text is the name and the value is empty.
        const qsizetype equals = field.indexOf(u'=');
        QString name = equals < 0 ? field : field.left(equals);
        QString value = equals < 0 ? QString() : field.mid(equals + 1);
        // Values go in after the split, so an & or = inside them cannot create new fields. Names
        // are searched too, as a placeholder may stand there.
        for (auto parameter = parameters.cbegin(); parameter != parameters.cend(); ++parameter) {
            name.replace(parameter.key(), parameter.value());
            value.replace(parameter.key(), parameter.value());
        }
        fields.append({name, value});
    }
    return fields;
}

void sendEveryTemplate(QVXFritzBox &model, WebcmInterface &webcm, bool beyondLatin1)
{
    // The first round sends the templates with three numbers; the second repeats just the two
    // phone book commands, the ones tested in both formats. The model must be logged in already.
    for (bool threeNumbers : {true, false}) {
        model.setNewPhoneBookFormat(threeNumbers);
        for (int type = 0; type < QVXFritzBoxRequestCount; ++type) {
            if (type == QVXFritzBoxRequestSessionInfo || type == QVXFritzBoxRequestLoginResponse ||
                type == QVXFritzBoxRequestLogout)
                continue; // the session's own, tested with the login
            if (!threeNumbers && type != QVXFritzBoxRequestDeletePhoneBookEntry &&
                type != QVXFritzBoxRequestWritePhoneBookEntry)
                continue;
            SCOPED_TRACE("type " + std::to_string(type) + (threeNumbers ? "" : " one-number"));
            const QString commandTemplate = QVXFritzBoxRequestTemplates::templateForType(type, threeNumbers);
            QVXFritzBoxParameters parameters;
            for (const QString &placeholder : placeholdersOf(commandTemplate))
                parameters.insert(placeholder, awkward(placeholder, beyondLatin1));
            webcm.clearRequests();
            const Result<QVXFritzBoxAnswer> answer = model.loadRequestOfType(type, parameters);
            // A failed ASSERT leaves this helper but not the test that called it, so the remaining
            // types are then not sent.
            ASSERT_TRUE(answer.ok()) << qPrintable(answer.error().toString());
            const QList<WebcmRequest> received = webcm.requests();
            // Exactly one request means that no login or retry slipped in, and it makes the calls
            // of first() below valid.
            ASSERT_EQ(received.size(), 1);
            EXPECT_EQ(received.first().method,
                      QVXFritzBoxRequestTemplates::isGetRequest(type) ? QByteArray("GET") : QByteArray("POST"));
            EXPECT_NE(received.first().outcome, WebcmRequest::Outcome::LoginPage);
            EXPECT_EQ(received.first().fields, expectedFields(commandTemplate, parameters, model));
        }
    }
}

class QVXFritzBoxTemplatesTest : public FritzBoxTest
{
};

TEST_F(QVXFritzBoxTemplatesTest, EveryCommandReachesAUtf8BoxAsMeant)
{
    const auto model = modelFor(QStringLiteral("session-challenge"));
    storeBoxPassword(model, QStringLiteral("geheim"));
    // Logging in beforehand keeps the login's own requests out of the first command's count.
    ASSERT_TRUE(model->login().ok());
    sendEveryTemplate(*model, webcm(), true);
    // A setting written with the command is what the box now holds.
    EXPECT_EQ(webcm().value(QStringLiteral("telcfg:settings/DialPort")), awkward(QStringLiteral("$port$"), true));
}

TEST_F(QVXFritzBoxTemplatesTest, EveryCommandReachesAnIsoLatin1BoxAsMeant)
{
    const auto model = modelFor(QStringLiteral("session-open"));
    model->setEncoding(TextCodec::ISOLatin1);
    ASSERT_TRUE(model->login().ok());
    // The flag leaves out the €; the ü and ö that remain in the value exist in ISO Latin 1.
    sendEveryTemplate(*model, webcm(), false);

    // What ISO Latin 1 cannot carry is not sent at all.
    webcm().clearRequests();
    const Result<QVXFritzBoxAnswer> euro = model->loadRequestOfType(
        QVXFritzBoxRequestDial, {{QVXFritzBoxToCallParameter, QStringLiteral("€")}, {QVXFritzBoxPortParameter, QStringLiteral("1")}});
    ASSERT_FALSE(euro.ok());
    EXPECT_TRUE(euro.error().is(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNotRepresentable));
    EXPECT_TRUE(webcm().requests().isEmpty());
}

TEST_F(QVXFritzBoxTemplatesTest, BoxRefusesCommandsThatAreNotProperlyEncoded)
{
    const auto model = modelFor(QStringLiteral("session-open"));
    ASSERT_TRUE(model->login().ok());
    webcm().clearRequests();
    // The request is built by hand and sent past the model, so that the body reaches the box
    // exactly as written here.
    URLRequest request(model->cgiURL(), std::chrono::seconds(10));
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    // The bodies contain, in turn, a raw byte above ASCII, a bare space, a field name with bare
    // colon and brackets, and a percent sign without two hex digits.
    for (const QByteArray &body : {QByteArray("getpage=../html/de/menus/menu2.html&name=M\xfcller"),
                                   QByteArray("getpage=../html/de/menus/menu2.html&name=a b"),
                                   QByteArray("getpage=../html/query.txt&var:n[0]=x"),
                                   QByteArray("getpage=%zz")}) {
        // A valid session id is added, so the refusal is due to the encoding and not to a missing
        // login.
        request.body = body + "&sid=" + model->SID().toLatin1();
        URLResponse response;
        (void)NewURLConnection::dataWithContentsOfURLRequest(request, &response);
        EXPECT_EQ(response.statusCode, 400) << body.toStdString();
    }
    // Shows that the four requests arrived, so the 400 answers came from the box's own check of
    // the body.
    EXPECT_EQ(webcm().requests().count(), 4);
    for (const WebcmRequest &each : webcm().requests())
        EXPECT_EQ(each.outcome, WebcmRequest::Outcome::Malformed);
}

} // namespace
