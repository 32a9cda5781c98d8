/*
 * Ignoring every event is the default, and declining is the default for an offered call, so a
 * delegate that overrides nothing holds no call.
 */
#include "Parlovo/TAM/QVXCAPIConnectionDelegate.h"

void QVXCAPIConnectionDelegate::connectionChangedState(int, const QString &) {}

bool QVXCAPIConnectionDelegate::connectionIncomingCall(int, const QString &)
{
    return false;
}

void QVXCAPIConnectionDelegate::connectionDataAvailable(int, const QByteArray &) {}

void QVXCAPIConnectionDelegate::connectionInfoAvailable(int, quint16, const QByteArray &) {}

void QVXCAPIConnectionDelegate::connectionDataHandleConfirmed(int, quint16, quint16) {}
