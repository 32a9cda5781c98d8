#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>

class QUdpSocket;

// One SSDP responder for the whole simulated network, on the network's own
// address at the SSDP port (tests never multicast): a well-formed M-SEARCH for the dslforum
// Internet gateway device (or "ssdp:all") gets one unicast answer per box that
// serves TR-064, naming its description document, followed by the box's
// "ssdpExtraAnswers" from box.json ("{host}" and "{port}" filled in).
class SsdpResponder final : public FakeBoxNetworkService
{
public:
    static inline const QByteArray deviceType = QByteArrayLiteral("urn:dslforum-org:device:InternetGatewayDevice:1");

    SsdpResponder();

    QString name() const override { return QStringLiteral("SSDP"); }
    VoidResult start(FakeBoxNetwork &network) override;
    void stop() override;
    QString describe() const override;

    // Well-formed searches received, and datagrams that were not one.
    int searchesReceived() const;
    int malformedReceived() const;
    // While silent, searches are counted and left unanswered (answers lost on the way).
    void setSilent(bool silent);

private:
    void answer(QUdpSocket &socket);

    ServiceThread m_thread;
    QHostAddress m_address;
    quint16 m_port = 0;
    QList<QByteArray> m_answers;  // per search, in order
    mutable QMutex m_mutex;
    int m_searches = 0;
    int m_malformed = 0;
    bool m_silent = false;
};
