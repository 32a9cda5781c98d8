#pragma once

#include <QByteArray>

class FaxLog;

// How a fax call ended, told to CUPS (status lines) and the fax log, and the
// call's final status. `status` is the call's status when DISCONNECT_IND came
// (after the modem, if any, was finished); `reason` the indication's reason.
// A call still dialling when it was cleared gets its status from the reason.
// `ownDisconnect`: we asked the box to clear the call, so a reason of 0 is the
// box doing as asked, not a CAPI failure.
int reportDisconnect(int status, quint16 reason, const QByteArray &destination, bool ownDisconnect, FaxLog &log);
