#pragma once

#include "Library/TalvorenTools/URLLoading/URLResponse.h"
#include "Parlovo/TR064/TR064Errors.h"
#include "Parlovo/TR064/TR064Keys.h"
#include "Parlovo/TR064/TR064Parser.h"
#include "Platform/Result.h"

#include <QMutex>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// The setting that lets the client answer a Basic challenge with the box
// password. Off by default: Basic would carry the password over plain HTTP in
// the clear, while Digest sends only a hash of it.
inline const QString QVXTR064AllowBasicAuthenticationKey = QStringLiteral("QVXTR064AllowBasicAuthentication");

// A client of the box's TR-064 interface: SOAP actions over HTTP on the box's
// TR-064 port, authenticated as the box's configuration user "dslf-config"
// with the box password.
//
// Every action blocks the calling thread until the box has answered or the
// request failed (time-out 60 s); call them from background threads. Each
// call reports its own result; an action's failure is also logged as
// "ERROR <TR064> <action> <error>". The password lives in this object only:
// it is offered for Digest (twice; the third challenge fails with -1012 of
// QVXURLErrorDomain, which callers take for a wrong password), and for Basic
// only when QVXTR064AllowBasicAuthenticationKey is set in the standard user
// defaults; otherwise a Basic challenge fails with
// QVXTR064ErrorBasicAuthenticationRefused. Never logged.
//
// The accessors may be called from any thread; an action uses the values
// current when it starts.
class TR064
{
public:
    static inline const QString userName = QStringLiteral("dslf-config");

    // Fails without a host or with port 0.
    static Result<std::shared_ptr<TR064>> tr064WithServer(const QString &server, quint32 port, const QString &password);
    TR064(QString server, quint32 port, QString password);
    TR064(const TR064 &) = delete;
    TR064 &operator=(const TR064 &) = delete;

    QString passWord() const;
    void setPassWord(const QString &password);
    QString server() const;
    void setServer(const QString &server);
    quint32 port() const;
    void setPort(quint32 port);
    // Kept for the box model; no action uses it.
    quint32 securePort() const;
    void setSecurePort(quint32 port);

    // The description-document URLs of the TR-064 devices on the network (see SsdpDiscovery).
    static Result<QList<QUrl>> discover();

    // One SOAP action: `service` is the full service type, `path` the control
    // URL path; the arguments are written in the order given. The reply's
    // arguments, or the fault or failure.
    Result<TR064Arguments> executeTR064Command(const QString &service, const QString &action, const QString &path,
                                               const TR064Arguments &arguments, const QString &responseElement) const;
    // Posts `document` to `path` on the box; the final response, whatever its status.
    Result<URLResponse> sendMessage(const QByteArray &document, const QString &path, const QString &soapAction) const;

    // DeviceInfo GetInfo: every response value; NewDeviceLog as a list of lines.
    Result<QVariantMap> deviceInfo() const;
    // UserInterface X_AVM-DE_GetInternationalConfig: every response value.
    Result<QVariantMap> userifGetInternationalConfig() const;
    // X_VoIP X_AVM-DE_GetNumbers: one record (Index, Name, Number, Type) per
    // Item of the box's number list, in document order; empty when it lists none.
    Result<QVariantList> voipGetNumbers() const;
    // X_AVM-DE_Storage GetUserInfo: NewUsername as text, every other value as a bool.
    Result<QVariantMap> storageGetUser() const;
    // X_AVM-DE_Storage GetInfo: NewFTPStatus as text, every other value as a bool.
    Result<QVariantMap> storageInfo() const;
    // X_AVM-DE_TAM GetInfo for machine `index`: NewEnable and NewTAMRunning as
    // bools, NewName as text, NewStatus and NewStick as unsigned numbers.
    Result<QVariantMap> tamGetInfo(quint32 index) const;
    // X_AVM-DE_OnTel GetInfo: every response value.
    Result<QVariantMap> contactGetInfo() const;
    // The calls-list document the box names in GetCallList, checked to be XML.
    Result<QByteArray> contactGetCallList() const;
    // The document of phone book `phonebookId` the box names in GetPhonebook, checked to be XML.
    Result<QByteArray> contactGetPhonebook(const QString &phonebookId) const;
    // GetPhonebookList, then GetPhonebook for each id: records with PhonebookID
    // (text), PhonebookIDValue (number) and NewPhonebookName. A phone book the
    // box will not describe is logged and left out.
    Result<QVariantList> contactGetPhonebookList() const;
    // GetPhonebookEntry: the entry's XML text, checked to be XML.
    Result<QString> contactGetPhonebookEntry(const QString &entryId, const QString &phonebookId) const;
    // GetDECTHandsetList, then GetDECTHandsetInfo for each id: records with
    // PhonebookID (the handset id) and NewPhonebookName (the handset's name,
    // which the box answers as NewHandsetName). A handset the box will not
    // describe is logged and left out.
    Result<QVariantList> contactGetDECTHandsetList() const;

private:
    struct Target
    {
        QString server;
        quint32 port = 0;
        QString password;
    };
    Target target() const;

    Result<TR064Arguments> perform(const QString &service, const QString &path, const QString &action,
                                   const TR064Arguments &arguments = {}) const;
    Result<QByteArray> fetchBoxDocument(const TR064Arguments &reply, const QString &urlKey) const;
    bool isBoxHost(const QString &host) const;

    mutable QMutex m_mutex;
    QString m_server;
    quint32 m_port = 0;
    quint32 m_securePort = 0;
    QString m_password;
};
