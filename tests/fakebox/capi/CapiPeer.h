#pragma once

#include "tests/fakebox/capi/CapiCallHandler.h"
#include "tests/fakebox/capi/CapiPeerSettings.h"
#include "tests/fakebox/capi/CapiWire.h"
#include "tests/fakebox/capi/TamControl.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A DATA_B3_IND the box gets wrong on purpose: the `block`-th of each call
// (from 1; 0 for none) says `declaredLength` bytes of data and carries
// `carriedLength` (the call's audio, cut or padded with silence).
struct CapiDataLengthFault
{
    int block = 0;
    int declaredLength = 0;
    int carriedLength = 0;
};

// The box's side of remote CAPI, apart from sockets and framing: management
// (register, release, the controller queries), LISTEN, outgoing and incoming
// calls through CONNECT, CONNECT_B3, DATA_B3 and DISCONNECT, INFO and the
// supplementary-services FACILITY query, and the answering-machine control on
// "**600" (see TamControl). ApplIDs belong to the connection that
// registered them; the box hands out each only once unless a test forces one. It is strict: a message that
// breaks the protocol is recorded in protocolErrors() and, where CAPI has one,
// answered with the error Info.
class CapiPeer
{
public:
    using Send = std::function<void(int connection, const QByteArray &message)>;

    struct ApplicationRecord
    {
        quint16 applId = 0;
        int connection = 0;
        quint16 maxLogicalConnections = 0;
        quint16 maxDataBlocks = 0;
        quint16 maxDataBlockLength = 0;
    };

    CapiPeer(CapiPeerSettings settings, Send send);
    ~CapiPeer();

    void connectionClosed(int connection);
    void receive(int connection, const QByteArray &message);
    void protocolError(const QString &what);

    // Test controls.
    void setAnswering(bool answering) { m_answering = answering; }
    void setNextApplId(quint16 applId) { m_forcedApplId = applId; }
    void setRegistrationAnswer(quint16 info, quint16 result);
    void setCallHandlerFactory(CapiCallHandlerFactory factory) { m_handlerFactory = std::move(factory); }
    void setDialOutcome(const QByteArray &number, CapiDialOutcome outcome);
    void setAudioPacing(int blockSamples, int leadSamples);
    // The fax answering station (dial outcome "fax") writes what it receives into `folder`.
    void setFaxFolder(const QString &folder) { m_faxFolder = folder; }
    void setFaxStation(const FaxStationSettings &station) { m_settings.faxStation = station; }
    // While holding, CONNECT_REQ is taken in and left unconfirmed; when holding
    // ends the held requests are handled in order.
    void setHoldingCalls(bool holding);
    void setDataLengthFault(const CapiDataLengthFault &fault) { m_dataLengthFault = fault; }
    // CONNECT_B3_REQ is confirmed with this Info and no B3 connection; 0 accepts it.
    void setB3Refusal(quint16 info) { m_b3Refusal = info; }
    // While ignoring, DISCONNECT_B3_REQ and DISCONNECT_REQ are confirmed and
    // otherwise disregarded: the call and its audio go on.
    void setIgnoringDisconnects(bool ignoring) { m_ignoringDisconnects = ignoring; }
    // Where the answering-machine control finds the messages it deletes and writes its log.
    void setTamStorage(const QString &servedStorage, const QString &initialStorage, const QString &logFolder);
    void setTamControl(const TamControlSettings &settings);
    QList<TamDelete> tamDeletes() const;
    // An incoming call for the first application listening on the controller
    // for that service; its id, or -1 when no one listens.
    int ring(quint32 controller, const QByteArray &callingNumber, const QByteArray &calledNumber, quint16 cipValue);
    void hangUp(int callId, quint16 reason);
    // Sends a message as it stands to the connection holding the ApplID; false when none does.
    bool sendToApplication(quint16 applId, const QByteArray &message);
    // An indication with these parameters (behind the header) that expects its
    // response; its message number, or -1 when no connection holds the ApplID.
    int sendIndication(quint16 applId, quint8 command, const QByteArray &parameters);
    // A DATA_B3_IND of the call's B3 connection carrying `data` (empty too),
    // counted like its audio; false when the call has no B3 connection up.
    bool sendDataBlock(int callId, const QByteArray &data);
    std::optional<int> connectionOf(quint16 applId) const;

