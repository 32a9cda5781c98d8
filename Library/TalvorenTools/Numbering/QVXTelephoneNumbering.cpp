/*
 * Converts telephone numbers between the form typed, the "+" form, the string to dial and their
 * named parts, by the country, area code, dialling plan and line prefixes in force. The
 * conversions take a snapshot through rules() and then work without the mutex; the setters change
 * state under it and emit their signals after releasing it. The country is either set explicitly
 * or follows the locale, which is resolved when needed. Dialling builds on the normalised form,
 * while decomposing goes through similar steps itself in order to name the parts.
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMutexLocker>
#include <QThread>

using namespace QVXTelephoneNumberingString;

// Copy of what a conversion needs, taken at one moment. The shared pointer keeps a country alive
// even if setCountry() replaces it while a conversion runs. Without a country the accessors give
// empty strings and 0, which the callers treat as "no such code" and "no limit".
struct QVXTelephoneNumbering::Rules
{
    std::shared_ptr<const QVXTelephoneCountryRules> country;
    QString areaCode;
    int dialingPlan = QVXTelephoneDialingPlanOpen;
    QList<QVXLinePrefixRule> linePrefixes;

    QString callingCode() const { return country ? country->callingCode : QString(); }
    QString internationalAccessCode() const { return country ? country->internationalAccessCode : QString(); }
    QString nationalAccessCode() const { return country ? country->nationalAccessCode : QString(); }
    int maximumSubscriberNumberLength() const { return country ? country->maximumSubscriberNumberLength : 0; }
};

namespace {

const QString Plus = QStringLiteral("+");

// A table entry lives as long as the process: share it without owning it.
std::shared_ptr<const QVXTelephoneCountryRules> tableEntry(const QVXTelephoneCountryRules *country)
{
    if (!country)
        return nullptr;
    // The aliasing constructor with an empty owner: the pointer is usable, but nothing is counted
    // and nothing is deleted with the last copy.
    return std::shared_ptr<const QVXTelephoneCountryRules>(std::shared_ptr<void>(), country);
}

QString localeCountryCode()
{
    // Reads the default locale anew on each call, so a later change of it is noticed by the next
    // conversion.
    const QLocale locale;
    if (locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory());
}

// The numbering's own plan comes first, then the one in the country's record, then a guess from
// the trunk prefix: a country with national access code "0" is open, one with none is closed. With
// neither a plan nor a country the result is closed.
int derivedDialingPlan(int explicitPlan, const QVXTelephoneCountryRules *country)
{
    if (explicitPlan != QVXTelephoneDialingPlanDerived)
        return explicitPlan;
    if (country && country->dialingPlan != QVXTelephoneDialingPlanDerived)
        return country->dialingPlan;
    return country && !country->nationalAccessCode.isEmpty() ? QVXTelephoneDialingPlanOpen
                                                              : QVXTelephoneDialingPlanClosed;
}

// Service codes and internal numbers ("**610", "*31#...") are dialled as they stand.
bool isServiceCode(const QString &keypad)
{
    return keypad.contains(QLatin1Char('*')) || keypad.contains(QLatin1Char('#'));
}

// A number without any access code that is shorter than every subscriber's
// number is a short one (112, 117, 911, 10111): nothing may be put in front of
// it, or an emergency call would reach no one.
bool isShortNumber(const QString &keypad, const QVXTelephoneCountryRules &country)
{
    if (keypad.startsWith(QLatin1Char('+')))
        return false;
    if (!country.internationalAccessCode.isEmpty() && keypad.startsWith(country.internationalAccessCode))
        return false;
    if (!country.nationalAccessCode.isEmpty() && keypad.startsWith(country.nationalAccessCode))
        return false;
    // The bound is exclusive: with a shortest length of 6, "10111" is short and "101112" is not.
    // The access code tests above come first, so "0112" is not short where "0" is the national
    // access code.
    return keypad.size() < country.shortestNumberLength;
}

// North American areas are dialled with their area code, the own one too.
bool dialsOwnAreaCode(const QVXTelephoneCountryRules &country)
{
    return country.callingCode == QLatin1String("1");
}

// How to dial a number given after its calling code: with the own international
// access code, or in "+" form when the own country has none.
QString internationalDialString(const QString &afterPlus, const QString &internationalAccessCode)
{
    return (internationalAccessCode.isEmpty() ? Plus : internationalAccessCode) + afterPlus;
}

// The country whose calling code is the longest of the number's first 4..1 digits.
const QVXTelephoneCountryRules *countryForLeadingDigits(const QString &digits)
{
    const QVXTelephoneCountryTable &table = QVXTelephoneNumberingTables::countries();
    // Longest first, so that a longer calling code is not hidden by a shorter one that begins it.
    // For "4930123" this tries "4930", "493" and then "49".
    for (qsizetype length = std::min<qsizetype>(4, digits.size()); length > 0; --length) {
        if (const QVXTelephoneCountryRules *country = table.countryForCallingCode(digits.left(length)))
            return country;
    }
    return nullptr;
}

QString describe(const QVariantMap &map)
{
    QStringList parts;
    for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
        parts.append(QStringLiteral("%1 = %2;").arg(entry.key(), entry.value().toString()));
    return QStringLiteral("{%1}").arg(parts.join(QLatin1Char(' ')));
}

} // namespace

QVXTelephoneNumbering::QVXTelephoneNumbering() : m_lookupCaches(std::make_shared<QVXPhoneNumberLookupCaches>()) {}

QVXTelephoneNumbering::~QVXTelephoneNumbering() = default;

std::shared_ptr<QVXTelephoneNumbering> QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(
    const QString &twoLetterCountryCode, const QString &areaCode)
{
    auto numbering = std::make_shared<QVXTelephoneNumbering>();
    // The country must be set before the area code, because setTelephoneAreaCode() strips the
    // national access code of the country then in force: "030" becomes "30" where that code is
    // "0".
    numbering->setTwoLetterCountryCode(twoLetterCountryCode);
    numbering->setTelephoneAreaCode(areaCode.isEmpty() ? UserDefaults::standard()->stringValue(QVXTelephoneAreaCode)
                                                       : areaCode);
    return numbering;
}

std::shared_ptr<QVXTelephoneNumbering> QVXTelephoneNumbering::telephoneNumberingForCountrySetting(const UserDefaults &defaults)
{
    // A blank setting means following the locale. The empty area code passed on makes the factory
    // take the one in the standard user defaults.
    const QString country = defaults.stringValue(QVXTelephoneCountry).trimmed();
    return telephoneNumberingWithTwoLetterCountryCode(country.isEmpty() ? QVXTelephoneNumberingCountryCodeFromLocale
                                                                        : country,
                                                      {});
}

std::shared_ptr<QVXTelephoneNumbering> QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode(const QString &areaCode)
{
    return telephoneNumberingWithTwoLetterCountryCode(QVXTelephoneNumberingCountryCodeFromLocale, areaCode);
}

QVariantList QVXTelephoneNumbering::telephoneCountries()
{
    return QVXTelephoneNumberingTables::countries().descriptions();
}

QString QVXTelephoneNumbering::isoCodeForCountryCode(const QString &callingCode)
{
    const QVXTelephoneCountryRules *country = QVXTelephoneNumberingTables::countries().countryForCallingCode(callingCode);
    return country ? country->twoLetterCode : QString();
}

QString QVXTelephoneNumbering::internationalAccessCodeForTwoLetterCountryCode(const QString &twoLetterCountryCode)
{
    const QVXTelephoneCountryRules *country = QVXTelephoneNumberingTables::countries().countryForTwoLetterCode(twoLetterCountryCode);
    // An unknown country gives an empty string that is not null, whereas isoCodeForCountryCode()
    // gives a null one.
    return country ? country->internationalAccessCode : QStringLiteral("");
}

QString QVXTelephoneNumbering::nationalAccessCodeForTwoLetterCountryCode(const QString &twoLetterCountryCode)
{
    const QVXTelephoneCountryRules *country = QVXTelephoneNumberingTables::countries().countryForTwoLetterCode(twoLetterCountryCode);
    return country ? country->nationalAccessCode : QStringLiteral("");
}

std::optional<QVariantMap> QVXTelephoneNumbering::areaCodesForCountryCode(const QString &callingCode)
{
    const QVXTelephoneAreaTable &areas = QVXTelephoneNumberingTables::areas();
    const auto found = areas.constFind(callingCode);
    // nullopt tells a calling code without an area list from one whose list is empty.
    if (found == areas.constEnd())
        return std::nullopt;
    QVariantMap map;
    for (auto area = found->constBegin(); area != found->constEnd(); ++area)
        map.insert(area.key(), area.value());
    return map;
}

QString QVXTelephoneNumbering::areaForCode(const QString &areaCode, const QString &callingCode)
{
    const QVXTelephoneAreaTable &areas = QVXTelephoneNumberingTables::areas();
    const auto found = areas.constFind(callingCode);
    // Null when either the calling code or the area is unknown; decomposeNumber() tests for null
    // to leave out the area's name.
    return found == areas.constEnd() ? QString() : found->value(areaCode);
}

// The caller must hold m_mutex, since this const method may update the cached country. With an
// explicit code it returns what the setters left in m_country, which is null for a code the table
// does not know.
std::shared_ptr<const QVXTelephoneCountryRules> QVXTelephoneNumbering::countryInForceLocked() const
{
    if (m_twoLetterCountryCode != QVXTelephoneNumberingCountryCodeFromLocale)
        return m_country;
    const QString code = localeCountryCode();
    if (code.isEmpty())
        return nullptr;
    // This also keeps a description given to setCountry() in force while its code equals the
    // locale's. Once the locale's country differs, the table's entry takes its place, provided the
    // table has one.
    if (code == m_cachedCode && m_country)
        return m_country;
    const QVXTelephoneCountryRules *found = QVXTelephoneNumberingTables::countries().countryForTwoLetterCode(code);
    if (!found)
        return nullptr;
    m_cachedCode = code;
    m_country = tableEntry(found);
    return m_country;
}

// The caller must hold m_mutex and copy the list before releasing it, as the reference may point
// to a member that a setter replaces. An explicitly set empty list counts as set and switches the
// locale's prefixes off.
const QList<QVXLinePrefixRule> &QVXTelephoneNumbering::linePrefixRulesLocked() const
{
    static const QList<QVXLinePrefixRule> none;
    if (m_linePrefixes)
        return m_linePrefixRules;
    // Only a numbering that follows the locale has the locale's carrier prefixes.
    if (m_twoLetterCountryCode != QVXTelephoneNumberingCountryCodeFromLocale)
        return none;
    const QString code = localeCountryCode();
    // An unset optional differs from every string, even an empty one, so a reset forces a reload
    // here. Otherwise the rules are parsed again only when the locale's country changes.
    if (m_localePrefixesCode != code) {
        m_localePrefixes = QVXTelephoneNumberingTables::carrierPrefixes().value(code);
        m_localePrefixRules = linePrefixRules(m_localePrefixes);
        m_localePrefixesCode = code;
    }
    return m_localePrefixRules;
}

QVXTelephoneNumbering::Rules QVXTelephoneNumbering::rules() const
{
    // One lock spans all four values, so that an area code is not paired with the country of a
    // different moment.
    QMutexLocker locker(&m_mutex);
    Rules rules;
    rules.country = countryInForceLocked();
    rules.areaCode = m_areaCode;
    rules.dialingPlan = derivedDialingPlan(m_dialingPlan, rules.country.get());
    rules.linePrefixes = linePrefixRulesLocked();
    return rules;
}

QString QVXTelephoneNumbering::twoLetterCountryCode() const
{
    QMutexLocker locker(&m_mutex);
    if (m_twoLetterCountryCode != QVXTelephoneNumberingCountryCodeFromLocale)
        return m_twoLetterCountryCode;
    // While following the locale, callers get the resolved code, or the follow-the-locale marker
    // itself if no country can be found. twoLetterCountryCodeInternal() returns the stored setting
    // unresolved.
    const std::shared_ptr<const QVXTelephoneCountryRules> country = countryInForceLocked();
    return country ? country->twoLetterCode : QVXTelephoneNumberingCountryCodeFromLocale;
}

QString QVXTelephoneNumbering::twoLetterCountryCodeInternal() const
{
    QMutexLocker locker(&m_mutex);
    return m_twoLetterCountryCode;
}

void QVXTelephoneNumbering::setTwoLetterCountryCode(const QString &code)
{
    {
        QMutexLocker locker(&m_mutex);
        // An unchanged code leaves everything as it is, a description from setCountry() included,
        // and emits nothing.
        if (code == m_twoLetterCountryCode)
            return;
        // When following the locale, no country is stored here; the next use resolves it through
        // countryInForceLocked(). An unknown code is stored all the same, with no country in
        // force.
        const QVXTelephoneCountryRules *found = code == QVXTelephoneNumberingCountryCodeFromLocale
                                               ? nullptr
                                               : QVXTelephoneNumberingTables::countries().countryForTwoLetterCode(code);
        m_country = tableEntry(found);
        m_cachedCode = found ? found->twoLetterCode : QString();
        m_twoLetterCountryCode = code;
        m_localePrefixesCode.reset();
    }
    // Emitted outside the lock, because a directly connected slot runs at once and may call
    // getters that take m_mutex themselves. The other setters keep to the same order.
    emit countryChanged();
}

QString QVXTelephoneNumbering::telephoneAreaCode() const
{
    QMutexLocker locker(&m_mutex);
    return m_areaCode;
}

void QVXTelephoneNumbering::setTelephoneAreaCode(const QString &areaCode)
{
    QString digits;
    for (const QChar c : vanityNumber(areaCode)) {
        if (c.isDigit())
            digits.append(c);
    }
    {
        QMutexLocker locker(&m_mutex);
        const std::shared_ptr<const QVXTelephoneCountryRules> country = countryInForceLocked();
        // The area code is stored without trunk prefix, since the conversions put it right after
        // the calling code: "030" must become "30" to give "+4930...". This uses the country of
        // this moment; a later change of country does not strip the stored code again.
        if (country && !country->nationalAccessCode.isEmpty() && digits.startsWith(country->nationalAccessCode))
            digits.remove(0, country->nationalAccessCode.size());
        if (digits == m_areaCode)
            return;
        m_areaCode = digits;
    }
    emit telephoneAreaCodeChanged(digits);
}

QVariantMap QVXTelephoneNumbering::country() const
{
    QMutexLocker locker(&m_mutex);
    const std::shared_ptr<const QVXTelephoneCountryRules> country = countryInForceLocked();
    return country ? country->description : QVariantMap();
}

void QVXTelephoneNumbering::setCountry(const QVariantMap &description)
{
    {
        QMutexLocker locker(&m_mutex);
        // A malformed description leaves no country stored. An explicit code then has no rules,
        // whereas a numbering that follows the locale looks its country up in the table again. The
        // stored two-letter setting is not touched in either case.
        std::optional<QVXTelephoneCountryRules> country = QVXTelephoneCountryTable::countryFromDescription(description);
        m_country = country ? std::make_shared<const QVXTelephoneCountryRules>(std::move(*country)) : nullptr;
        m_cachedCode = m_country ? m_country->twoLetterCode : QString();
        m_localePrefixesCode.reset();
    }
    emit countryChanged();
}

QString QVXTelephoneNumbering::telephoneCountryCode() const
{
    return country().value(QVXTelephoneNumberingTelephoneCountryCodeKey).toString();
}

QString QVXTelephoneNumbering::internationalAccessCode() const
{
    return country().value(QVXTelephoneNumberingInternationalAccessCodeKey).toString();
}

QString QVXTelephoneNumbering::nationalAccessCode() const
{
    return country().value(QVXTelephoneNumberingNationalAccessCodeKey).toString();
}

int QVXTelephoneNumbering::maximumSubscriberNumberLength() const
{
    // 0 without a country or without the field, which the conversions read as no known limit.
    return country().value(QVXTelephoneNumberingMaximumSubscriberNumberLength).toInt();
}

int QVXTelephoneNumbering::dialingPlan() const
{
    QMutexLocker locker(&m_mutex);
    // Returns the plan that applies, not the stored one, so a derived plan shows up here as open
    // or closed.
    return derivedDialingPlan(m_dialingPlan, countryInForceLocked().get());
}

void QVXTelephoneNumbering::setDialingPlan(int plan)
{
    // Values outside the range are ignored without a signal. The derived plan is allowed and hands
    // the choice back to the country.
    if (plan < QVXTelephoneDialingPlanDerived || plan > QVXTelephoneDialingPlanClosed)
        return;
    {
        QMutexLocker locker(&m_mutex);
        if (plan == m_dialingPlan)
            return;
        m_dialingPlan = plan;
    }
    // The signal carries the plan as set, which may be the derived one, while dialingPlan()
    // returns the resolved plan.
    emit dialingPlanChanged(plan);
}

QVariantList QVXTelephoneNumbering::linePrefixes() const
{
    QMutexLocker locker(&m_mutex);
    if (m_linePrefixes)
        return *m_linePrefixes;
    // This call also loads m_localePrefixes for the present locale, so it has to run before that
    // list is returned. If no usable rule comes out of it, the result is empty.
    if (linePrefixRulesLocked().isEmpty())
        return {};
    return m_localePrefixes;
}

void QVXTelephoneNumbering::setLinePrefixes(const QVariantList &rules)
{
    {
        QMutexLocker locker(&m_mutex);
        // The list is kept as given for linePrefixes(), and its parsed form for the conversions;
        // both must change together.
        m_linePrefixes = rules;
        m_linePrefixRules = linePrefixRules(rules);
    }
    emit linePrefixesChanged();
}

void QVXTelephoneNumbering::clearLinePrefixes()
{
    {
        QMutexLocker locker(&m_mutex);
        // An unset list, unlike an empty one, lets the locale's carrier prefixes apply again.
        m_linePrefixes.reset();
        m_linePrefixRules.clear();
    }
    emit linePrefixesChanged();
}

QString QVXTelephoneNumbering::description() const
{
    return QStringLiteral("<%1> with area %2 country %3 (%4)")
        .arg(QString::fromLatin1(metaObject()->className()), telephoneAreaCode(), twoLetterCountryCode(),
             describe(country()));
}

QString QVXTelephoneNumbering::normalizationKey() const
{
    // Joins the settings that normalisation goes by, so that a change to one of them gives a
    // different key. The plan enters in its resolved form. Without a country the key begins with
    // the separator.
    const Rules rules = this->rules();
    QString key = rules.country ? rules.country->twoLetterCode + rules.country->callingCode + QLatin1Char('|')
                                      + rules.country->internationalAccessCode + QLatin1Char('|')
                                      + rules.country->nationalAccessCode + QLatin1Char('|')
                                      + QString::number(rules.country->maximumSubscriberNumberLength) + QLatin1Char('|')
                                      + QString::number(rules.country->shortestNumberLength)
                                : QString();
    key += QLatin1Char('|') + rules.areaCode + QLatin1Char('|') + QString::number(rules.dialingPlan);
    for (const QVXLinePrefixRule &rule : rules.linePrefixes)
        key += QLatin1Char('|') + rule.header + QLatin1Char(':') + QString::number(rule.length);
    return key;
}

// The keypad form, without a trunk prefix written in brackets after the
// calling code ("+49 (0)30 ..."): dialled after a calling code it reaches a wrong number.
QString QVXTelephoneNumbering::keypadForm(const QString &number, const Rules &rules) const
{
    const qsizetype open = number.indexOf(QLatin1Char('('));
    // The search starts at the opening bracket, so a stray ")" before it does not count. Only the
    // first pair is looked at.
    const qsizetype close = open < 0 ? -1 : number.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return vanityNumber(number);
    const QString inside = vanityNumber(number.mid(open + 1, close - open - 1));
    const QString before = vanityNumber(number.left(open));
    QString callingCode;
    if (before.startsWith(Plus))
        callingCode = before.mid(1);
    else if (!rules.internationalAccessCode().isEmpty() && before.startsWith(rules.internationalAccessCode()))
        callingCode = before.mid(rules.internationalAccessCode().size());
    // The called number's country decides, not the own one, because the trunk prefix is part of
    // that country's way of writing. The text before the bracket must be exactly a calling code:
    // "+49 (0)30 1234" becomes "+49301234", but the brackets' digits in "+1 (212) 555" stay, as
    // "212" is no trunk prefix.
    const QVXTelephoneCountryRules *country = callingCode.isEmpty()
                                             ? nullptr
                                             : QVXTelephoneNumberingTables::countries().countryForCallingCode(callingCode);
    if (!country || country->nationalAccessCode.isEmpty() || inside != country->nationalAccessCode)
        return vanityNumber(number);
    return vanityNumber(number.left(open) + number.mid(close + 1));
}

QString QVXTelephoneNumbering::normalizeTelephoneNumber(const QString &number) const
{
    if (number.isEmpty())
        return number;
    const Rules rules = this->rules();
    // The line prefix has to go first, since it stands in front of the access codes tested below
    // and would hide them.
    const QString keypad = removingLinePrefix(keypadForm(number, rules), rules.linePrefixes);
    // Without a country there is nothing to complete the number with, so it is returned in keypad
    // form.
    if (keypad.isEmpty() || keypad.startsWith(Plus) || isServiceCode(keypad) || !rules.country)
        return keypad;
    const QString &callingCode = rules.country->callingCode;
    const QString &international = rules.country->internationalAccessCode;
    const QString &national = rules.country->nationalAccessCode;
    // The international code is tested before the national one because it often begins with it.
    // With "00" and "0", "004420..." would otherwise count as national and become "+4904420...".
    if (!international.isEmpty() && keypad.startsWith(international))
        return Plus + keypad.mid(international.size());
    if (!national.isEmpty() && keypad.startsWith(national))
        return Plus + callingCode + keypad.mid(national.size());
    // This must come before the area code is added: with area 30 in Germany, "112" would otherwise
    // turn into "+4930112".
    if (isShortNumber(keypad, *rules.country))
        return keypad;
    // Under the closed plan a number without access code is a national number.
    if (rules.dialingPlan == QVXTelephoneDialingPlanClosed)
        return Plus + callingCode + keypad;
    // Longer than any subscriber number: it carries its area code. A shorter
    // number that merely begins with the own area's digits is a local one.
    const int maximumLength = rules.country->maximumSubscriberNumberLength;
    // With a maximum of 8 and area 30, the ten digits "3012345678" become "+493012345678", while
    // the eight digits "30123456" are local and become "+493030123456".
    if (maximumLength > 0 && keypad.size() > maximumLength)
        return Plus + callingCode + keypad;
    // A local number cannot be completed without an area code, so it stays without "+", and
    // prepareForDialing() hands it on as it is.
    if (rules.areaCode.isEmpty())
        return keypad;
    return Plus + callingCode + rules.areaCode + keypad;
}

QString QVXTelephoneNumbering::normalizedTelephoneNumberWithCountryCode(const QString &countryCode,
                                                                        const QString &areaCode,
                                                                        const QString &subscriberNumber)
{
    // Plain joining without any check: the parts must come without "+" and without trunk prefix.
    return Plus + countryCode + areaCode + subscriberNumber;
}

QString QVXTelephoneNumbering::prepareForDialing(const QString &number) const
{
    const QString normalized = normalizeTelephoneNumber(number);
    // No "+" means a short number, a service code or a number that could not be completed; these
    // are dialled unchanged.
    if (!normalized.startsWith(Plus))
        return normalized;
    const Rules rules = this->rules();
    if (!rules.country)
        return normalized;
    QString rest = normalized.mid(1);
    // A number abroad keeps its calling code: with access code "00", "+442012345" is dialled as
    // "00442012345".
    if (!rest.startsWith(rules.country->callingCode))
        return internationalDialString(rest, rules.country->internationalAccessCode);
    rest.remove(0, rules.country->callingCode.size());
    // Within the own area only the subscriber number is dialled. With area 30, "+493012345678"
    // gives "12345678" and "+498912345" gives "08912345". The length test keeps a number that
    // consists of the area code alone from becoming empty.
    if (rules.dialingPlan == QVXTelephoneDialingPlanOpen && !dialsOwnAreaCode(*rules.country)
        && !rules.areaCode.isEmpty() && rest.startsWith(rules.areaCode) && rest.size() > rules.areaCode.size())
        return rest.mid(rules.areaCode.size());
    return rules.country->nationalAccessCode + rest;
}

// Works by narrowing `digits` step by step down to the subscriber number, while `accessNumber`
// holds what to dial. Keys are inserted only for parts that could be told, so callers must expect
// missing ones. The map is empty when no digits are left, or when nothing follows "+" or the
// international access code.
QVariantMap QVXTelephoneNumbering::decomposeNumber(const QString &number) const
{
    const Rules rules = this->rules();
    const QString original = keypadForm(number, rules);
    QString digits = removingLinePrefix(original, rules.linePrefixes);
    if (digits.isEmpty())
        return {};

    const QString ownCallingCode = rules.callingCode();
    const QString international = rules.internationalAccessCode();
    const QString national = rules.nationalAccessCode();
    const QString localType = rules.dialingPlan == QVXTelephoneDialingPlanClosed ? QVXPhoneNumberTypeClosedDialling
                                                                                 : QVXPhoneNumberTypeLocal;
    QVariantMap result;
    // Still contains a line prefix, if one was typed, because `original` was taken before its
    // removal.
    result.insert(QVXTelephoneNumberingTrimmedOriginalKey, original);

    // These numbers have no "+" form, so no normalised key is set, and the same digits serve as
    // access, national and subscriber number.
    if (isServiceCode(digits) || (rules.country && isShortNumber(digits, *rules.country))) {
        result.insert(QVXTelephoneNumberingAccessNumberKey, digits);
        result.insert(QVXTelephoneNumberingOriginalTypeKey, localType);
        result.insert(QVXTelephoneNumberingNationalPhoneNumberKey, digits);
        result.insert(QVXTelephoneNumberingSubscriberNumberKey, digits);
        return result;
    }

    QString type;
    // Copied before the trunk prefix is removed, so a national or international number can be
    // dialled as typed unless a later step rebuilds it.
    QString accessNumber = digits;
    QString afterPlus; // for "+" and international forms: the digits after the access code
    if (digits.startsWith(Plus)) {
        afterPlus = digits.mid(1);
        accessNumber = internationalDialString(afterPlus, international);
        type = QVXPhoneNumberTypeNormalized;
    } else if (!international.isEmpty() && digits.startsWith(international)) {
        afterPlus = digits.mid(international.size());
        type = QVXPhoneNumberTypeInternational;
    } else if (!national.isEmpty() && digits.startsWith(national)) {
        // From here on `digits` begins with the area code, as it does for the own country's
        // numbers written in "+" form.
        digits.remove(0, national.size());
        type = QVXPhoneNumberTypeNational;
    } else {
        type = localType;
        // Longer than any subscriber number: a national number written without its trunk prefix.
        const int maximumLength = rules.maximumSubscriberNumberLength();
        if (type == QVXPhoneNumberTypeLocal && maximumLength > 0 && digits.size() > maximumLength)
            type = QVXPhoneNumberTypeNational;
    }
    result.insert(QVXTelephoneNumberingOriginalTypeKey, type);

    QString callingCode = ownCallingCode;
    const QVXTelephoneCountryRules *numberCountry = rules.country.get();
    if (type == QVXPhoneNumberTypeNormalized || type == QVXPhoneNumberTypeInternational) {
        if (afterPlus.isEmpty())
            return {};
        // The lookup uses the table, so a foreign number is split by its own country's calling
        // code even if no country is in force here.
        const QVXTelephoneCountryRules *found = countryForLeadingDigits(afterPlus);
        result.insert(QVXTelephoneNumberingNormalizedPhoneNumberKey, Plus + afterPlus);
        if (!found) {
            // No rules for this calling code: it can still be dialled as it stands.
            result.insert(QVXTelephoneNumberingAccessNumberKey, accessNumber);
            result.insert(QVXTelephoneNumberingNationalPhoneNumberKey, accessNumber);
            return result;
        }
        callingCode = found->callingCode;
        digits = afterPlus.mid(callingCode.size());
        // An own number written internationally is dialled nationally: "004930123456" gives the
        // access number "030123456". The own country is also kept when others share its calling
        // code, instead of the table's first country with that code.
        if (callingCode == ownCallingCode)
            accessNumber = national + digits;
        else
            numberCountry = found;
    }

    const bool ownCountry = rules.country && callingCode == ownCallingCode;
    if (numberCountry) {
        result.insert(QVXTelephoneNumberingTwoLetterCountryCodeKey, numberCountry->twoLetterCode);
        result.insert(QVXTelephoneNumberingTelephoneCountryCodeKey, callingCode);
    }
    // A foreign number has no national form that could be dialled from here, so its full
    // international string stands in for it.
    QString nationalNumber = ownCountry ? national + digits : accessNumber;

    if (type == QVXPhoneNumberTypeLocal) {
        if (!rules.areaCode.isEmpty() && rules.country) {
            // With area 30 in Germany, "1234567" yields the national number "0301234567" and the
            // normalised "+49301234567", while access and subscriber number remain "1234567".
            nationalNumber = national + rules.areaCode + digits;
            result.insert(QVXTelephoneNumberingNormalizedPhoneNumberKey, Plus + ownCallingCode + rules.areaCode + digits);
            result.insert(QVXTelephoneNumberingAreaCodeKey, rules.areaCode);
            const QString area = areaForCode(rules.areaCode, ownCallingCode);
            // An area code missing from the list still appears as a code; only its name is left
            // out.
            if (!area.isNull())
                result.insert(QVXTelephoneNumberingAreaKey, area);
        } else {
            nationalNumber = digits;
        }
        result.insert(QVXTelephoneNumberingAccessNumberKey, accessNumber);
        result.insert(QVXTelephoneNumberingNationalPhoneNumberKey, nationalNumber);
        result.insert(QVXTelephoneNumberingSubscriberNumberKey, digits);
        return result;
    }

    result.insert(QVXTelephoneNumberingNationalPhoneNumberKey, nationalNumber);
    // A number under the closed plan gets here when no country is in force: without a calling code
    // there is no "+" form to build.
    if (!numberCountry) {
        result.insert(QVXTelephoneNumberingAccessNumberKey, accessNumber);
        return result;
    }
    result.insert(QVXTelephoneNumberingNormalizedPhoneNumberKey, Plus + callingCode + digits);

    const QVXTelephoneAreaTable &areaTable = QVXTelephoneNumberingTables::areas();
    const auto areas = areaTable.constFind(callingCode);
    // Without an area list the end of the area code cannot be told, so neither an area nor a
    // subscriber number is reported.
    if (areas == areaTable.constEnd()) {
        result.insert(QVXTelephoneNumberingAccessNumberKey, accessNumber);
        return result;
    }
    QString areaCode;
    // Longest match first, up to six digits: "30123456" is tried as "301234", "30123" and so on
    // down to "30", which leaves "123456". If nothing matches, all the digits count as the
    // subscriber number.
    for (qsizetype length = std::min<qsizetype>(6, digits.size()); length > 0; --length) {
        const auto area = areas->constFind(digits.left(length));
        if (area != areas->constEnd()) {
            areaCode = area.key();
            result.insert(QVXTelephoneNumberingAreaCodeKey, areaCode);
            result.insert(QVXTelephoneNumberingAreaKey, area.value());
            digits.remove(0, length);
            break;
        }
    }
    result.insert(QVXTelephoneNumberingSubscriberNumberKey, digits);
    // Only own numbers are rebuilt, so that one typed in any form is dialled as
    // prepareForDialing() would: without area code inside an open-plan area, else with trunk
    // prefix and area code. A foreign number keeps its international string.
    if (ownCountry) {
        const bool ownArea = rules.dialingPlan == QVXTelephoneDialingPlanOpen && !dialsOwnAreaCode(*rules.country)
                             && !areaCode.isEmpty() && areaCode == rules.areaCode;
        accessNumber = ownArea ? digits : national + areaCode + digits;
    }
    result.insert(QVXTelephoneNumberingAccessNumberKey, accessNumber);
    return result;
}

void QVXTelephoneNumbering::startCacheCleaning()
{
    // The timer has to be made on the application's thread, so the work is queued there and starts
    // only once that thread's event loop runs. Without an application no cleaning is set up.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Both the queued call and the timer hold the caches weakly. The caches own the timer, so a
    // strong reference in its callback would form a cycle and keep them alive for good.
    const std::weak_ptr<QVXPhoneNumberLookupCaches> caches = m_lookupCaches;
    QMetaObject::invokeMethod(
        application,
        [caches] {
            const std::shared_ptr<QVXPhoneNumberLookupCaches> strong = caches.lock();
            if (!strong)
                return;
            std::unique_ptr<ClockTimer> timer = Clock::current()->createTimer([caches] {
                if (const std::shared_ptr<QVXPhoneNumberLookupCaches> alive = caches.lock())
                    alive->cleanCaches(Clock::current()->now());
            });
            timer->start(QVXPhoneNumberLookupCaches::CleaningInterval, true);
            // Replaces and stops an earlier timer, so calling startCacheCleaning() again does not
            // leave two running.
            strong->setCacheCleaningTimer(std::move(timer));
        },
        Qt::QueuedConnection);
}

void QVXTelephoneNumbering::setCacheCleaningTimer(std::unique_ptr<ClockTimer> timer)
{
    // The caches take ownership and stop the previous timer without locking, so this is for the
    // main thread only.
    m_lookupCaches->setCacheCleaningTimer(std::move(timer));
}
