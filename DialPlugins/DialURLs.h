#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The URLs the dial helpers hand to the suite, from what the user chose to dial.
// None when TelURISchemeValidate refuses the text.
namespace DialURLs {

// From a selected text, opened with the desktop's default handler of tel:: blanks
// become "-"; so do "/" and ";" unless the text is a URL of a dial scheme (tel:,
// callto:, dialWithFritz:), whose parameters are kept, except "x-immediate",
// which only dialling at once (`immediate`) adds; "callto://" loses its "//",
// which the suite drops anyway. A text without a scheme becomes a tel: URL.
std::optional<QUrl> fromSelection(const QString &text, bool immediate);

// From a contact's telephone number: "dialWithFritz:" and the number, with blanks
// and "/" as "-" and ";" as ".", and ";x-immediate" for dialling at once. The URL
// as text, its scheme written as the suite writes it.
std::optional<QString> fromContactNumber(const QString &number, bool immediate);

} // namespace DialURLs
