#pragma once

#include <QString>

// Keys of a connection record: one per call, as reported by the call monitor.
inline const QString QVXFritzMonitorConnectionIDKey = QStringLiteral("connectionID");
inline const QString QVXFritzMonitorConnectionTypeKey = QStringLiteral("connectionType");
inline const QString QVXFritzMonitorEventDateKey = QStringLiteral("eventDate");
inline const QString QVXFritzMonitorRemoteNumberKey = QStringLiteral("remoteNumber");
inline const QString QVXFritzMonitorLocalNumberKey = QStringLiteral("localNumber");
inline const QString QVXFritzMonitorConnectionDeviceKey = QStringLiteral("connectionDevice");
inline const QString QVXFritzMonitorConnectionChannelKey = QStringLiteral("connectionChannel");
inline const QString QVXFritzMonitorConnectionDurationKey = QStringLiteral("duration");
inline const QString QVXFritzMonitorHostAddressesKey = QStringLiteral("hostAddresses");
inline const QString QVXFritzMonitorDidLookupKey = QStringLiteral("didLookup");
inline const QString QVXFritzMonitorRemoteInfoKey = QStringLiteral("remoteInfo");
inline const QString QVXFritzMonitorAdditionalRemoteInfoKey = QStringLiteral("additionalRemoteInfo");
inline const QString QVXFritzMonitorRemoteLabelKey = QStringLiteral("remoteLabel");
inline const QString QVXFritzMonitorLocalLabelKey = QStringLiteral("localLabel");
inline const QString QVXFritzMonitorHeaderLabelKey = QStringLiteral("headerLabel");
inline const QString QVXFritzMonitorIsDuplicateMessageKey = QStringLiteral("duplicateMessage");

// Connection types. Readers test the bits, never the values:
// bit 0 set = outgoing; (type & 6) is the phase: 0 ringing or dialling, 2 connected,
// 4 ended; bit 3 = the call has been connected.
enum QVXFritzMonitorConnectionType : int {
    QVXFritzMonitorConnectionRingType = 0,
    QVXFritzMonitorConnectionDialType = 1,
    QVXFritzMonitorConnectionIncomingFailedType = 4,
    QVXFritzMonitorConnectionOutgoingFailedType = 5,
    QVXFritzMonitorConnectionIncomingConnectedType = 10,
    QVXFritzMonitorConnectionOutgoingConnectedType = 11,
    QVXFritzMonitorConnectionIncomingDisconnectedType = 12,
    QVXFritzMonitorConnectionOutgoingDisconnectedType = 13,
};

inline constexpr int QVXFritzMonitorOutgoingBit = 1;
inline constexpr int QVXFritzMonitorPhaseMask = 6;
inline constexpr int QVXFritzMonitorPhaseConnected = 2;
inline constexpr int QVXFritzMonitorPhaseEnded = 4;
inline constexpr int QVXFritzMonitorWasConnectedBit = 8;

inline bool isOutgoingConnection(int type) { return type & QVXFritzMonitorOutgoingBit; }
inline bool isEndedConnection(int type) { return (type & QVXFritzMonitorPhaseMask) == QVXFritzMonitorPhaseEnded; }

// Posted for every report: locally with the monitor as sender and, for other
// programs, as a distributed notification without sender.
inline const QString QVXFritzMonitorConnectionStateChangedNotification
    = QStringLiteral("QVXFritzMonitorConnectionStateChanged");

// The monitor's own errors: code 1, the call monitor cannot reach the box.
inline const QString QVXFritzMonitorErrorDomain = QStringLiteral("de.talvoren.QVXFritzMonitor");
inline constexpr int QVXFritzMonitorConnectionFailedError = 1;

// Keys of the user info of an error offered to the user with ways out.
inline const QString QVXErrorLocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString QVXErrorLocalizedRecoveryOptionsKey = QStringLiteral("NSLocalizedRecoveryOptions");
// A QVXError (QVariant::fromValue).
inline const QString QVXErrorUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

// Indexes of the recovery options of a monitor error.
enum QVXFritzMonitorRecoveryOption : int {
    QVXFritzMonitorRecoveryRestartMonitor = 0,
    QVXFritzMonitorRecoverySwitchOffMonitor = 1,
    QVXFritzMonitorRecoveryIgnore = 2,
};

// Settings the monitor writes when the user switches it off after a failure.
inline const QString QVXCallMonitorErrored = QStringLiteral("QVXCallMonitorErrored");
inline const QString QVXEnableCallMonitor = QStringLiteral("QVXEnableCallMonitor");

// What monitorStatus() answers (the stream states as the box detection reads them).
enum QVXFritzMonitorStatus : int {
    QVXFritzMonitorStatusNotOpen = 0,
    QVXFritzMonitorStatusOpening = 1,
    QVXFritzMonitorStatusOpen = 2,
    QVXFritzMonitorStatusReading = 3,
    QVXFritzMonitorStatusWriting = 4,
    QVXFritzMonitorStatusAtEnd = 5,
    QVXFritzMonitorStatusClosed = 6,
    QVXFritzMonitorStatusError = 7,
};

inline const QString QVXFritzMonitorLogTag = QStringLiteral("FritzMonitor");
