#pragma once

#include <QString>
#include <QStringList>

// Labels of telephone numbers as the address book stores them. vCard TYPE
// values map onto the standard ones; any other text is a custom label.
inline const QString QVXABWorkLabel = QStringLiteral("work");
inline const QString QVXABHomeLabel = QStringLiteral("home");
inline const QString QVXABOtherLabel = QStringLiteral("other");
inline const QString QVXABPhoneMobileLabel = QStringLiteral("mobile");
inline const QString QVXABPhoneMainLabel = QStringLiteral("main");
inline const QString QVXABPhoneHomeFAXLabel = QStringLiteral("homeFax");
inline const QString QVXABPhoneWorkFAXLabel = QStringLiteral("workFax");
inline const QString QVXABPhoneOtherFAXLabel = QStringLiteral("otherFax");
inline const QString QVXABPhonePagerLabel = QStringLiteral("pager");

namespace AddressBookLabels {

// The label of a number with these TYPE values (any case).
QString labelForTypes(const QStringList &types);
// The TYPE values to write for a standard label; empty for a custom one.
QStringList typesForLabel(const QString &label);
// An Apple-style label text ("_$!<Mobile>!$_") as a standard label, other text as it stands.
QString labelFromText(const QString &text);
// The label as the user reads it.
QString localizedLabel(const QString &label);

} // namespace AddressBookLabels
