/*
 * Sends a UDP request, gathers the answers on a local event loop and then builds one record for
 * each answering address. The socket, the loop and the collection live in an inner block, so the
 * local port is free again before the slow lookups and analyses begin. The collection decides when
 * gathering is over and quits the loop through its callback, while a timer watches the stop flag.
 * Requests that cannot be sent are logged and passed over; only a port that cannot be bound fails
 * the probe.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbeCollection.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"

#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace {

const QString tag = QStringLiteral("FritzBox");

// Sends the request unless NetworkTargets refuses the destination; false when it did not go out.
bool sendProbe(QUdpSocket &socket, const QHostAddress &destination, const QString &what)
{
    // Checked before anything is written; a refusal and a socket error end in the same log line
    // and a false result.
    const VoidResult allowed = NetworkTargets::checkDestination(destination);
    QString failure;
    if (!allowed.ok())
        failure = allowed.error().localizedDescription();
    else if (socket.writeDatagram(QVXFritzBoxCapiProbeCollection::request(), destination,
                                  NetworkTargets::port(NetworkTargets::Port::CapiProbe)) < 0)
        failure = socket.errorString();
    if (failure.isEmpty())
        return true;
    Log::info(tag, QStringLiteral("detectBoxCAPI: %1 %2: sending failed: %3").arg(what, destination.toString(), failure));
    return false;
}

// The probe's socket is bound for IPv4, so other addresses are of no use to it. An IPv4-mapped
// IPv6 address passes and is stored in its IPv4 form; the order is kept, since callers send to the
// first.
QList<QHostAddress> ipv4Only(const QList<QHostAddress> &addresses)
{
    QList<QHostAddress> found;
    for (const QHostAddress &address : addresses) {
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        if (isIPv4)
            found.append(QHostAddress(ipv4));
    }
    return found;
}

// Where the request goes without a host: every broadcast destination, the
// standard host name and the factory address.
void sendToEveryBox(QUdpSocket &socket)
{
    for (const QHostAddress &broadcast : NetworkTargets::probeBroadcastDestinations())
        sendProbe(socket, broadcast, QStringLiteral("broadcast"));
    const QString standardName = NetworkTargets::standardBoxHostName();
    const Result<QList<QHostAddress>> named = NetworkTargets::resolve(standardName);
    const QList<QHostAddress> namedIPv4 = named.ok() ? ipv4Only(*named) : QList<QHostAddress>();
    // A name that does not resolve is no failure, as the broadcasts and the factory address are
    // tried regardless.
    if (namedIPv4.isEmpty())
        Log::info(tag, QStringLiteral("default address %1 could not be resolved").arg(standardName));
    else
        sendProbe(socket, namedIPv4.first(), QStringLiteral("default name %1").arg(standardName));
    // Sent even when the name led to the same box. Its second answer has the same sender, so it
    // adds no second record.
    sendProbe(socket, NetworkTargets::factoryAddress(), QStringLiteral("default address"));
}

QVariantMap recordFor(const QVXFritzBoxCapiProbeCollection::Answer &answer, QVXFritzBoxTypeAnalysis *typeAnalysis)
{
    QVariantMap record;
    const QString address = answer.address.toString();
    record.insert(QVXFritzBoxHostAddressKey, address);
    record.insert(QVXFritzBoxIPPortKey, int(answer.port));
    const Result<QString> name = NetworkTargets::reverseLookup(answer.address);
    if (name.ok() && !name->isEmpty() && name->compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        record.insert(QVXFritzBoxHostNameKey, *name);
    QString host = address;
    int port = 0;
    // A null typeAnalysis skips the analysis, and the record then carries the default type.
    const std::optional<QString> type = typeAnalysis ? typeAnalysis->boxTypeStringForHostName(host, port) : std::nullopt;
    record.insert(QVXFritzBoxTypeKey, type.value_or(QVXFritzBoxCapiProbe::defaultBoxType));
    return record;
}

} // namespace

namespace QVXFritzBoxCapiProbe {

Result<QVariantList> detectBoxCAPIWithHostName(const QString &host, QVXFritzBoxTypeAnalysis &typeAnalysis,
                                               const std::atomic<bool> *stop)
{
    Log::info(tag, QStringLiteral("detecting CAPI boxes with address %1").arg(host.isEmpty() ? QStringLiteral("(none)") : host));
    QList<QVXFritzBoxCapiProbeCollection::Answer> answers;
    {
        // First, so that a thread without Qt events gets its event dispatcher.
        QEventLoop loop;
        QUdpSocket socket;
        // Not shared: a second probe must not take the port and steal the answers.
        if (!socket.bind(QHostAddress::AnyIPv4, NetworkTargets::port(NetworkTargets::Port::CapiProbeLocal),
                         QAbstractSocket::DontShareAddress)) {
            Log::error(tag, QStringLiteral("listen failed with error %1 -> CAPI probe impossible (%2)")
                                .arg(int(socket.error()))
                                .arg(socket.errorString()));
            return QVXError(QVXFritzBoxCapiProbeErrorDomain, QVXFritzBoxCapiProbeErrorImpossible,
                            QStringLiteral("The CAPI probe's port %1 is in use: the probe is impossible.")
                                .arg(NetworkTargets::port(NetworkTargets::Port::CapiProbeLocal)));
        }

        // Stays empty both without a host and when the host has no IPv4 address. Either way the
        // request goes to every box, and the collection then accepts answers from any sender.
        QList<QHostAddress> acceptedSenders;
        if (!host.isEmpty()) {
            const Result<QList<QHostAddress>> resolved = NetworkTargets::resolve(host);
            acceptedSenders = resolved.ok() ? ipv4Only(*resolved) : QList<QHostAddress>();
            if (acceptedSenders.isEmpty())
                Log::error(tag, QStringLiteral("Could not resolve address: %1").arg(host));
            else
                sendProbe(socket, acceptedSenders.first(), QStringLiteral("host %1").arg(host));
        }
        if (acceptedSenders.isEmpty())
            sendToEveryBox(socket);

        // The quit is queued, because a direct one made before exec() would be lost; a queued one
        // is delivered once the loop runs.
        QVXFritzBoxCapiProbeCollection collection(acceptedSenders, [&loop] {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&socket, &collection] {
            // All waiting datagrams are drained, since readyRead is not emitted again while one is
            // left unread.
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram();
                collection.take(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
            }
        });
        QTimer stopWatch;
        // Setting an atomic raises no event, so the flag has to be polled to wake the loop.
        if (stop) {
            QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&loop, stop] {
                if (*stop)
                    loop.quit();
            });
            stopWatch.start(50);
        }
        // Started after the sending, so resolving names does not use up the quiet time. Answers
        // that came earlier wait in the socket until the loop runs.
        collection.start();
        // The loop is not entered when there is nothing left to wait for, such as a stop set while
        // names were resolved.
        if (!collection.isFinished() && !(stop && *stop))
            loop.exec();
        // Copied out here, because the collection ends with this block.
        answers = collection.answers();
    }

    // After the collection, so a slow analysis neither cuts it short nor keeps it open.
    QVariantList boxes;
    QStringList found;
    for (const QVXFritzBoxCapiProbeCollection::Answer &answer : std::as_const(answers)) {
        // The flag is read anew for each answer: set after the second of five boxes, it leaves two
        // analysed types and three defaults. The reverse lookup still runs for the rest.
        const QVariantMap record = recordFor(answer, stop && *stop ? nullptr : &typeAnalysis);
        found.append(QStringLiteral("%1 (%2)").arg(record.value(QVXFritzBoxHostAddressKey).toString(),
                                                  record.value(QVXFritzBoxTypeKey).toString()));
        boxes.append(record);
    }
    Log::info(tag, QStringLiteral("CAPI support found in boxes: %1").arg(found.join(QStringLiteral(", "))));
    return boxes;
}

Result<QVariantList> detectBoxCAPI(QVXFritzBoxTypeAnalysis &typeAnalysis)
{
    return detectBoxCAPIWithHostName(QString(), typeAnalysis);
}

} // namespace QVXFritzBoxCapiProbe
