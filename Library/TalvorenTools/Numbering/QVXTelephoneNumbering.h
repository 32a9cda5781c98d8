#pragma once

#include "Library/TalvorenTools/Numbering/QVXPhoneNumberLookupCaches.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneCountryTable.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingString.h"
#include "Platform/UserDefaults.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The numbering rules of one country and one own area code: turns what a user
// typed or the box reported into the normalised international form ("+" country
// code, area code, subscriber number) and into the digits to dial from the own line.
//
// Conversions only read the receiver and the shared tables and may run on any
// thread at once; setters may run meanwhile on another thread.
class QVXTelephoneNumbering : public QObject
{
    Q_OBJECT

public:
    QVXTelephoneNumbering();
    ~QVXTelephoneNumbering() override;

    // An empty area code is replaced by the setting QVXTelephoneAreaCode of UserDefaults::standard().
    static std::shared_ptr<QVXTelephoneNumbering> telephoneNumberingWithTwoLetterCountryCode(
        const QString &twoLetterCountryCode, const QString &areaCode);
    // Follows the country of the current locale (QLocale()), read anew on every use.
    static std::shared_ptr<QVXTelephoneNumbering> telephoneNumberingFromLocaleWithAreaCode(const QString &areaCode);
    // The country of the setting QVXTelephoneCountry in `defaults`, else the locale's; the area as above.
    static std::shared_ptr<QVXTelephoneNumbering> telephoneNumberingForCountrySetting(const UserDefaults &defaults);

    // The country descriptions this build carries, in their order.
    static QVariantList telephoneCountries();
    // The two-letter code of the first country with this calling code, else a null string.
    static QString isoCodeForCountryCode(const QString &callingCode);
    static QString internationalAccessCodeForTwoLetterCountryCode(const QString &twoLetterCountryCode);
    static QString nationalAccessCodeForTwoLetterCountryCode(const QString &twoLetterCountryCode);
    // Area code -> area name for the calling code; nullopt when none is known.
    static std::optional<QVariantMap> areaCodesForCountryCode(const QString &callingCode);
    // A null string when the area is not listed.
    static QString areaForCode(const QString &areaCode, const QString &callingCode);

    // The country in force; "ZZ" answers the locale's country, or "ZZ" when it has none.
    QString twoLetterCountryCode() const;
    void setTwoLetterCountryCode(const QString &code);
    // The code as stored, "ZZ" included.
    QString twoLetterCountryCodeInternal() const;

    QString telephoneAreaCode() const;
    // Stores the area code's digits without a leading national access code.
    void setTelephoneAreaCode(const QString &areaCode);

    // The description in force; empty when there is none.
    QVariantMap country() const;
    void setCountry(const QVariantMap &description);
    QString telephoneCountryCode() const;
    QString internationalAccessCode() const;
    QString nationalAccessCode() const;
    int maximumSubscriberNumberLength() const;

    // The explicit plan when set, else the country's, else open with a national access code.
    int dialingPlan() const;
    void setDialingPlan(int plan);

    // The explicit rules when set, else (only when following the locale) the locale's carrier prefixes.
    QVariantList linePrefixes() const;
    void setLinePrefixes(const QVariantList &rules);
    // Back to the locale's rules.
    void clearLinePrefixes();

    QString description() const;
    // Equal for two numberings exactly when they normalise every number alike;
    // lets callers keep numbers normalised under one set of rules.
    QString normalizationKey() const;

    // Decomposition record (QVXTelephoneNumbering...Key); empty when the number has no digits to work on.
    QVariantMap decomposeNumber(const QString &number) const;
    // The normalised form, or the keypad digits when no rule applies.
    QString normalizeTelephoneNumber(const QString &number) const;
    static QString normalizedTelephoneNumberWithCountryCode(const QString &countryCode, const QString &areaCode,
                                                            const QString &subscriberNumber);
    // The digits to dial from the own line.
    QString prepareForDialing(const QString &number) const;

    // The reverse lookup's caches, kept with this numbering.
    QVXPhoneNumberLookupCaches &lookupCaches() { return *m_lookupCaches; }
    // Schedules, on the main thread and without waiting, the repeating 600 s cleaning of the caches.
    void startCacheCleaning();
    ClockTimer *cacheCleaningTimer() const { return m_lookupCaches->cacheCleaningTimer(); }
    void setCacheCleaningTimer(std::unique_ptr<ClockTimer> timer);

signals:
    // The country in force changed: its codes, lengths and line prefixes may differ.
    void countryChanged();
    void telephoneAreaCodeChanged(const QString &areaCode);
    void dialingPlanChanged(int plan);
    void linePrefixesChanged();

private:
    struct Rules;
    Rules rules() const;
    std::shared_ptr<const QVXTelephoneCountryRules> countryInForceLocked() const;
    const QList<QVXLinePrefixRule> &linePrefixRulesLocked() const;
    QString keypadForm(const QString &number, const Rules &rules) const;

    mutable QMutex m_mutex;
    QString m_twoLetterCountryCode;
    QString m_areaCode;
    // The country set explicitly, or the one last found for the locale's code.
    mutable std::shared_ptr<const QVXTelephoneCountryRules> m_country;
    mutable QString m_cachedCode;
    int m_dialingPlan = QVXTelephoneDialingPlanDerived;
    std::optional<QVariantList> m_linePrefixes;
    QList<QVXLinePrefixRule> m_linePrefixRules;
    // The locale's carrier prefixes for the code they were read for.
    mutable std::optional<QString> m_localePrefixesCode;
    mutable QVariantList m_localePrefixes;
    mutable QList<QVXLinePrefixRule> m_localePrefixRules;
    std::shared_ptr<QVXPhoneNumberLookupCaches> m_lookupCaches;
};
