#pragma once

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/Result.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The box's rules for one phone-book entry, checked before it is written: the
// name's length, what a number may hold, speed dials "**7" + two digits and
// vanities "**8" + up to eight letters or digits, each unique in the phone
// book. Values are corrected in place where the box would take the corrected
// form; everything else fails with a QVXFritzPhoneBookValidationErrorDomain
// error naming the faulty value's key path.
class QVXFritzBoxPhoneBookValidator
{
public:
    // `book`: the entries speed dials and vanities must be unique among; an
    // entry with the same identity as the one checked is that entry itself.
    QVXFritzBoxPhoneBookValidator(bool newFormat, QVariantList book,
                                  std::shared_ptr<const QVXTelephoneNumbering> numbering);

    // 31 characters in the three-number format, 19 in the one-number format.
    static int maximumNameLength(bool newFormat);

    // An empty name fails; a longer one is shortened. In the one-number format
    // leading "!" go: the box would take them for the "important" mark.
    VoidResult validateName(QString &name) const;
    // The name, then each slot of the format (numbers normalised, speed dial and
    // vanity completed, moved to a free value or cleared); each slot is stored
    // back once it passed, so an error leaves the earlier slots corrected.
    VoidResult validateEntry(QVariantMap &entry) const;

    // Empty passes. An internet-telephony address user@host stays as typed; a
    // number that carries its national or international access code becomes
    // its national form; short, service, internal and "*"/"#" numbers stay as typed.
    VoidResult validatePhoneNumber(QString &number) const;
    // `uid`: the entry's identity; `takenInEntry`: the values of its slots checked before.
    VoidResult validateSpeedDial(QString &speedDial, quint64 uid, const QStringList &takenInEntry) const;
    // `takenInEntry`: the keypad digits of the vanities of its slots checked before.
    VoidResult validateVanity(QString &vanity, quint64 uid, const QStringList &takenInEntry) const;

    // The first speed dial after `current` (wrapping round to it) that no entry of the book holds.
    std::optional<QString> nextAvailableSpeedDial(const std::optional<QString> &current) const;

private:
    VoidResult validateSlot(QVariantMap &slot, quint64 uid, QStringList &speedDials, QStringList &vanities) const;
    QSet<QString> slotValues(const QString &key, std::optional<quint64> exceptUID) const;
    // Speed dials of the other entries and of the slots of this one checked before.
    QSet<QString> takenSpeedDials(quint64 uid, const QStringList &takenInEntry) const;
    static std::optional<QString> nextFree(const std::optional<QString> &current, const QSet<QString> &taken);

    bool m_newFormat;
    QVariantList m_book;
    std::shared_ptr<const QVXTelephoneNumbering> m_numbering;
};
