/*
 * Converts hot key combinations between Qt's type, the stored dictionary, key sequences and text,
 * and decides which are acceptable. Both readers, fromPropertyList and fromKeySequence, pass their
 * result through isValid, while the writers convert what they are given unchecked.
 */
#include "Platform/GlobalHotKey/GlobalHotKey.h"

#include <QVariantMap>

namespace {

constexpr Qt::KeyboardModifiers hotKeyModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// An integer of the stored form: a whole number of the plist's integer kinds.
std::optional<qint64> integer(const QVariant &value)
{
    // Text, floating-point and boolean values are refused, as is a missing entry, which arrives as
    // an invalid QVariant. An unsigned value too large for qint64 turns negative and fails the
    // caller's range check.
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

namespace HotKeyCombination {

bool isValid(QKeyCombination combination)
{
    const int key = combination.key();
    if (key == 0 || key == Qt::Key_unknown || isModifierKey(key))
        return false;
    // One foreign modifier refuses the whole combination instead of being dropped, so Ctrl with
    // the keypad flag is invalid.
    return (combination.keyboardModifiers() & ~hotKeyModifiers) == Qt::NoModifier;
}

std::optional<QKeyCombination> fromPropertyList(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap form = value.toMap();
    const std::optional<qint64> key = integer(form.value(KeyCodeKey));
    const std::optional<qint64> modifiers = integer(form.value(ModifiersKey));
    // Key and modifiers share one int in Qt: neither may reach into the other's bits.
    const qint64 modifierBits = qint64(quint32(Qt::KeyboardModifierMask));
    // The modifier mask is 0xfe000000, which leaves 0x01ffffff for keys. Key 0x54 (T) with
    // modifiers 0x14000000 (Meta and Ctrl) passes; key 0x04000054 is refused because it carries
    // the Ctrl bit.
    const qint64 keyBits = 0xffffffff & ~modifierBits;
    if (!key || !modifiers || *key <= 0 || (*key & ~keyBits) != 0 || *modifiers < 0 || (*modifiers & ~modifierBits) != 0)
        return std::nullopt;
    const QKeyCombination combination{Qt::KeyboardModifiers(int(*modifiers)), Qt::Key(int(*key))};
    if (!isValid(combination))
        return std::nullopt;
    return combination;
}

QVariantMap noHotKey() { return {}; }

bool isNoHotKey(const QVariant &value)
{
    // A malformed, non-empty value is not "no hot key", yet fromPropertyList gives nothing for it
    // either; callers can tell the two cases apart.
    return !value.isValid() || (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty());
}

QVariantMap toPropertyList(QKeyCombination combination)
{
    return {{KeyCodeKey, int(combination.key())}, {ModifiersKey, int(combination.keyboardModifiers().toInt())}};
}

QKeySequence toKeySequence(QKeyCombination combination)
{
    return QKeySequence(combination);
}

std::optional<QKeyCombination> fromKeySequence(const QKeySequence &sequence)
{
    // An empty sequence counts 0 and "Ctrl+K, Ctrl+C" counts 2; both are refused before
    // sequence[0] is read.
    if (sequence.count() != 1 || !isValid(sequence[0]))
        return std::nullopt;
    return sequence[0];
}

QString text(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

} // namespace HotKeyCombination