    // State, for tests.
    QList<CapiCallRecord> calls() const;
    QList<ApplicationRecord> applications() const;
    QList<CapiWireMessage> receivedMessages() const { return m_received; }
    QStringList protocolErrors() const { return m_errors; }
    int unansweredIndications() const { return static_cast<int>(m_awaiting.size()); }

private:
    class Call;
    struct Application
    {
        ApplicationRecord record;
        QHash<quint32, quint32> listenInfoMask;  // by controller
        QHash<quint32, quint32> listenCipMask;
    };

    void management(int connection, const CapiWireMessage &message);
    void registerApplication(int connection, const CapiWireMessage &message);
    void releaseApplication(int connection, const CapiWireMessage &message);
    void answerQuery(int connection, const CapiWireMessage &message, quint16 function, quint32 controller);
    void request(Application &application, const CapiWireMessage &message);
    void response(Application &application, const CapiWireMessage &message);

    void listen(Application &application, const CapiWireMessage &message);
    void connect(Application &application, const CapiWireMessage &message);
    // The answering-machine control takes only its own kind of call.
    std::optional<QString> tamControlRefusal(const CapiCallRecord &record) const;
    void connectB3(Application &application, const CapiWireMessage &message);
    void dataB3(Application &application, const CapiWireMessage &message);
    void disconnectB3(Application &application, const CapiWireMessage &message);
    void disconnect(Application &application, const CapiWireMessage &message);
    void info(Application &application, const CapiWireMessage &message);
    void facility(Application &application, const CapiWireMessage &message);

    // The Info a request is refused with: malformed, or for a controller the box does not have.
    std::optional<quint16> refusal(const CapiWireReader &reader, quint32 controller, const char *name);
    void confirm(int connection, const CapiWireMessage &request, quint32 address, quint16 info);
    // Sends an indication (with DATA_B3 data behind it) and expects its response.
    void indicate(int connection, quint16 applId, CapiWireWriter &writer, quint8 command, const QByteArray &data = {});
    CapiWireWriter indication(quint16 applId, quint8 command);

    void sendActive(Call &call);
    void sendB3Active(Call &call);
    void sendDisconnectB3(Call &call, std::optional<quint16> thenReason);
    void sendDisconnect(Call &call, quint16 reason);
    void sendInfo(Call &call, quint16 infoNumber, const QByteArray &element);
    void hangUpCall(Call &call, quint16 reason);
    void pumpAudio(Call &call);
    void sendData(Call &call, const QByteArray &samples, int declaredLength);
    void endCall(Call &call);

    Application *applicationFor(int connection, quint16 applId);
    Call *callByPlci(quint32 plci, const Application &application);
    Call *callByNcci(quint32 ncci, const Application &application);
    Call &newCall(Application &application, quint32 controller, bool outgoing);
    std::unique_ptr<CapiCallHandler> handlerFor(const Call &call) const;
    QByteArray profile(quint32 controller) const;

    CapiPeerSettings m_settings;
    Send m_send;
    bool m_answering = true;
    bool m_ignoringDisconnects = false;
    std::optional<quint16> m_forcedApplId;
    quint16 m_registrationInfo = 0;
    quint16 m_registrationResult = 0;
    CapiCallHandlerFactory m_handlerFactory;
    int m_blockSamples = 160;
    int m_leadSamples = 320;
    QString m_faxFolder;
    bool m_holdingCalls = false;
    QList<std::pair<int, CapiWireMessage>> m_heldCalls;  // connection and CONNECT_REQ
    CapiDataLengthFault m_dataLengthFault;
    quint16 m_b3Refusal = 0;
    std::unique_ptr<TamControl> m_tamControl;

    QHash<quint64, Application> m_applications;  // by connection and ApplID
    std::vector<std::unique_ptr<Call>> m_calls;
    QList<CapiCallRecord> m_endedCalls;
    int m_nextCallId = 1;
    quint32 m_nextPlci = 1;
    quint16 m_nextNumber = 1;
    QHash<quint64, quint8> m_awaiting;  // connection, ApplID and message number -> command of the indication
    QList<CapiWireMessage> m_received;
    QStringList m_errors;
};
