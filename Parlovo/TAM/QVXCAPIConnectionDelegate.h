#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a CAPI connection tells the object that drives it. Every callback comes
// on the thread that runs the connection's message pump and does nothing
// unless overridden. A callback may send requests on the connection.
class QVXCAPIConnectionDelegate
{
public:
    virtual ~QVXCAPIConnectionDelegate() = default;

    // After every state change of a logical connection (one of the state strings).
    virtual void connectionChangedState(int connectionID, const QString &state);
    // A call is offered (CONNECT_IND); the box has been told it rings. Return true
    // when the delegate answers it with answerCall, now or later; otherwise the
    // connection leaves it to other applications at once.
    virtual bool connectionIncomingCall(int connectionID, const QString &callingNumber);
    // Data received on the B channel (never empty).
    virtual void connectionDataAvailable(int connectionID, const QByteArray &data);
    // An information element of an INFO_IND, without its length; empty when the box sent none.
    virtual void connectionInfoAvailable(int connectionID, quint16 infoNumber, const QByteArray &element);
    // The box confirmed a DATA_B3_REQ; `info` is its CAPI Info value.
    virtual void connectionDataHandleConfirmed(int connectionID, quint16 dataHandle, quint16 info);
};
