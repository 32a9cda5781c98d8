/*
 * Answers probe datagrams on a UDP socket served by its own thread, while tests change the answer
 * and read the counts from theirs. start() settles address, port and answer before that thread
 * begins; afterwards answer() and the controls share their state under m_mutex. m_straySocket is
 * outside the mutex: it is used in work run on the service thread, and stop() clears it only after
 * stopping that thread. start() also sets m_answering anew from box.json, which overrides an
 * earlier setAnswering().
 */
#include "tests/fakebox/capi/CapiProbeResponder.h"

#include "tests/fakebox/core/FakeBox.h"

#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

QVXError malformedConfig(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 51, QStringLiteral("box.json capiProbe: %1").arg(why));
}

QByteArray defaultAnswer()
{
    QByteArray answer = CapiProbeResponder::probeRequest;
    answer[4] = char(0x8c);
    return answer;
}

} // namespace

CapiProbeResponder::CapiProbeResponder() : m_thread(QStringLiteral("fakebox CAPI probe")), m_answer(defaultAnswer()) {}

VoidResult CapiProbeResponder::start(FakeBox &box)
{
    m_address = box.address();
    m_port = box.port(NetworkTargets::Port::CapiProbe);
    const QJsonValue value = box.fixture().description().value(QLatin1String("capiProbe"));
    // A missing key is undefined and means the defaults, but an explicit null is neither undefined
    // nor an object and is refused.
    if (!value.isUndefined() && !value.isObject())
        return malformedConfig(QStringLiteral("not an object"));
    const QJsonObject config = value.toObject();
    // Remote CAPI switched off in the box: no answer either.
    const bool capiEnabled = box.fixture().description().value(QLatin1String("capi")).toObject()
                                 .value(QLatin1String("enabled")).toBool(true);
    m_answering = capiEnabled && config.value(QLatin1String("answering")).toBool(true);
    if (config.contains(QLatin1String("answerHex"))) {
        const QString hex = config.value(QLatin1String("answerHex")).toString().remove(u' ');
        m_answer = QByteArray::fromHex(hex.toLatin1());
        // fromHex() skips characters that are no hex digits, so the sizes are compared: "01zz"
        // yields one byte, 2 against 4, and "abc" yields two, 4 against 3. Empty text is refused
        // too.
        if (m_answer.isEmpty() || m_answer.size() * 2 != hex.size())
            return malformedConfig(QStringLiteral("answerHex is no hexadecimal text"));
    }
    return m_thread.start([this](QObject *context) -> VoidResult {
        auto *socket = new QUdpSocket(context);
        if (!socket->bind(m_address, m_port))
            return QVXError(QStringLiteral("FakeBox"), 52,
                            QStringLiteral("CAPI probe cannot bind %1:%2").arg(m_address.toString()).arg(m_port));
        QObject::connect(socket, &QUdpSocket::readyRead, socket, [this, socket] { answer(*socket); });
        m_straySocket = new QUdpSocket(context);
        return {};
    });
}

void CapiProbeResponder::stop()
{
    m_thread.stop();
    m_straySocket = nullptr;
}

QString CapiProbeResponder::describe() const
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("remote-CAPI probe answers on udp://%1:%2%3")
        .arg(m_address.toString())
        .arg(m_port)
        .arg(m_answering ? QString() : QStringLiteral(" (switched off)"));
}

void CapiProbeResponder::setAnswering(bool answering)
{
    QMutexLocker lock(&m_mutex);
    m_answering = answering;
}

void CapiProbeResponder::setAnswer(const QByteArray &answer)
{
    QMutexLocker lock(&m_mutex);
    m_answer = answer;
}

void CapiProbeResponder::setStrayAnswersFrom(const QHostAddress &address)
{
    m_thread.invoke([this, address] {
        // Without a socket the address is dropped, not kept for a later start.
        if (!m_straySocket)
            return;
        // A bound socket must be closed before it can bind again. For a null address the socket
        // just stays closed; port 0 lets the system pick a free port.
        m_straySocket->close();
        if (!address.isNull() && !m_straySocket->bind(address, 0))
            qWarning("fakebox: stray CAPI probe answers cannot be sent from %s", qPrintable(address.toString()));
        QMutexLocker lock(&m_mutex);
        m_strayAddress = address;
    });
}

QList<CapiProbeResponder::Probe> CapiProbeResponder::probesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_probes;
}

int CapiProbeResponder::malformedReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_malformed;
}

void CapiProbeResponder::answer(QUdpSocket &socket)
{
    // readyRead is not emitted again while datagrams are left unread, so the loop has to empty the
    // queue.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const auto senderPort = static_cast<quint16>(datagram.senderPort());
        QByteArray reply;
        bool stray = false;
        {
            // Answer and stray flag are copied under the lock and sent after its release, so the
            // setters never wait for a send.
            QMutexLocker lock(&m_mutex);
            if (datagram.data() != probeRequest) {
                ++m_malformed;
                continue;
            }
            // Recorded before the check of m_answering, so probes that reach a switched-off box
            // still show up in probesReceived().
            m_probes.append({datagram.senderAddress(), senderPort});
            if (!m_answering)
                continue;
            reply = m_answer;
            stray = !m_strayAddress.isNull();
        }
        socket.writeDatagram(reply, datagram.senderAddress(), senderPort);
        if (stray && m_straySocket)
            m_straySocket->writeDatagram(reply, datagram.senderAddress(), senderPort);
    }
}
