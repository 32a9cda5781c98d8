#pragma once

#include "Platform/Result.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

inline const QString QVXGlobalHotKeyErrorDomain = QStringLiteral("QVXGlobalHotKeyErrorDomain");

enum QVXGlobalHotKeyErrorCode {
    QVXGlobalHotKeyErrorUnsupported = 1, // not an X11 session: nothing can be grabbed
    QVXGlobalHotKeyErrorInvalid = 2,     // no key, a modifier alone, or modifiers a hot key cannot carry
    QVXGlobalHotKeyErrorNoKeyCode = 3,   // the keyboard has no key for it
    QVXGlobalHotKeyErrorTaken = 4,       // another program holds the combination
};

// Key combinations as the settings store them: {"keyCode": Qt key, "modifiers": Qt
// modifier flags}, both integers. A hot key is one key with any of Shift, Ctrl, Alt
// and Meta (the Super key).
namespace HotKeyCombination {

inline const QString KeyCodeKey = QStringLiteral("keyCode");
inline const QString ModifiersKey = QStringLiteral("modifiers");

bool isValid(QKeyCombination combination);
// Nothing for a value that is not that form or no valid hot key.
std::optional<QKeyCombination> fromPropertyList(const QVariant &value);
// What is stored for "no hot key": an empty dictionary. Removing the setting
// would bring back the registered default key instead.
QVariantMap noHotKey();
// The setting says "no hot key": removed, or that empty dictionary.
bool isNoHotKey(const QVariant &value);
QVariantMap toPropertyList(QKeyCombination combination);
// For the key recorder of the preferences (QKeySequenceEdit).
QKeySequence toKeySequence(QKeyCombination combination);
// Only a sequence of exactly one valid combination.
std::optional<QKeyCombination> fromKeySequence(const QKeySequence &sequence);
// "Meta+Ctrl+T", as Qt writes it in settings and logs.
QString text(QKeyCombination combination);

} // namespace HotKeyCombination

// Keys that work wherever the focus is, registered by name. On X11 the key is
// grabbed on the root window (once for every state of NumLock and CapsLock, or
// it would not fire while NumLock is on); anywhere else nothing can be grabbed,
// which is logged once. Main thread only; actions run there, queued.
class GlobalHotKey
{
public:
    virtual ~GlobalHotKey() = default;

    // The process's registry: the X11 one when the application runs on X11, else
    // one that takes nothing. Made on first use, after the application object.
    static std::shared_ptr<GlobalHotKey> shared();
    // Replaces what shared() answers; nullptr makes the next call choose anew.
    static void install(std::shared_ptr<GlobalHotKey> registry);

    // Grabs `combination` under `name`, replacing what that name held. Fails, logged,
    // when it cannot be grabbed; the name then holds nothing.
    virtual VoidResult registerHotKey(const QString &name, QKeyCombination combination,
                                      std::function<void()> action) = 0;
    virtual void unregisterHotKey(const QString &name) = 0;
    virtual bool isRegistered(const QString &name) const = 0;
};
