#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QVariantList>

#include <atomic>

class QVXFritzBoxTypeAnalysis;

inline const QString QVXFritzBoxCapiProbeErrorDomain = QStringLiteral("QVXFritzBoxCapiProbeErrorDomain");

enum QVXFritzBoxCapiProbeErrorCode {
    // The probe's local port is taken (another probe runs): nothing was probed,
    // so nothing is known about remote CAPI.
    QVXFritzBoxCapiProbeErrorImpossible = 1,
};

// The probe for boxes that offer remote CAPI: a small UDP datagram to the CAPI
// probe port, which such a box answers.
//
// With a host that resolves, the request goes to it alone and only its
// addresses' answers count. Otherwise it goes to every broadcast destination,
// the box's standard host name (when it resolves) and its factory address, and
// every box that answers counts. The local port is NetworkTargets'
// CapiProbeLocal, held exclusively for the probe (no address sharing).
//
// Answers are collected on the calling thread's events until 1.5 s pass
// without a new one, for 10 s at most; then each answering box is looked up
// (reverse name) and type-analysed, in the order of its first answer. One
// record per box: QVXFritzBoxHostAddressKey (dotted text), QVXFritzBoxIPPortKey
// (the answer's source port), QVXFritzBoxTypeKey (the model name, "FRITZ!Box"
// when none was found) and QVXFritzBoxHostNameKey (absent when the lookup gives
// nothing or "localhost").
//
// Blocks the calling thread for the whole collection and the analyses; the
// collection runs a local event loop there, so the process needs a
// QCoreApplication. With `stop`, setting it ends the collection within 50 ms
// and leaves out the analyses not begun: what was collected is answered, its
// types the default. One probe at a time per process: a second one finds the
// local port taken.
namespace QVXFritzBoxCapiProbe {

inline const QString defaultBoxType = QStringLiteral("FRITZ!Box");

// The records of the boxes that answered (possibly none), or
// QVXFritzBoxCapiProbeErrorImpossible when the local port cannot be had.
Result<QVariantList> detectBoxCAPIWithHostName(const QString &host, QVXFritzBoxTypeAnalysis &typeAnalysis,
                                               const std::atomic<bool> *stop = nullptr);
// The same without a host: every box on the network.
Result<QVariantList> detectBoxCAPI(QVXFritzBoxTypeAnalysis &typeAnalysis);

} // namespace QVXFritzBoxCapiProbe
