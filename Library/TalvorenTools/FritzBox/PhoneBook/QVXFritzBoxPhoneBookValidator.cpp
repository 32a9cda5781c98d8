/*
 * Checks and corrects one phone-book entry in place, stopping at the first value that cannot be
 * corrected. validateEntry handles the name, then makes sure some slot has a number, then passes
 * each present slot through number, speed dial and vanity in that order, because each step depends
 * on the one before. Two lists travel from slot to slot so that codes within the entry are
 * compared with each other as well as with the book given to the constructor. The book itself is
 * only read: a corrected entry does not enter it, so checking several new entries needs a fresh
 * validator with an updated book.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookValidator.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingString.h"
#include "Parlovo/TR064/QVXDialCode.h"
#include "Platform/Localized.h"

namespace {

const QString numberCharacters = QStringLiteral("0123456789 .-()+*#");
// The star is let through here so that a code with one reaches the length check first: "1*3" is
// reported as out of range, "1*" as invalid.
const QString speedDialCharacters = QStringLiteral("*0123456789");
constexpr int speedDialDigits = 2;
constexpr int vanityLength = 8;

QVXError validationError(int code, const QString &textKey, const QString &keyPath)
{
    // The key path holds just the field at this point; inSlot puts the slot's name in front when
    // the error leaves validateEntry.
    return QVXError(QVXFritzPhoneBookValidationErrorDomain, code, Localized::string(textKey),
                    {{QVXPBValidationKeyPathKey, keyPath}});
}

// The same error, its key path inside `slotName`.
QVXError inSlot(const QVXError &error, const QString &slotName)
{
    // Works on a copy of the user info, so whatever else the error carries survives and only the
    // key path changes.
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(QVXPBValidationKeyPathKey,
                    slotName + u'.' + error.userInfoValue(QVXPBValidationKeyPathKey).toString());
    return QVXError(error.domain(), error.code(), error.localizedDescription(), userInfo);
}

bool consistsOf(const QString &text, const QString &allowed)
{
    // Empty text passes, so callers deal with emptiness before they ask.
    for (const QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

// The first `maximum` characters, never splitting a surrogate pair.
QString shortened(const QString &text, int maximum)
{
    // Counts code points, not QChars: 19 emoji outside the basic plane take 38 QChars and still
    // fit a limit of 19. A lone surrogate counts as one character.
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (characters == maximum)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++characters;
    }
    return text;
}

// Sets a slot's text; an absent value that stays empty stays absent.
void setText(QVariantMap &slot, const QString &key, const QString &value)
{
    // A key that is already there is overwritten even with empty text, which is how a code gets
    // cleared.
    if (value.isEmpty() && !slot.contains(key))
        return;
    slot.insert(key, value);
}

QVXDialCode::Kind kindOf(const QString &key)
{
    // Any key other than the speed dial's is read as a vanity, so a third kind of code would need
    // its own case here.
    return key == QVXPhoneBookSpeedDialKey ? QVXDialCode::Kind::SpeedDial : QVXDialCode::Kind::Vanity;
}

bool carriesAccessCode(const QString &type)
{
    return type == QVXPhoneNumberTypeNational || type == QVXPhoneNumberTypeInternational ||
           type == QVXPhoneNumberTypeNormalized;
}

} // namespace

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

VoidResult QVXFritzBoxPhoneBookValidator::validateName(QString &name) const
{
    // The work is done on a copy, so a name that fails is left as it was. In the one-number format
    // "!!Anna" becomes "Anna", while "!" alone ends up empty and fails. Trimming serves the test
    // alone; spaces around an accepted name are kept.
    QString checked = name;
    if (!m_newFormat) {
        while (checked.startsWith(u'!'))
            checked.remove(0, 1);
    }
    if (checked.trimmed().isEmpty())
        return validationError(QVXFritzPhoneBookNameIsEmpty, QStringLiteral("nameIsEmpty"), QVXPhoneBookNameKey);
    // Cutting comes after the marks are removed, so they do not use up any of the allowed length.
    name = shortened(checked, maximumNameLength(m_newFormat));
    return {};
}

VoidResult QVXFritzBoxPhoneBookValidator::validateEntry(QVariantMap &entry) const
{
    QString name = entry.value(QVXPhoneBookNameKey).toString();
    if (VoidResult named = validateName(name); !named.ok())
        return named;
    // Stored before the slots are looked at, so the name stays corrected even if a later check
    // fails.
    entry.insert(QVXPhoneBookNameKey, name);

    // A number in a slot outside this format does not count towards the required one.
    const QStringList slotNames = QVXFritzBoxPhoneBookEntry::slotsOfFormat(m_newFormat);
    bool anyNumber = false;
    for (const QString &slotName : slotNames) {
        if (!QVXFritzBoxPhoneBookEntry::slotText(entry, slotName, QVXPhoneBookPhoneNumberKey).trimmed().isEmpty())
            anyNumber = true;
    }
    if (!anyNumber)
        return validationError(QVXFritzPhoneBookNoPhoneNumber, QStringLiteral("noPhoneNumber"),
                               QVXPhoneBookPhoneNumberKey);

    // Both lists start empty for each entry and grow slot by slot. If two slots ask for speed dial
    // 05, the first keeps it and the second moves on, to 06 if that is free.
    const quint64 uid = QVXFritzBoxPhoneBookEntry::uid(entry);
    QStringList speedDials;
    QStringList vanities;
    for (const QString &slotName : slotNames) {
        // A slot the entry lacks stays absent: whether an entry has a work slot is written to the box.
        if (!entry.contains(slotName))
            continue;
        // The slot is edited as a copy and put back after it passes, so a failing slot stays
        // untouched in the entry.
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
    // Codes without a number are dropped unchecked and never reach the lists, so a later slot may
    // still use them.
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

    // Recorded once the whole slot has passed, in the forms the later comparisons use: speed dials
    // as stored, vanities as keypad digits.
    if (!speedDial.isEmpty())
        speedDials.append(speedDial);
    if (!vanity.isEmpty())
        vanities.append(QVXTelephoneNumberingString::vanityNumber(vanity));
    return {};
}

VoidResult QVXFritzBoxPhoneBookValidator::validatePhoneNumber(QString &number) const
{
    const QString typed = number.trimmed();
    if (typed.isEmpty()) {
        number.clear();
        return {};
    }
    // No "@" gives one part and means a telephone number, one "@" gives two and means an address;
    // more than one falls through to the address error.
    const QStringList parts = typed.split(u'@');
    if (parts.size() == 1) {
        if (!consistsOf(typed, numberCharacters))
            return validationError(QVXFritzPhoneBookPhoneNumberInvalid, QStringLiteral("PhoneNumberInvalid"),
                                   QVXPhoneBookPhoneNumberKey);
        // The trimmed text is the result unless the lookup below replaces it, so the early return
        // and an unknown national form both keep what was typed.
        number = typed;
        // Only a number that names its own reach (national or international
        // access code) is rewritten; a local, short, service or internal number
        // gets no area code put in front of it.
        if (typed.contains(u'*') || typed.contains(u'#') || !m_numbering)
            return {};
        const QVariantMap decomposition = m_numbering->decomposeNumber(typed);
        const QString national = decomposition.value(QVXTelephoneNumberingNationalPhoneNumberKey).toString();
        const QString type = decomposition.value(QVXTelephoneNumberingOriginalTypeKey).toString();
        if (carriesAccessCode(type) && !national.isEmpty())
            number = national;
        return {};
    }
    // Typed text is already trimmed, so this finds white space inside the address. The user part
    // must not be empty and the host part needs a dot.
    bool blank = false;
    for (const QChar c : typed)
        blank = blank || c.isSpace();
    if (parts.size() == 2 && !blank && !parts.at(0).isEmpty() && parts.at(1).contains(u'.')) {
        number = typed;
        return {};
    }
    return validationError(QVXFritzPhoneBookSIPAddressInvalid, QStringLiteral("SIPAddressInvalid"),
                           QVXPhoneBookPhoneNumberKey);
}

VoidResult QVXFritzBoxPhoneBookValidator::validateSpeedDial(QString &speedDial, quint64 uid,
                                                            const QStringList &takenInEntry) const
{
    const QVXDialCode parsed = QVXDialCode::speedDial(speedDial);
    if (parsed.isEmpty()) {
        if (m_newFormat) {
            // Text that parses to nothing is also replaced by an empty string, so no remnant is
            // stored.
            speedDial.clear();
            return {};
        }
        // Every number of the one-number format has a speed dial.
        const std::optional<QString> free = nextFree(std::nullopt, takenSpeedDials(uid, takenInEntry));
        // Happens once 00 to 99 are all in use.
        if (!free)
            return validationError(QVXFritzPhoneBookNoSpeedDialAvailable, QStringLiteral("noSpeedDialAvailable"),
                                   QVXPhoneBookSpeedDialKey);
        speedDial = *free;
        return {};
    }
    const QString &digits = parsed.code();
    if (!consistsOf(digits, speedDialCharacters))
        return validationError(QVXFritzPhoneBookSpeedDialInvalid, QStringLiteral("SpeedDialInvalid"),
                               QVXPhoneBookSpeedDialKey);
    if (digits.size() > speedDialDigits)
        return validationError(QVXFritzPhoneBookSpeedDialOutOfRange, QStringLiteral("SpeedDialOutOfRange"),
                               QVXPhoneBookSpeedDialKey);
    if (digits.contains(u'*'))
        return validationError(QVXFritzPhoneBookSpeedDialInvalid, QStringLiteral("SpeedDialInvalid"),
                               QVXPhoneBookSpeedDialKey);

    // Compared in stored form, the same form takenSpeedDials collects, so different spellings of
    // one code still collide.
    QString value = parsed.stored();
    const QSet<QString> taken = takenSpeedDials(uid, takenInEntry);
    // The change is silent: with 41 taken and 42 free, the caller gets 42 and no error, so the
    // value must be read back after the call.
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

VoidResult QVXFritzBoxPhoneBookValidator::validateVanity(QString &vanity, quint64 uid,
                                                         const QStringList &takenInEntry) const
{
    const QVXDialCode parsed = QVXDialCode::vanity(vanity);
    if (parsed.isEmpty()) {
        vanity.clear();
        return {};
    }
    // Cut after the capitals: "ß" becomes "SS".
    const QString letters = parsed.code().left(vanityLength);
    // Explicit ranges rather than a letter test, since "Ä" is a letter but has to fail. Characters
    // after the eighth were cut off already and cannot cause an error.
    for (const QChar c : letters) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return validationError(QVXFritzPhoneBookVanityInvalid, QStringLiteral("VanityInvalid"),
                                   QVXPhoneBookVanityKey);
    }
    const QString value = QVXDialCode::vanity(letters).stored();
    // Uniqueness is judged by the keys pressed, not the letters: "ABC" and "CAB" both dial 222 and
    // collide. Unlike a speed dial, a taken vanity fails instead of moving on.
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

std::optional<QString> QVXFritzBoxPhoneBookValidator::nextAvailableSpeedDial(const std::optional<QString> &current) const
{
    // No entry is excluded here, so codes of the entry being edited count as taken too if the book
    // contains it.
    return nextFree(current, slotValues(QVXPhoneBookSpeedDialKey, std::nullopt));
}

QSet<QString> QVXFritzBoxPhoneBookValidator::slotValues(const QString &key, std::optional<quint64> exceptUID) const
{
    QSet<QString> values;
    for (const QVariant &each : m_book) {
        const QVariantMap entry = each.toMap();
        // The numbers a contact keeps outside its slots stay as they are, the checked entry's own as well.
        for (const QString &kept : QVXFritzBoxPhoneBookEntry::keptCodes(entry, key))
            values.insert(kept);
        // Identity 0 means none: it excludes nothing, so entries without an identity are not taken
        // for one another.
        if (exceptUID && *exceptUID != 0 && QVXFritzBoxPhoneBookEntry::uid(entry) == *exceptUID)
            continue;
        // Looks through all slots, not just those of the current format, so a code in a slot the
        // format does not use still blocks that value.
        for (const QString &slotName : QVXFritzBoxPhoneBookEntry::allSlots()) {
            const QVXDialCode value = QVXDialCode::parse(kindOf(key), QVXFritzBoxPhoneBookEntry::slotText(entry, slotName, key));
            if (!value.isEmpty())
                values.insert(value.stored());
        }
    }
    return values;
}

std::optional<QString> QVXFritzBoxPhoneBookValidator::nextFree(const std::optional<QString> &current,
                                                               const QSet<QString> &taken)
{
    auto candidate = [](int number) { return QVXDialCode::speedDial(QString::number(number)).stored(); };
    // After 98 the search tries 99, then 0 to 98. Without a current value it runs from 0 to 99
    // once, and last = -1 keeps the second loop from running.
    int start = 0;
    int last = -1; // how far the search wraps round
    const QVXDialCode from = QVXDialCode::speedDial(current.value_or(QString()));
    if (!from.isEmpty()) {
        const int number = from.code().toInt();
        start = number + 1;
        // The cap keeps the wrapped search within two digits: a current value of 120 skips the
        // first loop and searches 0 to 99.
        last = std::min(number, 99);
    }
    for (int number = start; number <= 99; ++number) {
        if (!taken.contains(candidate(number)))
            return candidate(number);
    }
    // The current value comes last, so it is returned when nothing else is free and it is not
    // itself taken.
    for (int number = 0; number <= last; ++number) {
        if (!taken.contains(candidate(number)))
            return candidate(number);
    }
    return std::nullopt;
}
