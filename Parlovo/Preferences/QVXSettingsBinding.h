#pragma once

#include "Platform/Subscription.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QObject;
class UserDefaults;

// Ties a control to a setting both ways: the control shows the setting and
// follows every change of it, made here or elsewhere, and only what the user
// does to the control is written. Each binding is one subscription, kept by the
// page for its life.
namespace QVXSettingsBinding {

// Calls `update` with the key's value now and after each change, on the thread of
// `context` (changes made on other threads are queued there).
Subscription follow(QObject &context, const std::shared_ptr<UserDefaults> &defaults, const QString &key,
                    std::function<void(const QVariant &value)> update);

// Ticked: YES.
Subscription bindCheckBox(QCheckBox &box, const std::shared_ptr<UserDefaults> &defaults, const QString &key);
// The text once the user has finished editing it (Return or leaving the field), trimmed.
Subscription bindLineEdit(QLineEdit &edit, const std::shared_ptr<UserDefaults> &defaults, const QString &key);
// The chosen item's data; a value no item has shows no choice.
Subscription bindComboBox(QComboBox &box, const std::shared_ptr<UserDefaults> &defaults, const QString &key);

// Writes, logging a write that did not reach the settings file (the value still applies).
void store(UserDefaults &defaults, const QString &key, const QVariant &value);

} // namespace QVXSettingsBinding
