/*
 * Answers SSDP searches over UDP with datagrams prepared in advance. start() builds the answers
 * for the whole network before the socket thread runs; after that they are only read, which is why
 * no lock guards them. The counters and the silent flag are shared between the socket thread and
 * the tests and are touched under m_mutex. Boxes count only if their TR-064 service is already
 * serving, so those services must be started first.
 */
#include "tests/fakebox/tr064/SsdpResponder.h"

#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/tr064/TR064Fixture.h"
#include "tests/fakebox/tr064/TR064Service.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// The search target of a well-formed M-SEARCH, else nothing.
std::optional<QByteArray> searchTargetOf(const QByteArray &datagram)
{
    if (!datagram.endsWith("\r\n\r\n"))
        return std::nullopt;
    // Without the final four bytes the last header line has no line end, so splitting yields no
    // empty line that would fail the colon check.
    QByteArray head = datagram.left(datagram.size() - 4);
    if (head.count("\r\n") != head.count('\n') || head.contains('\0'))  // lines end in CR LF, and only there
        return std::nullopt;
    // split() returns at least one element, so first() is valid even when nothing but the line
    // ends was sent.
    const QList<QByteArray> lines = head.replace("\r\n", "\n").split('\n');
    if (lines.first() != "M-SEARCH * HTTP/1.1")
        return std::nullopt;
    QByteArray host;
    QByteArray man;
    QByteArray mx;
    QByteArray target;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, spoils the whole search.
        if (colon <= 0)
            return std::nullopt;
        // Names match in any case and order, unknown ones are passed over, and of repeated headers
        // the last one counts.
        const QByteArray name = line.left(colon).trimmed().toUpper();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "HOST")
            host = value;
        else if (name == "MAN")
            man = value;
        else if (name == "MX")
            mx = value;
        else if (name == "ST")
            target = value;
    }
    bool mxIsNumber = false;
    // Only whether MX is a number matters; an absent MX is empty, fails the conversion and is
    // refused. The answer is not delayed by its value.
    mx.toInt(&mxIsNumber);
    // The quotes are part of the MAN value and have to be sent.
    if (host.isEmpty() || man != "\"ssdp:discover\"" || !mxIsNumber || target.isEmpty())
        return std::nullopt;
    return target;
}

} // namespace

SsdpResponder::SsdpResponder() : m_thread(QStringLiteral("fakebox SSDP")) {}

VoidResult SsdpResponder::start(FakeBoxNetwork &network)
{
    m_address = network.networkAddress();
    m_port = network.ports().port(NetworkTargets::Port::Ssdp);
    for (const auto &box : network.boxes()) {
        const TR064Service *service = box->service<TR064Service>();
        if (!service || !service->isServing())
            continue;
        const Result<std::optional<TR064Fixture>> fixture = TR064Fixture::load(box->fixture());
        if (!fixture.ok())
            return fixture.error();
        const QString server = box->fixture().string(QStringLiteral("name"), QStringLiteral("FRITZ!Box"));
        m_answers.append("HTTP/1.1 200 OK\r\n"
                         "LOCATION: " + service->location().toLatin1() + "\r\n"
                         "SERVER: " + server.toUtf8() + " UPnP/1.0 AVM FRITZ!Box\r\n"
                         "CACHE-CONTROL: max-age=1800\r\n"
                         "EXT:\r\n"
                         "ST: " + deviceType + "\r\n"
                         "USN: uuid:" + (*fixture)->uuid.toLatin1() + "::" + deviceType + "\r\n"
                         "\r\n");
        // Each text is taken as a copy because replace() changes it in place while the fixture is
        // const. Apart from the two placeholders it goes out as written, line ends included.
        for (QByteArray extra : (*fixture)->ssdpExtraAnswers) {
            extra.replace("{host}", box->address().toString().toLatin1());
            extra.replace("{port}", QByteArray::number(box->port(NetworkTargets::Port::TR064)));
            m_answers.append(extra);
        }
    }
    return m_thread.start([this](QObject *context) -> VoidResult {
        // The socket is created inside the thread function so that it belongs to that thread, with
        // the context object as its parent.
        auto *socket = new QUdpSocket(context);
        if (!socket->bind(m_address, m_port))
            return QVXError(QStringLiteral("FakeBox"), 31,
                            QStringLiteral("SSDP cannot bind %1:%2").arg(m_address.toString()).arg(m_port));
        QObject::connect(socket, &QUdpSocket::readyRead, socket, [this, socket] { answer(*socket); });
        return {};
    });
}

void SsdpResponder::stop()
{
    m_thread.stop();
}

QString SsdpResponder::describe() const
{
    return QStringLiteral("SSDP responder on udp://%1:%2 for %3 answer(s)")
        .arg(m_address.toString())
        .arg(m_port)
        .arg(m_answers.size());
}

int SsdpResponder::searchesReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_searches;
}

int SsdpResponder::malformedReceived() const
{
    QMutexLocker lock(&m_mutex);
    return m_malformed;
}

void SsdpResponder::setSilent(bool silent)
{
    QMutexLocker lock(&m_mutex);
    m_silent = silent;
}

void SsdpResponder::answer(QUdpSocket &socket)
{
    // All waiting datagrams are read in one go, since readyRead is not emitted again for those
    // that were left unread.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const std::optional<QByteArray> target = searchTargetOf(datagram.data());
        bool silent = false;
        {
            // The lock covers the count and the copy of the flag but not the sending, so tests are
            // not held up by network calls.
            QMutexLocker lock(&m_mutex);
            // Counting comes before the decision to answer, so a silent responder still counts. A
            // valid search for "upnp:rootdevice" also raises m_searches, though it gets no answer.
            ++(target ? m_searches : m_malformed);
            silent = m_silent;
        }
        if (silent || !target || (*target != deviceType && *target != "ssdp:all"))
            continue;
        // Each search gets the complete list: two boxes with one extra answer each make four
        // datagrams, sent to the address and port the search came from.
        for (const QByteArray &answer : std::as_const(m_answers))
            socket.writeDatagram(answer, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}
