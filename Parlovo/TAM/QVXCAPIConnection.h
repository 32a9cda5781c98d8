#pragma once

#include "Parlovo/TAM/QVXCAPIConnectionDelegate.h"

#include <capi20.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// Keys of a connection record.
inline const QString QVXCAPIConnectionIDKey = QStringLiteral("connectionID");      // 0..65534
inline const QString QVXCAPIConnectionStateKey = QStringLiteral("state");          // a state string below
inline const QString QVXCAPIConnectionInitiatorKey = QStringLiteral("initiator");  // this side began the current phase
inline const QString QVXCAPIConnectionCalledPartyKey = QStringLiteral("calledParty");    // structure plus a zero byte
inline const QString QVXCAPIConnectionCallingPartyKey = QStringLiteral("callingParty");  // structure plus a zero byte
inline const QString QVXCAPIConnectionPLCIKey = QStringLiteral("PLCI");
inline const QString QVXCAPIConnectionControllerKey = QStringLiteral("controller");
inline const QString QVXCAPIConnectionNCCIKey = QStringLiteral("NCCI");

// The states of a logical connection: the D channel first, then the B channel.
inline const QString QVXCAPIConnectionDisconnectedStateString = QStringLiteral("Disconnected");
inline const QString QVXCAPIConnectionDConnectPendingStateString = QStringLiteral("DConnectPending");
inline const QString QVXCAPIConnectionDConnectedStateString = QStringLiteral("DConnected");
inline const QString QVXCAPIConnectionBConnectPendingStateString = QStringLiteral("BConnectPending");
inline const QString QVXCAPIConnectionConnectedStateString = QStringLiteral("Connected");
inline const QString QVXCAPIConnectionBDisconnectPendingStateString = QStringLiteral("BDisconnectPending");
inline const QString QVXCAPIConnectionDDisconnectPendingStateString = QStringLiteral("DDisconnectPending");

// One CAPI 2.0 application on the box's remote CAPI port (one logical
// connection, seven data blocks of 128 bytes) and the table of its logical
// connections. Requests are built with libcapi20's constructors; every
// indication is answered with its response, built from our own values. Its
// diagnostics go to the log under "QVXCAPIConnection".
//
// Not thread-safe: one thread creates it, sends its requests and runs its
// pump, and every delegate callback comes on that thread.
class QVXCAPIConnection
{
public:
    // Registers the application. A non-empty address becomes the host of
    // remote CAPI connections; an empty one keeps the configured host.
    // nullptr, logged, when no application could be registered.
    static std::unique_ptr<QVXCAPIConnection> connectionWithServerAddress(const QString &address = {});
    ~QVXCAPIConnection();
    QVXCAPIConnection(const QVXCAPIConnection &) = delete;
    QVXCAPIConnection &operator=(const QVXCAPIConnection &) = delete;

    unsigned applicationID() const { return m_applId; }
    // The identifier the next new connection gets.
    quint32 lastConnectionID() const { return m_lastConnectionID; }
    void setLastConnectionID(quint32 connectionID);

    QVXCAPIConnectionDelegate *delegate() const { return m_delegate; }
    void setDelegate(QVXCAPIConnectionDelegate *delegate);

    // The table, as records keyed by the keys above.
    QList<QVariantMap> connections() const;
    int countOfConnections() const { return static_cast<int>(m_connections.size()); }
    QVariantMap objectInConnectionsAtIndex(int index) const;

