#pragma once

#include <QString>

// The names the box model shares with its callers: record keys, port names,
// notifications, request and login types.

// Port record: one telephone port or device of the box.
inline const QString QVXFritzBoxDialFonPortKey = QStringLiteral("FONPORT");          // what click-to-dial wants
inline const QString QVXFritzBoxDeviceKey = QStringLiteral("DEVICE");                // what the call monitor reports
inline const QString QVXFritzBoxFonPortNameKey = QStringLiteral("FONPORTNAME");
inline const QString QVXFritzBoxFonPortCallsListNameKey = QStringLiteral("FONPORTCALLSLISTNAME");

// Line record: one own number ("MSN").
inline const QString QVXFritzBoxFonMSNValueKey = QStringLiteral("MSNVALUE");
inline const QString QVXFritzBoxFonMSNNameKey = QStringLiteral("MSNNAME");
inline const QString QVXFritzBoxFonMSNIDKey = QStringLiteral("MSNID");
inline const QString QVXFritzBoxFonMSNTypeKey = QStringLiteral("MSNTYPE");
inline const QString QVXFritzBoxFonMSNDialPrefixKey = QStringLiteral("MSNPREFIX");
inline const QString QVXFritzBoxFonMSNTypePOTS = QStringLiteral("POTS");
inline const QString QVXFritzBoxFonMSNTypeISDN = QStringLiteral("ISDN");
inline const QString QVXFritzBoxFonMSNTypeSIP = QStringLiteral("SIP");
inline const QString QVXFritzBoxFonMSNTypeDefault = QStringLiteral("Default");
inline const QString QVXFritzBoxFonMSNTypeIncognito = QStringLiteral("Incognito");

// Answering-machine record.
inline const QString QVXFritzBoxTAMNameKey = QStringLiteral("TAMNAME");
inline const QString QVXFritzBoxTAMIDKey = QStringLiteral("TAMID");
inline const QString QVXFritzBoxTAMActiveKey = QStringLiteral("TAMACTIVE");
inline const QString QVXFritzBoxTAMIDValueKey = QStringLiteral("TAMIDValue");
inline const QString QVXFritzBoxTAMOnStickKey = QStringLiteral("TAMOnStick");

// A box that answered the remote-CAPI probe.
inline const QString QVXFritzBoxHostAddressKey = QStringLiteral("HOST_ADDRESS");
inline const QString QVXFritzBoxHostNameKey = QStringLiteral("HOST_NAME");
inline const QString QVXFritzBoxTypeKey = QStringLiteral("BOX_TYPE");
inline const QString QVXFritzBoxIPPortKey = QStringLiteral("PORT");

// Port names; the last three are also the localization keys of the "all devices" ports.
inline const QString QVXFritzBoxPortFon1 = QStringLiteral("Fon 1");
inline const QString QVXFritzBoxPortFon2 = QStringLiteral("Fon 2");
inline const QString QVXFritzBoxPortFon3 = QStringLiteral("Fon 3");
inline const QString QVXFritzBoxPortFonAll = QStringLiteral("Fon All");
inline const QString QVXFritzBoxPortISDN1 = QStringLiteral("ISDN 1");
inline const QString QVXFritzBoxPortISDN2 = QStringLiteral("ISDN 2");
inline const QString QVXFritzBoxPortISDN3 = QStringLiteral("ISDN 3");
inline const QString QVXFritzBoxPortISDN4 = QStringLiteral("ISDN 4");
inline const QString QVXFritzBoxPortISDN5 = QStringLiteral("ISDN 5");
inline const QString QVXFritzBoxPortISDN6 = QStringLiteral("ISDN 6");
inline const QString QVXFritzBoxPortISDN7 = QStringLiteral("ISDN 7");
inline const QString QVXFritzBoxPortISDN8 = QStringLiteral("ISDN 8");
inline const QString QVXFritzBoxPortISDNAll = QStringLiteral("ISDN All");
inline const QString QVXFritzBoxPortDECTAll = QStringLiteral("DECT All");
inline const QString QVXFritzBoxPortISDNDECTAll = QStringLiteral("ISDN DECT All");

