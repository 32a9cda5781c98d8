/*
 * Rebuilds the changing part of a menu from recent-call records. Filling first clears what an
 * earlier fill left, telling it from the menu's own items by an integer tag kept as a dynamic
 * property on the action, then appends one item per record with a number. Fixed items must
 * therefore be tagged before the menu is filled, and they end up above the calls.
 */
#include "Parlovo/Dial/QVXRecentCallsMenu.h"

#include "Parlovo/CallManager/QVXRecentCallsSource.h"
#include "Parlovo/UI/QVXTemplateIcon.h"

#include <QAction>
#include <QMenu>

namespace {

const char *const TagProperty = "qvxMenuItemTag";

QString imageForType(int type)
{
    switch (type) {
    case 1: return QStringLiteral("ReceiveSuccessTemplate");
    case 2: return QStringLiteral("ReceiveNoSuccessTemplate");
    case 3: return QStringLiteral("SendSuccessTemplate");
    case 4: return QStringLiteral("SendNoSuccessTemplate");
    default: return {};
    }
}

// Menu texts give "&" a meaning of its own.
QString plain(QString text)
{
    // A tab would start the right-hand column, so one inside a name becomes a blank; "A&B" turns
    // into "A&&B" and is shown as "A&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

} // namespace

namespace QVXRecentCallsMenu {

void setTag(QAction *action, int tag)
{
    action->setProperty(TagProperty, tag);
}

int tag(const QAction *action)
{
    // An action that was never tagged has no such property and gives 0, so it counts as
    // replaceable.
    return action->property(TagProperty).toInt();
}

void fill(QMenu &menu, const QVariantList &recentCalls, const std::function<void(const QString &)> &redial)
{
    for (QAction *action : menu.actions()) {
        if (tag(action) != QVXFixedMenuItemTag) {
            menu.removeAction(action);
            // removeAction only takes the item off the menu; an action with another parent is left
            // to that owner.
            if (action->parent() == &menu)
                delete action;
        }
    }
    for (const QVariant &each : recentCalls) {
        const QVariantMap call = each.toMap();
        const QString number = call.value(QVXRecentCallRemotePhoneNumberKey).toString().trimmed();
        if (number.isEmpty())
            continue;
        const QString name = call.value(QVXRecentCallNameKey).toString().trimmed();
        QString title = number;
        QString right;
        if (!name.isEmpty()) {
            // A name that is only the area comes second, after the number.
            const bool areaOnly = call.value(QVXRecentCallAddressBookURIKey).toString().isEmpty()
                                  && call.value(QVXRecentCallNameIsAreaKey).toBool();
            title = areaOnly ? number : name;
            right = areaOnly ? name : number;
        }
        QString text = plain(title);
        if (!right.isEmpty())
            text += QLatin1Char('\t') + plain(right);
        QAction *action = menu.addAction(text);
        const QString image = imageForType(call.value(QVXRecentCallTypeKey).toInt());
        if (!image.isEmpty())
            action->setIcon(QVXTemplateIcon::icon(image));
        action->setData(number);
        // The lambda holds its own copies of the callback and the number, so neither has to
        // outlive this call.
        QObject::connect(action, &QAction::triggered, &menu, [redial, number] { redial(number); });
    }
}

} // namespace QVXRecentCallsMenu