    // Requests. Each gives the CAPI result of sending, 0 for success.
    // LISTEN_REQ; controller -1 listens on every controller, stopping at the first failure.
    unsigned listen(quint32 cipMask, quint32 infoMask, int controller);
    // CONNECT_REQ on `controller` (-1: the first free one). The service is a CIP
    // mask; its lowest bit set gives the CIP value. `connectionID` gets the new
    // connection's identifier, or -1 when the request could not be sent.
    unsigned connect(const QString &calledNumber, const QString &callingNumber, quint32 serviceMask, quint16 b1Protocol,
                     quint16 b2Protocol, quint16 b3Protocol, int controller, int *connectionID);
    // The same CONNECT_REQ built into `message` without sending it, so the
    // caller can add parameters (kept alive until it is sent); connectPrepared
    // sends it. The new connection's identifier, -1 when the numbers are too long.
    int prepareConnect(const QString &calledNumber, const QString &callingNumber, quint32 serviceMask,
                       quint16 b1Protocol, quint16 b2Protocol, quint16 b3Protocol, int controller, _cmsg &message);
    unsigned connectPrepared(int connectionID, _cmsg &message);
    // CONNECT_RESP to the call the connection was offered.
    unsigned answerCall(int connectionID, quint16 reject, quint16 b1Protocol, quint16 b2Protocol, quint16 b3Protocol,
                        const QByteArray &b3Configuration = {});
    // Clears the B channel or the call, by state; in other states nothing is sent and the result is 0.
    unsigned disconnect(int connectionID);
    // DATA_B3_REQ; only in "Connected" and with no more than 128 bytes.
    unsigned sendData(int connectionID, const QByteArray &data, quint16 dataHandle);
    // INFO_REQ carrying `userUserData` as its user-user data.
    unsigned sendInfo(int connectionID, const QByteArray &userUserData);
    // INFO_REQ with `calledNumber` as the called party number (stored as the
    // connection's called party), built into `message` without sending it;
    // false when there is no such connection or the number is too long.
    bool prepareInfo(int connectionID, const QString &calledNumber, _cmsg &message);
    unsigned sendInfoPrepared(int connectionID, _cmsg &message);

    // The message pump: waits at most `longestWait` (never more than 1 s) for
    // a message, then handles up to six. 0 when messages were handled, 0x1104
    // when none came, another CAPI value when the application can no longer
    // receive (the box went away).
    unsigned handleCAPIMsg(std::chrono::milliseconds longestWait = std::chrono::seconds(1));

    // Queries.
    int numController() const;                           // from the general profile; -1 when it fails
    int numOfSupportedBChannels(int controller) const;    // from the controller's profile; -1 when it fails
    int numberOfConnections(int controller) const;        // connections on that controller
    int freeController() const;                           // the first with more B channels than connections, else -1
    QVariantMap connectionForConnectionID(int connectionID) const;  // empty when there is none
    QVariantMap connectionForPLCI(quint32 plci) const;
    QVariantMap connectionForNCCI(quint32 ncci) const;
    static int connectionIDForConnection(const QVariantMap &connection);  // -1 when absent
    static qint64 PLCIForConnection(const QVariantMap &connection);       // -1 when absent
    static qint64 NCCIForConnection(const QVariantMap &connection);       // -1 when absent
    static bool initiatorForConnection(const QVariantMap &connection);
    // The calling number as text: the calling-party structure from its fourth byte up to its zero byte.
    static QString callingPartyNumberForConnection(const QVariantMap &connection);

private:
    struct Connection;

    explicit QVXCAPIConnection(unsigned applId);

    Connection *newConnection();
    void removeConnection(int connectionID);
    Connection *byID(int connectionID) const;
    Connection *byPLCI(quint32 plci) const;
    Connection *byNCCI(quint32 ncci) const;
    QVariantMap record(const Connection *connection) const;
    void changeState(int connectionID, const QString &state);

    unsigned put(_cmsg &message);
    unsigned answer(const _cmsg &indication);
    unsigned sendDisconnectB3(Connection &connection);
    unsigned sendDisconnectRequest(Connection &connection);
    // The connection a confirmation is for, logged when there is none.
    Connection *confirmedConnection(const _cmsg &message) const;
    void handleConfirmation(const _cmsg &message);
    void handleFailedConfirmation(const _cmsg &message);
    void handleIndication(const _cmsg &message);
    void connectIndication(const _cmsg &message);
    void infoIndication(const _cmsg &message);
    QByteArray receivedStructure(const _cmsg &message, const unsigned char *structure, const char *name) const;

    const unsigned m_applId;
    quint32 m_lastConnectionID = 0;
    QVXCAPIConnectionDelegate *m_delegate = nullptr;
    // Stable addresses: a prepared message points at a connection's party numbers.
    std::vector<std::unique_ptr<Connection>> m_connections;
    _cmsg m_message {};  // every message received is decoded into it
};
