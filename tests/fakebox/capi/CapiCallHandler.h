#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One call (logical connection) as the simulated box sees it.
struct CapiCallRecord
{
    int id = 0;
    quint16 applId = 0;
    quint32 controller = 0;
    quint32 plci = 0;
    quint32 ncci = 0;           // 0 while no B3 connection is up
    bool outgoing = true;
    quint16 cipValue = 0;
    QByteArray calledNumber;    // digits only
    QByteArray callingNumber;   // digits only
    quint16 b1Protocol = 0, b2Protocol = 0, b3Protocol = 0;
    QByteArray userUserData;    // of CONNECT_REQ's additional information
    QByteArray sendingComplete; // likewise
    QList<QByteArray> infoUserUserData;  // of every INFO_REQ, in order
    QString state;              // "dialling", "offered", "active", "b3 pending", "b3 active",
                                // "b3 disconnecting", "disconnecting", "ended"
    quint16 disconnectReason = 0;
    QByteArray audioFromClient; // every sample the client sent
    QByteArray audioToClient;   // every sample the box sent
    QStringList events;         // what the call's handler noted, in order
};

// The far end of a call, for handlers.
class CapiCall
{
public:
    virtual ~CapiCall() = default;
    virtual const CapiCallRecord &record() const = 0;
    // INFO_IND with this info number and element, if the application's LISTEN
    // info mask asks for that kind of information.
    virtual void sendInfo(quint16 infoNumber, const QByteArray &element) = 0;
    // The far end hangs up; `reason` goes into DISCONNECT_IND (0x3490 normal clearing).
    virtual void hangUp(quint16 reason = 0x3490) = 0;
    // The whole box stops reading and answering, as a box that hangs.
    virtual void goSilent() = 0;
    // Adds to the record's events, for tests to wait on.
    virtual void note(const QString &event) = 0;
    // The client broke the protocol of the far end (see CapiPeer::protocolErrors).
    virtual void protocolError(const QString &what) = 0;
};

// What the far end of a connected call does. Audio is A-law, one byte a
// sample, and is paced by samples, never by the clock: the box sends its next
// block once the client has sent enough samples to be that far along (plus a
// lead of a few blocks), so a fax receiver here hears and answers exactly what
// the client's modem produced, however fast or slow the test machine is.
// Every method runs on the box's service thread.
class CapiCallHandler
{
public:
    virtual ~CapiCallHandler() = default;

    virtual void b3Connected(CapiCall &) {}
    // Samples the client sent, in order.
    virtual void audioFromClient(CapiCall &, QByteArrayView) {}
    // The next `count` samples for the client; A-law silence by default.
    virtual QByteArray audioToClient(CapiCall &, int count);
    // An INFO_REQ on the call, with its called party number digits and user-user data.
    virtual void infoRequested(CapiCall &, const QByteArray &, const QByteArray &) {}
};

// Chooses the handler for each call the box connects.
using CapiCallHandlerFactory = std::function<std::unique_ptr<CapiCallHandler>(const CapiCallRecord &)>;
