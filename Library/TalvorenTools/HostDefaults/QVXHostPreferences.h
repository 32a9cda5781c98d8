#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Another program's preferences for every user of this host: one property list
// per domain in Paths::hostDefaultsFolder() (root:lpadmin 2775 when installed),
// each file mode 0644 so the CUPS backend can read it. Only the fax backend's
// domain can be written, and only with its known keys and their types; writing
// needs the right to change that folder (printer administrators).

inline const QString QVXFaxDefaultsDomain = QStringLiteral("de.wexmure.Parlovo.fax");
// The system's fax preferences have no counterpart here: they live in the fax
// backend's domain, so reads and writes of this domain go there.
inline const QString QVXSystemFaxPreferencesDomain = QStringLiteral("com.apple.print.FaxPrefs");

// Keys of the fax backend's domain (all strings).
inline const QString QVXFaxTelephoneCountryKey = QStringLiteral("QVXTelephoneCountry");   // two letters
inline const QString QVXFaxCallingMSNKey = QStringLiteral("quilCallingMSN");
inline const QString QVXFaxCAPIControllerTypeKey = QStringLiteral("quilCAPIControllerType"); // one of the three below
inline const QString QVXFaxLocalHeaderInfoKey = QStringLiteral("quilLocalHeaderInfo");
inline const QString QVXFaxNumberKey = QStringLiteral("FaxNumber");

inline const QString QVXCapiCtrlS0Extern = QStringLiteral("CapiCtrlS0Extern");
inline const QString QVXCapiCtrlAnalogExtern = QStringLiteral("CapiCtrlAnalogExtern");
inline const QString QVXCapiCtrlVoIP = QStringLiteral("CapiCtrlVoIP");

inline const QString QVXHostPreferencesErrorDomain = QStringLiteral("QVXHostPreferencesErrorDomain");
enum QVXHostPreferencesErrorCode {
    QVXHostPreferencesErrorDomainNotWritable = 1,
    QVXHostPreferencesErrorUnknownKey = 2,
    QVXHostPreferencesErrorBadValue = 3,
    QVXHostPreferencesErrorDamagedFile = 4,
};

namespace QVXHostPreferences {

// The domain whose file holds `applicationID`'s values.
QString storedDomain(const QString &applicationID);
// The file of a domain; empty when the name cannot be a file name.
QString fileFor(const QString &applicationID);

// The domain's values. A missing file has none; a damaged one is an error. In
// the fax backend's domain, values of the wrong type and unknown keys are left out.
Result<QVariantMap> read(const QString &applicationID);

// Whether `value` may stand under `key` in the fax backend's domain.
VoidResult checkFaxValue(const QString &key, const QVariant &value);

} // namespace QVXHostPreferences

// Makes the host-defaults folder ready for writing (created 2775 where allowed).
VoidResult QVXHPPrepare();

// Writes (or, with an invalid value, removes) one value for every user of this
// host. Other values of the file are kept; the file is replaced atomically.
VoidResult QVXHPSetValue(const QString &key, const QVariant &value, const QString &applicationID);
