#pragma once

#include "Library/TalvorenTools/SourceList/QVXSourceListItem.h"
#include "Library/TalvorenTools/SourceList/QVXTreeModelAdditions.h"

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QVXSourceListDelegate;
class QVXSourceListModel;
class QVXSourceListOutlineView;

// The source list of a window's left column: an outline of items (one
// QVariantMap per row, QVXSourceListItem.h) with icon, title and badge,
// grouped under parents. Once the window is shown every parent is expanded
// and the first selectable row selected; from then on one selectable row
// stays selected: when the selected row goes away, the first selectable row
// takes its place. Selection changes, expansions and collapses are reported
// by signals, with the items concerned (without their children).
class QVXSourceList : public QWidget
{
    Q_OBJECT

public:
    explicit QVXSourceList(QWidget *parent = nullptr);
    ~QVXSourceList() override;

    QVXSourceListModel *model() const { return m_model; }
    QVXSourceListOutlineView *hostingView() const { return m_view; }

    QVariantList sourceTree() const;
    void setSourceTree(const QVariantList &items);

    // The first selected item, or an empty map.
    QVariantMap selectedObject() const;
    // Selects the row of the item (compared without children); false when the
    // tree does not hold it or the row cannot be selected.
    bool selectObject(const QVariantMap &item);
    QModelIndex indexOfObject(const QVariantMap &item) const;

    bool isObjectExpanded(const QVariantMap &item) const;
    void expandObject(const QVariantMap &item);
    // A "noDisclosure" row is never collapsed.
    void collapseObject(const QVariantMap &item);

    bool isSelectable(const QVariantMap &item) const;
    bool groupHeaderNonSelectable() const;
    void setGroupHeaderNonSelectable(bool nonSelectable);
    // Rows are drawn without badges (during the first run).
    bool noBadges() const;
    void setNoBadges(bool noBadges);

    // The path of the first selectable row, depth first (a parent that cannot
    // be selected gives its first selectable child); none in a tree without one.
    std::optional<QVXTreeModel::IndexPath> pathToFirstSelectableItem() const;
    // Expands every parent and selects the first selectable row; done once by
    // itself after the window is first shown.
    void revealFirstSelectable();

signals:
    void selectionDidChange(const QVariantList &selectedItems);
    void objectDidExpand(const QVariantMap &item);
    void objectDidCollapse(const QVariantMap &item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QModelIndex firstSelectable(const QModelIndex &parent) const;
    void selectionChanged();
    void keepSomethingSelected();

    QVXSourceListModel *m_model;
    QVXSourceListOutlineView *m_view;
    QVXSourceListDelegate *m_delegate;
    bool m_revealed = false;
    bool m_correctionDue = false;
};
