#pragma once

#include "tests/fakebox/capi/CapiPeer.h"
#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"

#include <QHash>
#include <QHostAddress>

#include <memory>

class QTcpServer;
class QTcpSocket;

// The box's remote CAPI port: CMTP-framed CAPI messages over TCP, answered by a
// CapiPeer. Controls and state are safe to use from the test's thread: each
// runs on the service thread and waits for it.
class CapiPeerService final : public FakeBoxService
{
public:
    enum class FrameShape {
        Single,     // one frame per message, two-byte length
        Continued,  // each message cut into continued frames of a few bytes, blocks taken in turn
    };

    CapiPeerService();
    ~CapiPeerService() override;

    QString name() const override { return QStringLiteral("remote CAPI"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

    void setAnswering(bool answering);
    // While set, the port is closed and connections are refused (remote CAPI
    // switched off; box.json capi.enabled false starts so).
    VoidResult setRefusing(bool refusing);
    void setNextApplId(quint16 applId);
    void setRegistrationAnswer(quint16 info, quint16 result);
    void setCallHandlerFactory(CapiCallHandlerFactory factory);
    void setDialOutcome(const QByteArray &number, CapiDialOutcome outcome);
    void setAudioPacing(int blockSamples, int leadSamples);
    void setFrameShape(FrameShape shape, int pieceLength = 16);
    void setFaxStation(const FaxStationSettings &station);
    void setHoldingCalls(bool holding);
    void setDataLengthFault(const CapiDataLengthFault &fault);
    void setB3Refusal(quint16 info);
    void setIgnoringDisconnects(bool ignoring);
    // The TIFF file into which the fax answering station of a call writes its pages.
    QString receivedFaxFile(int callId) const;
    int ring(quint32 controller, const QByteArray &callingNumber, const QByteArray &calledNumber, quint16 cipValue);
    void hangUp(int callId, quint16 reason = 0x3490);
    // A message, framed as the box frames, to the connection holding the ApplID.
    bool sendToApplication(quint16 applId, const QByteArray &message);
    // Bytes as they stand to that connection, which is closed afterwards when asked.
    bool sendRawToApplication(quint16 applId, const QByteArray &bytes, bool thenClose = false);
    // An indication that expects its response (see CapiPeer::sendIndication).
    int sendIndication(quint16 applId, quint8 command, const QByteArray &parameters);
    bool sendDataBlock(int callId, const QByteArray &data);
    // The answering-machine control's answer and numbering, and what it deleted.
    void setTamControl(const TamControlSettings &settings);
    QList<TamDelete> tamDeletes() const;
    void closeConnections();

    int connectionCount() const;
    QList<CapiCallRecord> calls() const;
    QList<CapiPeer::ApplicationRecord> applications() const;
    QList<CapiWireMessage> receivedMessages() const;
    QStringList protocolErrors() const;
    int unansweredIndications() const;

    // Waits on the caller's thread until `condition` holds for the box's state.
    bool waitUntil(const std::function<bool(const CapiPeer &)> &condition, int timeoutMs = 5000) const;

private:
    VoidResult listen(QObject *context);
    void accept();
    void received(int connection);
    void write(int connection, const QByteArray &message);
    template <typename T>
    T onThread(const std::function<T()> &work) const;

    mutable ServiceThread m_thread;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_runFolder;
    QTcpServer *m_server = nullptr;
    QObject *m_context = nullptr;
    std::unique_ptr<CapiPeer> m_peer;
    QHash<int, QTcpSocket *> m_sockets;
    QHash<int, QByteArray> m_input;
    int m_nextConnection = 1;
    FrameShape m_shape = FrameShape::Single;
    int m_pieceLength = 16;
    int m_nextBlock = 0;
};
