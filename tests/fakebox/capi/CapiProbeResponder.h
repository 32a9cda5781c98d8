#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>

class QUdpSocket;

// The box's answer to the remote-CAPI probe: on UDP at the box's address and
// the CAPI probe port (the port its CAPI peer serves over TCP), the 12-byte
// probe request gets one answer datagram back to its sender's address and
// port. Anything else is counted and left unanswered, as a box does.
//
// box.json "capiProbe" (optional): `answering` (default true: remote CAPI is
// on), `answerHex` (the answer's bytes; default the request with 0x8C at
// offset 4). Controls and state are safe from any thread.
class CapiProbeResponder final : public FakeBoxService
{
public:
    static inline const QByteArray probeRequest = QByteArray::fromHex("01010000" "0c000000" "00000000");

    struct Probe
    {
        QHostAddress sender;
        quint16 port = 0;
    };

    CapiProbeResponder();

    QString name() const override { return QStringLiteral("remote-CAPI probe"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

    void setAnswering(bool answering);
    void setAnswer(const QByteArray &answer);
    // Each answer is also sent from this other address (a stray sender: another
    // device on the network that answers as well); a null address stops it.
    void setStrayAnswersFrom(const QHostAddress &address);

    QList<Probe> probesReceived() const;
    int malformedReceived() const;

private:
    void answer(QUdpSocket &socket);

    ServiceThread m_thread;
    QHostAddress m_address;
    quint16 m_port = 0;
    QUdpSocket *m_straySocket = nullptr;  // lives on the service thread

    mutable QMutex m_mutex;
    bool m_answering = true;
    QByteArray m_answer;
    QHostAddress m_strayAddress;
    QList<Probe> m_probes;
    int m_malformed = 0;
};
