/*
 * Each binding has two halves: a signal of the control that passes the user's change to store, and
 * follow, which brings the setting's value into the control. The halves do not feed each other,
 * because clicked and activated come from the user alone and the line edit checks its modified
 * flag. The control's half holds the settings weakly, so a binding does not keep them alive.
 */
#include "Parlovo/Preferences/QVXSettingsBinding.h"

#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QThread>

namespace QVXSettingsBinding {

Subscription follow(QObject &context, const std::shared_ptr<UserDefaults> &defaults, const QString &key,
                    std::function<void(const QVariant &value)> update)
{
    // Shared so that a call already queued still has its function after the subscription has
    // ended. The first call runs directly on the caller's thread, so follow has to be called on
    // the thread of the context.
    auto shared = std::make_shared<std::function<void(const QVariant &)>>(std::move(update));
    (*shared)(defaults->value(key));
    return defaults->observe(key, [target = QPointer<QObject>(&context), shared](const QVariant &value) {
        if (!target)
            return;
        // Qt drops a queued call when its target is destroyed first. The updates of the bindings
        // rely on this, as they hold a plain reference to their control.
        if (QThread::currentThread() == target->thread())
            (*shared)(value);
        else
            QMetaObject::invokeMethod(target, [shared, value] { (*shared)(value); }, Qt::QueuedConnection);
    });
}

void store(UserDefaults &defaults, const QString &key, const QVariant &value)
{
    if (const VoidResult written = defaults.setValue(key, value); !written.ok())
        Log::error(QStringLiteral("Preferences"),
                   QStringLiteral("%1 applies but is not saved: %2").arg(key, written.error().localizedDescription()));
}

Subscription bindCheckBox(QCheckBox &box, const std::shared_ptr<UserDefaults> &defaults, const QString &key)
{
    // clicked comes from the user (mouse, Space, the mnemonic), never from setChecked.
    QObject::connect(&box, &QCheckBox::clicked, &box, [weak = std::weak_ptr<UserDefaults>(defaults), key](bool checked) {
        // Once the settings are gone a click changes the box but writes nothing.
        if (const std::shared_ptr<UserDefaults> settings = weak.lock())
            store(*settings, key, checked);
    });
    return follow(box, defaults, key, [&box](const QVariant &value) { box.setChecked(UserDefaults::boolFromValue(value)); });
}

Subscription bindLineEdit(QLineEdit &edit, const std::shared_ptr<UserDefaults> &defaults, const QString &key)
{
    // Modified only by typing: a text set from the setting writes nothing back.
    QObject::connect(&edit, &QLineEdit::editingFinished, &edit, [&edit, weak = std::weak_ptr<UserDefaults>(defaults), key] {
        const std::shared_ptr<UserDefaults> settings = weak.lock();
        // Leaving a field can end editing without any typing; that must not write.
        if (!settings || !edit.isModified())
            return;
        // Return and the later loss of focus can both end editing; with the flag cleared the
        // second one finds nothing to write.
        edit.setModified(false);
        const QString text = edit.text().trimmed();
        if (text != edit.text())
            edit.setText(text);
        // With "42" stored, typing " 42 " puts the field back to "42" and skips the write, so
        // observers are not called for nothing.
        if (text != settings->stringValue(key))
            store(*settings, key, text);
    });
    return follow(edit, defaults, key, [&edit](const QVariant &value) {
        const QString text = value.toString();
        // What the user is typing stays until it is finished.
        if (edit.text() != text && !(edit.hasFocus() && edit.isModified()))
            edit.setText(text);
    });
}

Subscription bindComboBox(QComboBox &box, const std::shared_ptr<UserDefaults> &defaults, const QString &key)
{
    // activated comes from the user only.
    QObject::connect(&box, &QComboBox::activated, &box, [&box, weak = std::weak_ptr<UserDefaults>(defaults), key](int index) {
        if (const std::shared_ptr<UserDefaults> settings = weak.lock(); settings && index >= 0)
            store(*settings, key, box.itemData(index));
    });
    return follow(box, defaults, key, [&box](const QVariant &value) { box.setCurrentIndex(box.findData(value.toString())); });
}

} // namespace QVXSettingsBinding
