#pragma once

#include <QVariantList>

class QVXFritzBox;
class TR064;

// The analysis of a box that answers TR-064: device information and firmware,
// language, storage, answering machines, phone books and lines through TR-064;
// the fixed-network line and the telephone ports through the web interface's
// value queries. Runs on the analysis thread under the box lock.
namespace QVXFritzBoxTR064Analysis {

// True when the firmware was read (or boxInfo was loaded instead). A run that
// fails keeps what it has set so far; the box is marked ready only at the end.
bool analyze(QVXFritzBox &box);

// The box's lines: the analogue line from the web interface, the ISDN and SIP
// numbers from TR-064 (or from the web interface when TR-064 lists none), with
// "Default line" and "MSN suppressed" in front. Also sets usePSTN and usePOTS.
QVariantList queryMSNs(QVXFritzBox &box, const TR064 &client);

} // namespace QVXFritzBoxTR064Analysis
