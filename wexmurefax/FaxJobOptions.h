#pragma once

#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "wexmurefax/CupsJobOptions.h"
#include "wexmurefax/FaxPageFormat.h"

#include <QString>

#include <optional>

// Job options the backend reads. quilCallingMSN, quilCAPIControllerType and
// quilLocalHeaderInfo are named as the settings' keys (QVXHostPreferences.h).
inline const QString QVXFaxPhoneOption = QStringLiteral("phone");
inline const QString QVXFaxPrefixOption = QStringLiteral("faxPrefix");
inline const QString QVXFaxToOption = QStringLiteral("faxTo");
inline const QString QVXFaxLocalFaxNumberOption = QStringLiteral("quilLocalFaxNumber");
// Sent only by Mac clients: the sides of all copies together.
inline const QString QVXFaxTotalSidesOption = QStringLiteral("com.apple.print.PrintSettings.PMTotalSidesImaged..n.");
inline const QString QVXFaxJobUUIDOption = QStringLiteral("job-uuid");
// How the printer description's "phone" option arrives from a print dialog:
// the choice "None" while nothing was typed, else "Custom." and the text typed.
inline constexpr char QVXFaxNoChoice[] = "None";
inline constexpr char QVXFaxCustomValuePrefix[] = "Custom.";

namespace FaxOptionText {

// A value as the clients send it: text whose percent escapes stand for UTF-8
// bytes. Control characters are dropped, so no value can start a status or
// log line. nullopt when the bytes or an escape are malformed.
std::optional<QString> decoded(const QByteArray &value);
// A decoded value, or the value as given when it holds no well-formed escapes.
QString decodedText(const QByteArray &value);

// A value of a printer-description option with a custom text: the text typed
// for "Custom.<text>", nothing for the choice "None" or an empty text, the
// value itself otherwise (as `lp -o` gives it).
std::optional<QByteArray> printerDescriptionValue(const std::optional<QByteArray> &value);

// A telephone number as typed: blanks, "-", "/", ".", "(" and ")" are dropped;
// nullopt unless the rest is one or more of 0-9, "*", "#" and "+".
std::optional<QString> telephoneNumber(const QString &text);

} // namespace FaxOptionText

// What the options of one job ask for, checked where they enter.
struct FaxJobOptions
{
    enum class Number { Absent, Valid, Invalid };

    Number phoneState = Number::Absent;
    QString phone;           // digits, "*", "#", "+"
    Number prefixState = Number::Absent;
    QString prefix;
    QString faxTo;
    std::optional<QString> callingMSN;        // digits, "*", "#"; invalid ones count as absent
    std::optional<QString> controllerType;    // absent for none or QVXCapiControllerTypeDefault
    std::optional<QString> localFaxNumber;
    std::optional<QString> localHeaderInfo;
    std::optional<int> totalSides;            // as given; see sidesPerCopy
    QString jobUUID;
    FaxPageFormat format;

    static FaxJobOptions fromOptions(const CupsJobOptions &options);

    // Pages of one copy by the total-sides option, when 1 <= T <= pagesMade
    // (T = total sides / copies); else nullopt, as if the option were absent.
    std::optional<int> sidesPerCopy(int copies, int pagesMade) const;
};
