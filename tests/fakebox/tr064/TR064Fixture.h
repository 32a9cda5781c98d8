#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class FakeBoxFixture;

using SoapArguments = QList<QPair<QString, QString>>;

// One answer of an action: its arguments, a fault, or a reply given as it stands.
struct TR064Answer
{
    SoapArguments when;           // the request arguments it answers; empty: any
    SoapArguments out;            // response arguments; "{host}", "{port}" and "{sid}" are filled in
    bool isFault = false;
    std::optional<int> faultCode; // none: the fault carries no errorCode
    QString faultDescription;
    std::optional<int> status;    // a raw reply: this status, content type and body
    QByteArray contentType;
    QByteArray body;
};

struct TR064Action
{
    QStringList in;               // the request's arguments, in the order they must come
    QList<TR064Answer> answers;   // the first whose "when" matches is given
    bool withoutAuthentication = false;  // answered without asking for the password, as some actions are
};

// A document the box hands out by URL (calls list, phone books); only with a session id it issued.
struct TR064Document
{
    QString path;
    SoapArguments query;          // further query items that must match
    QByteArray body;
    QByteArray contentType;
};

// The TR-064 side of a fixture folder (see tests/fakebox/README.md): box.json's
// "tr064" object, the description document tr064/tr64desc.xml and the answers
// in tr064/actions.json. Loading checks all of it.
class TR064Fixture
{
public:
    enum class Authentication { Digest, Basic };

    // Nothing for a box without TR-064 (no "tr064" in box.json).
    static Result<std::optional<TR064Fixture>> load(const FakeBoxFixture &fixture);

    QByteArray description;
    QHash<QString, QString> serviceTypeByControlURL;
    QHash<QString, QHash<QString, TR064Action>> actions;  // service type -> action name -> action
    QList<TR064Document> documents;
    QString password;
    QString realm;
    Authentication authentication = Authentication::Digest;
    QString uuid;
    QList<QByteArray> ssdpExtraAnswers;
};

// The service type of a short service name: "urn:dslforum-org:service:<name>:1".
QString tr064ServiceType(const QString &name);
