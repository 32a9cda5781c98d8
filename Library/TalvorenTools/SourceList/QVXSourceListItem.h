#pragma once

#include <QString>

// The keys of a source-list item: one QVariantMap per row. Items may carry
// further keys of their users (the list a row shows, its filter); an absent
// flag counts as false.
inline const QString QVXSourceListItemTitleKey = QStringLiteral("title");
// A QIcon, or a name the source list's icon provider turns into one.
inline const QString QVXSourceListNodeIconKey = QStringLiteral("nodeIcon");
// The text of the badge; absent: no badge.
inline const QString QVXSourceListItemBadgeKey = QStringLiteral("badge");
// A QVariantList of child items.
inline const QString QVXSourceListChildrenKey = QStringLiteral("children");
// A group row: its title in capitals.
inline const QString QVXSourceListIsGroupHeaderKey = QStringLiteral("isGroupHeader");
// No disclosure triangle, and the row cannot be collapsed.
inline const QString QVXSourceListNoDisclosureKey = QStringLiteral("noDisclosure");
// The row cannot be selected.
inline const QString QVXSourceListNonSelectableKey = QStringLiteral("nonSelectable");