// Notifications. The firmware notification goes to the local default center
// with the box as sender; the other two go to the other programs of the session.
inline const QString QVXFritzBoxFirmwareFoundNotification = QStringLiteral("QVXFritzBoxFirmwareFound");
inline const QString QVXFritzBoxMSNFoundNotification = QStringLiteral("QVXFritzBoxMSNFound");
inline const QString QVXFritzBoxPortsFoundNotification = QStringLiteral("QVXFritzBoxPortsFound");
inline const QString QVXFritzBoxHTTPHostNameKey = QStringLiteral("boxHTTPHostName");
inline const QString QVXFritzBoxTypeStringKey = QStringLiteral("boxTypeString");
inline const QString QVXFritzBoxBoxTypeKey = QStringLiteral("boxType");
inline const QString QVXFritzBoxMajorVersionKey = QStringLiteral("majorVersion");
inline const QString QVXFritzBoxMinorVersionKey = QStringLiteral("minorVersion");
inline const QString QVXFritzBoxModVersionKey = QStringLiteral("modVersion");
inline const QString QVXFritzBoxMSNArrayKey = QStringLiteral("MSNArray");
inline const QString QVXFritzBoxPortsArrayKey = QStringLiteral("portsArray");

// Settings the box model reads.
inline const QString QVXUDDontUseStorage = QStringLiteral("QVXUDDontUseStorage");

enum QVXFritzBoxAnalyzeType {
    QVXFritzBoxAnalyzeTypeUnknown = 0,
    QVXFritzBoxAnalyzeTypeTR064 = 1,
    QVXFritzBoxAnalyzeTypeWebInterface = 2,
};

// How the web interface wants to be logged in to.
enum QVXFritzBoxLoginType {
    QVXFritzBoxLoginTypeUnknown = 0,   // not detected yet
    QVXFritzBoxLoginTypePassword = 1,  // old firmware: the password goes into every command
    QVXFritzBoxLoginTypeOpen = 2,      // the session page grants access without a password
    QVXFritzBoxLoginTypeChallenge = 3, // challenge and response
};

// The commands of the web interface (see QVXFritzBoxRequestTemplates).
enum QVXFritzBoxRequest {
    QVXFritzBoxRequestHomePage = 0,
    QVXFritzBoxRequestCallsPage = 1,
    QVXFritzBoxRequestCallsListFile = 2,
    QVXFritzBoxRequestLogin = 3,
    QVXFritzBoxRequestDial = 4,
    QVXFritzBoxRequestHangUp = 5,
    QVXFritzBoxRequestDevicesPage = 6,
    QVXFritzBoxRequestMSNPage = 7,
    QVXFritzBoxRequestUserPage = 8,
    QVXFritzBoxRequestUSBStoragePage = 9,
    QVXFritzBoxRequestPhoneBookPage = 10,
    QVXFritzBoxRequestSelectPhoneBook = 11,
    QVXFritzBoxRequestDeletePhoneBookEntry = 12,
    QVXFritzBoxRequestWritePhoneBookEntry = 13,
    QVXFritzBoxRequestDialPage = 14,
    QVXFritzBoxRequestSIPListPage = 15,
    QVXFritzBoxRequestSessionInfo = 16,
    QVXFritzBoxRequestLoginResponse = 17,
    QVXFritzBoxRequestLogout = 18,
    QVXFritzBoxRequestQueryPSTN = 19,
    QVXFritzBoxRequestQueryMSN = 20,
    QVXFritzBoxRequestQuerySIP = 21,
    QVXFritzBoxRequestQueryPorts = 22,
    QVXFritzBoxRequestQueryISDNDevices = 23,
    QVXFritzBoxRequestQueryHandsets = 24,
};
inline constexpr int QVXFritzBoxRequestCount = 25;

// Failures of the box model's own operations.
inline const QString QVXFritzBoxErrorDomain = QStringLiteral("QVXFritzBoxErrorDomain");

enum QVXFritzBoxErrorCode {
    QVXFritzBoxErrorNoSession = 1,          // no valid session could be had for the request
    QVXFritzBoxErrorUnknownRequest = 2,     // a request type outside 0-24
    QVXFritzBoxErrorNotRepresentable = 3,   // a value the box's encoding cannot carry
    QVXFritzBoxErrorLoginRequired = 4,      // the box answered with its login page
    QVXFritzBoxErrorBadParameter = 5,       // a parameter the command cannot take
    QVXFritzBoxErrorNoPasswordStore = 6,    // this program keeps no passwords
    QVXFritzBoxErrorUnexpectedAnswer = 7,   // the box answered something the model cannot read
    QVXFritzBoxErrorBoxChanged = 8,         // the run's box was replaced by another meanwhile
};
