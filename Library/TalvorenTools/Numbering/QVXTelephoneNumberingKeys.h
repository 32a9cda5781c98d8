#pragma once

#include <QString>

// Keys of a country description.
inline const QString QVXTelephoneNumberingTwoLetterCountryCodeKey = QStringLiteral("QVXTNTwoLetterCountryCodeKey");
inline const QString QVXTelephoneNumberingTelephoneCountryCodeKey = QStringLiteral("QVXTNCountryCodeKey");
inline const QString QVXTelephoneNumberingInternationalAccessCodeKey = QStringLiteral("QVXTNInternationalAccessCodeKey");
inline const QString QVXTelephoneNumberingNationalAccessCodeKey = QStringLiteral("QVXTNNationalAccessCodeKey");
inline const QString QVXTelephoneNumberingMaximumSubscriberNumberLength = QStringLiteral("QVXTNMaximumSubscriberNumberLengthKey");
inline const QString QVXTelephoneNumberingCountryDisplayNameKey = QStringLiteral("displayName");
inline const QString QVXTelephoneNumberingCountryKey = QStringLiteral("QVXTNCountryKey");
inline const QString QVXTelephoneNumberingDialingPlanKey = QStringLiteral("QVXTNDialingPlan");
// The fewest digits a subscriber's number has when dialled without access code
// (the local number under the open plan, the national one under the closed
// plan). A number typed without access code that is shorter is a short number
// (emergency, service) and is dialled as typed. Absent: 4 digits.
inline const QString QVXTelephoneNumberingShortestNumberLength = QStringLiteral("QVXTNShortestNumberLengthKey");
inline constexpr int QVXTelephoneNumberingDefaultShortestNumberLength = 4;

// The pseudo country of a numbering that follows the current locale.
inline const QString QVXTelephoneNumberingCountryCodeFromLocale = QStringLiteral("ZZ");

// Keys of a line-prefix rule.
inline const QString QVXTelephoneNumberingLinePrefixHeaderKey = QStringLiteral("QVXTelephoneNumberingLinePrefixHeaderKey");
inline const QString QVXTelephoneNumberingLinePrefixLengthKey = QStringLiteral("QVXTelephoneNumberingLinePrefixLengthKey");

// Keys of a decomposition; the country keys above are part of it too.
inline const QString QVXTelephoneNumberingTrimmedOriginalKey = QStringLiteral("trimmedOriginal");
inline const QString QVXTelephoneNumberingAccessNumberKey = QStringLiteral("accessNumber");
inline const QString QVXTelephoneNumberingOriginalTypeKey = QStringLiteral("originalType");
inline const QString QVXTelephoneNumberingNormalizedPhoneNumberKey = QStringLiteral("normalizedPhoneNumber");
inline const QString QVXTelephoneNumberingNationalPhoneNumberKey = QStringLiteral("nationalPhoneNumber");
inline const QString QVXTelephoneNumberingAreaCodeKey = QStringLiteral("areaCode");
inline const QString QVXTelephoneNumberingAreaKey = QStringLiteral("area");
inline const QString QVXTelephoneNumberingSubscriberNumberKey = QStringLiteral("subscriberNumber");

// Values of "originalType".
inline const QString QVXPhoneNumberTypeNormalized = QStringLiteral("normalized");
inline const QString QVXPhoneNumberTypeInternational = QStringLiteral("international");
inline const QString QVXPhoneNumberTypeNational = QStringLiteral("national");
inline const QString QVXPhoneNumberTypeClosedDialling = QStringLiteral("closedDialling");
inline const QString QVXPhoneNumberTypeLocal = QStringLiteral("local");

inline const QString QVXTelephoneNumberingInternationalAccessCodeStandard = QStringLiteral("+");

// Settings the numbering follows.
inline const QString QVXTelephoneCountry = QStringLiteral("QVXTelephoneCountry");   // two-letter code; absent: the locale's
inline const QString QVXTelephoneAreaCode = QStringLiteral("QVXTelephoneAreaCode"); // the own area code

// Dialling plans.
enum QVXTelephoneDialingPlan {
    QVXTelephoneDialingPlanDerived = 0,
    QVXTelephoneDialingPlanOpen = 1,   // numbers in the own area are dialled without the area code
    QVXTelephoneDialingPlanClosed = 2, // a number without access code is a national number
};
