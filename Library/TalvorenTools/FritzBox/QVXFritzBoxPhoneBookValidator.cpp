/*
 * Checks phone-book entries before they are used and puts their values into one form. An entry
 * goes through its name, then the test for at least one number, then its slots one by one; within
 * a slot the number comes first, then the speed dial, then the vanity, as each depends on the one
 * before. Speed dials and vanities are compared with those of the whole book except the entry
 * itself, and with those of the entry's earlier slots. Values are corrected in place where
 * possible, and otherwise an error names the key path at fault.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookValidator.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingString.h"
#include "Platform/Localized.h"

namespace {

const QString speedDialPrefix = QStringLiteral("**7");
const QString vanityPrefix = QStringLiteral("**8");
const QString numberCharacters = QStringLiteral("0123456789 .-()+*#");
// The star is allowed for the sake of the prefix; validateSpeedDial looks separately for one after
// it.
const QString speedDialCharacters = QStringLiteral("*0123456789");

QVXError validationError(int code, const QString &textKey, const QString &keyPath)
{
    return QVXError(QVXFritzPhoneBookValidationErrorDomain, code, Localized::string(textKey),
                    {{QVXPBValidationKeyPathKey, keyPath}});
}

// The same error, its key path inside `slotName`.
QVXError inSlot(const QVXError &error, const QString &slotName)
{
    // Turns a key path that names just the value into slot name, dot and value key, and keeps the
    // rest of the user info, so the checks of single values need not know their slot.
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(QVXPBValidationKeyPathKey,
                    slotName + u'.' + error.userInfoValue(QVXPBValidationKeyPathKey).toString());
    return QVXError(error.domain(), error.code(), error.localizedDescription(), userInfo);
}

bool consistsOf(const QString &text, const QString &allowed)
{
    for (const QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

// The first `maximum` characters, never splitting a surrogate pair.
QString shortened(const QString &text, int maximum)
{
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the next character is counted, so a text of exactly the maximum length
        // runs through the loop and comes back whole.
        if (characters == maximum)
            return text.left(i);
        // A surrogate pair takes two UTF-16 units but counts as one character, so the result can
        // have more units than the maximum.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++characters;
    }
    return text;
}

// Sets a slot's text; an absent value that stays empty stays absent.
void setText(QVariantMap &slot, const QString &key, const QString &value)
{
    if (value.isEmpty() && !slot.contains(key))
        return;
    slot.insert(key, value);
}

// A stored value in the form the checks compare: with its prefix, a one-digit
// speed dial padded, a vanity in capitals.
QString comparable(const QString &key, QString value)
{
    // Any key but the speed dial's is treated as a vanity. As a speed dial, "5" becomes "**75" and
    // then "**705", the form validateSpeedDial produces, so older short values still collide with
    // new ones.
    const QString &prefix = key == QVXPhoneBookSpeedDialKey ? speedDialPrefix : vanityPrefix;
    if (!value.startsWith(prefix))
        value.prepend(prefix);
    if (key == QVXPhoneBookSpeedDialKey)
        return value.size() == 4 ? value.insert(3, u'0') : value;
    return value.toUpper();
}

bool carriesAccessCode(const QString &type)
{
    return type == QVXPhoneNumberTypeNational || type == QVXPhoneNumberTypeInternational ||
           type == QVXPhoneNumberTypeNormalized;
}

} // namespace

// The numbering may be null; phone numbers are then kept as typed, apart from the spaces around
// them.
QVXFritzBoxPhoneBookValidator::QVXFritzBoxPhoneBookValidator(bool newFormat, QVariantList book,
                                                             std::shared_ptr<const QVXTelephoneNumbering> numbering)
    : m_newFormat(newFormat)
    , m_book(std::move(book))
    , m_numbering(std::move(numbering))
{
}

int QVXFritzBoxPhoneBookValidator::maximumNameLength(bool newFormat)
{
    return newFormat ? 31 : 19;
}

// Writes to the name only on success. In the one-number format leading exclamation marks are
// dropped first, so "!!Anna" becomes "Anna" and "!" alone counts as empty. Spaces are trimmed just
// for the test and stay in the name.
VoidResult QVXFritzBoxPhoneBookValidator::validateName(QString &name) const
{
    QString checked = name;
    if (!m_newFormat) {
        while (checked.startsWith(u'!'))
            checked.remove(0, 1);
    }
    if (checked.trimmed().isEmpty())
        return validationError(QVXFritzPhoneBookNameIsEmpty, QStringLiteral("nameIsEmpty"), QVXPhoneBookNameKey);
    name = shortened(checked, maximumNameLength(m_newFormat));
    return {};
}

// Updates the entry step by step: after an error it may already hold the checked name and the
// slots that passed before the failing one.
VoidResult QVXFritzBoxPhoneBookValidator::validateEntry(QVariantMap &entry) const
{
    QString name = entry.value(QVXPhoneBookNameKey).toString();
    if (VoidResult named = validateName(name); !named.ok())
        return named;
    entry.insert(QVXPhoneBookNameKey, name);

    // Just the slots of the current format count, so a number in a slot of the other format does
    // not satisfy the test below.
    const QStringList slotNames = QVXFritzBoxPhoneBookEntry::slotsOfFormat(m_newFormat);
    bool anyNumber = false;
    for (const QString &slotName : slotNames) {
        if (!QVXFritzBoxPhoneBookEntry::slotText(entry, slotName, QVXPhoneBookPhoneNumberKey).trimmed().isEmpty())
            anyNumber = true;
    }
    if (!anyNumber)
        return validationError(QVXFritzPhoneBookNoPhoneNumber, QStringLiteral("noPhoneNumber"),
                               QVXPhoneBookPhoneNumberKey);

    // The UID keeps the entry's own stored values from counting as taken. The two lists carry what
    // earlier slots have claimed, so two slots of one entry cannot share a speed dial or vanity
    // either.
    const quint64 uid = QVXFritzBoxPhoneBookEntry::uid(entry);
    QStringList speedDials;
    QStringList vanities;
    for (const QString &slotName : slotNames) {
        // A slot the entry lacks stays absent: whether an entry has a work slot is written to the box.
        if (!entry.contains(slotName))
            continue;
        QVariantMap values = QVXFritzBoxPhoneBookEntry::slot(entry, slotName);
        if (VoidResult checked = validateSlot(values, uid, speedDials, vanities); !checked.ok())
            return inSlot(checked.error(), slotName);
        entry.insert(slotName, values);
    }
    return {};
}

VoidResult QVXFritzBoxPhoneBookValidator::validateSlot(QVariantMap &slot, quint64 uid, QStringList &speedDials,
                                                       QStringList &vanities) const
{
    QString number = slot.value(QVXPhoneBookPhoneNumberKey).toString();
    if (VoidResult checked = validatePhoneNumber(number); !checked.ok())
        return checked;
    setText(slot, QVXPhoneBookPhoneNumberKey, number);

    QString speedDial = slot.value(QVXPhoneBookSpeedDialKey).toString();
    QString vanity = slot.value(QVXPhoneBookVanityKey).toString();
    // Without a number the slot gives up its speed dial and vanity. Returning here also keeps the
    // one-number format from assigning a speed dial to an empty slot.
    if (number.isEmpty()) {
        setText(slot, QVXPhoneBookSpeedDialKey, QString());
        setText(slot, QVXPhoneBookVanityKey, QString());
        return {};
    }
    if (VoidResult checked = validateSpeedDial(speedDial, uid, speedDials); !checked.ok())
        return checked;
    setText(slot, QVXPhoneBookSpeedDialKey, speedDial);
    if (speedDial.isEmpty())
        vanity.clear(); // a vanity needs a speed dial
    if (VoidResult checked = validateVanity(vanity, uid, vanities); !checked.ok())
        return checked;
    setText(slot, QVXPhoneBookVanityKey, vanity);

    // Claimed only after every check of the slot has passed. The vanity is recorded in the form
    // vanityNumber gives, because validateVanity looks it up in that form.
    if (!speedDial.isEmpty())
        speedDials.append(speedDial);
    if (!vanity.isEmpty())
        vanities.append(QVXTelephoneNumberingString::vanityNumber(vanity));
    return {};
}

// An "@" decides the path: without one the text is checked as a phone number, with one as a SIP
// address. An empty number is accepted here, as validateEntry has already made sure that some slot
// has one.
VoidResult QVXFritzBoxPhoneBookValidator::validatePhoneNumber(QString &number) const
{
    const QString typed = number.trimmed();
    if (typed.isEmpty()) {
        number.clear();
        return {};
    }
    const QStringList parts = typed.split(u'@');
    if (parts.size() == 1) {
        if (!consistsOf(typed, numberCharacters))
            return validationError(QVXFritzPhoneBookPhoneNumberInvalid, QStringLiteral("PhoneNumberInvalid"),
                                   QVXPhoneBookPhoneNumberKey);
        number = typed;
        // Only a number that names its own reach (national or international
        // access code) is rewritten; a local, short, service or internal number
        // gets no area code put in front of it.
        if (typed.contains(u'*') || typed.contains(u'#') || !m_numbering)
            return {};
        const QVariantMap decomposition = m_numbering->decomposeNumber(typed);
        const QString national = decomposition.value(QVXTelephoneNumberingNationalPhoneNumberKey).toString();
        const QString type = decomposition.value(QVXTelephoneNumberingOriginalTypeKey).toString();
        // The national form replaces the typed number only for the three types of
        // carriesAccessCode, and an empty result never wipes out what was typed.
        if (carriesAccessCode(type) && !national.isEmpty())
            number = national;
        return {};
    }
    bool blank = false;
    for (const QChar c : typed)
        blank = blank || c.isSpace();
    // Wants exactly one "@", something before it, a dot somewhere after it and no white space
    // inside.
    if (parts.size() == 2 && !blank && !parts.at(0).isEmpty() && parts.at(1).contains(u'.')) {
        number = typed;
        return {};
    }
    return validationError(QVXFritzPhoneBookSIPAddressInvalid, QStringLiteral("SIPAddressInvalid"),
                           QVXPhoneBookPhoneNumberKey);
}

// Leaves either an empty speed dial, which only the newer format allows, or the prefix and two
// digits. A taken speed dial is no error while another is free: the caller gets a different one
// back and must use the changed argument.
VoidResult QVXFritzBoxPhoneBookValidator::validateSpeedDial(QString &speedDial, quint64 uid,
                                                            const QStringList &takenInEntry) const
{
    QString value = speedDial.trimmed();
    if (value == speedDialPrefix)
        value.clear(); // the prefix alone dials nothing
    if (value.isEmpty()) {
        if (m_newFormat) {
            speedDial.clear();
            return {};
        }
        // Every number of the one-number format has a speed dial.
        const std::optional<QString> free = nextFree(std::nullopt, takenSpeedDials(uid, takenInEntry));
        if (!free)
            return validationError(QVXFritzPhoneBookNoSpeedDialAvailable, QStringLiteral("noSpeedDialAvailable"),
                                   QVXPhoneBookSpeedDialKey);
        speedDial = *free;
        return {};
    }
    if (!value.startsWith(speedDialPrefix))
        value.prepend(speedDialPrefix);
    if (!consistsOf(value, speedDialCharacters))
        return validationError(QVXFritzPhoneBookSpeedDialInvalid, QStringLiteral("SpeedDialInvalid"),
                               QVXPhoneBookSpeedDialKey);
    // Prefix and two digits make five characters, so "123" turns into "**7123" and is refused
    // here.
    if (value.size() >= 6)
        return validationError(QVXFritzPhoneBookSpeedDialOutOfRange, QStringLiteral("SpeedDialOutOfRange"),
                               QVXPhoneBookSpeedDialKey);
    if (value.size() == 4)
        value.insert(3, u'0');
    // The character check above lets stars through, so "5*" arrives as "**75*" and is stopped
    // here.
    if (value.indexOf(u'*', 3) >= 0)
        return validationError(QVXFritzPhoneBookSpeedDialInvalid, QStringLiteral("SpeedDialInvalid"),
                               QVXPhoneBookSpeedDialKey);

    const QSet<QString> taken = takenSpeedDials(uid, takenInEntry);
    if (taken.contains(value)) {
        // An occupied speed dial moves on to the next free one.
        const std::optional<QString> free = nextFree(value, taken);
        if (!free)
            return validationError(QVXFritzPhoneBookNoSpeedDialAvailable, QStringLiteral("noSpeedDialAvailable"),
                                   QVXPhoneBookSpeedDialKey);
        value = *free;
    }
    speedDial = value;
    return {};
}

// Unlike a speed dial, a vanity already in use is refused and not replaced, since it is a word
// somebody chose.
VoidResult QVXFritzBoxPhoneBookValidator::validateVanity(QString &vanity, quint64 uid,
                                                         const QStringList &takenInEntry) const
{
    QString value = vanity.trimmed();
    if (value == vanityPrefix)
        value.clear(); // the prefix alone spells nothing
    if (value.isEmpty()) {
        vanity.clear();
        return {};
    }
    if (!value.startsWith(vanityPrefix))
        value.prepend(vanityPrefix);
    // Prefix and eight characters remain. The cut comes before the character check, so whatever
    // lies beyond it is dropped without an error.
    value = value.toUpper().left(11);
    for (qsizetype i = 3; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return validationError(QVXFritzPhoneBookVanityInvalid, QStringLiteral("VanityInvalid"),
                                   QVXPhoneBookVanityKey);
    }
    // Compared in the form vanityNumber gives and not as spelt, so two different words can
    // collide. The stored values come from slotValues with prefix and capitals, just like the
    // value here, which makes both sides comparable.
    const QString digits = QVXTelephoneNumberingString::vanityNumber(value);
    QSet<QString> taken;
    for (const QString &other : slotValues(QVXPhoneBookVanityKey, uid))
        taken.insert(QVXTelephoneNumberingString::vanityNumber(other));
    if (taken.contains(digits) || takenInEntry.contains(digits))
        return validationError(QVXFritzPhoneBookVanityExists, QStringLiteral("VanityExists"), QVXPhoneBookVanityKey);
    vanity = value;
    return {};
}

QSet<QString> QVXFritzBoxPhoneBookValidator::takenSpeedDials(quint64 uid, const QStringList &takenInEntry) const
{
    QSet<QString> taken = slotValues(QVXPhoneBookSpeedDialKey, uid);
    for (const QString &each : takenInEntry)
        taken.insert(each);
    return taken;
}

// Excludes no entry, so the speed dials of the whole book count as taken, including that of an
// entry being edited.
std::optional<QString> QVXFritzBoxPhoneBookValidator::nextAvailableSpeedDial(const std::optional<QString> &current) const
{
    return nextFree(current, slotValues(QVXPhoneBookSpeedDialKey, std::nullopt));
}

// Collects from the slots of allSlots and not just those of the current format. An absent UID or a
// UID of 0 leaves no entry out, so an entry without an identity is never mistaken for one in the
// book.
QSet<QString> QVXFritzBoxPhoneBookValidator::slotValues(const QString &key, std::optional<quint64> exceptUID) const
{
    QSet<QString> values;
    for (const QVariant &each : m_book) {
        const QVariantMap entry = each.toMap();
        if (exceptUID && *exceptUID != 0 && QVXFritzBoxPhoneBookEntry::uid(entry) == *exceptUID)
            continue;
        for (const QString &slotName : QVXFritzBoxPhoneBookEntry::allSlots()) {
            const QString value = QVXFritzBoxPhoneBookEntry::slotText(entry, slotName, key).trimmed();
            if (!value.isEmpty())
                values.insert(comparable(key, value));
        }
    }
    return values;
}

// Searches upwards from the number after the current one and then wraps round. For "**798" it
// tries 99, then 00 to 98, so the current number itself comes last. Without a current one the
// first loop covers 00 to 99 and the second does not run.
std::optional<QString> QVXFritzBoxPhoneBookValidator::nextFree(const std::optional<QString> &current,
                                                               const QSet<QString> &taken)
{
    auto candidate = [](int number) { return speedDialPrefix + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); };
    int start = 0;
    int last = -1; // how far the search wraps round
    if (current && current->size() > 3) {
        const int number = current->mid(3).toInt();
        start = number + 1;
        // The limit keeps the second loop within two digits when the current number is above 99;
        // the first loop then finds nothing to do.
        last = std::min(number, 99);
    }
    for (int number = start; number <= 99; ++number) {
        if (!taken.contains(candidate(number)))
            return candidate(number);
    }
    for (int number = 0; number <= last; ++number) {
        if (!taken.contains(candidate(number)))
            return candidate(number);
    }
    return std::nullopt;
}
