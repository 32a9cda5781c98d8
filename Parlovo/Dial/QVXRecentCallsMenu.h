#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

class QAction;
class QMenu;

// Items of a recent-calls menu with this tag are the menu's own and stay.
inline constexpr int QVXFixedMenuItemTag = 100;

namespace QVXRecentCallsMenu {

void setTag(QAction *action, int tag);
int tag(const QAction *action);

// Fills a menu with the recent calls (QVXRecentCallsSource's records, newest
// first): every item without the fixed tag goes, then one item per call with a
// number: its kind's image, the name (or the number) and, in the menu's
// right-hand column, the number (or the area for a call known only by its
// area). Choosing one hands its number to `redial`. The dial panel's menu and
// the status item's menu are both filled so.
void fill(QMenu &menu, const QVariantList &recentCalls, const std::function<void(const QString &number)> &redial);

} // namespace QVXRecentCallsMenu
