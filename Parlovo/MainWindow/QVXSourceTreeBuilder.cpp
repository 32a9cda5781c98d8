/*
 * Brings the top level of the source list model in line with a given state, in the fixed order
 * calls, answering machines, faxes, phone books. Each step receives the row where its item belongs
 * and returns the row after it, or the same row when its list is not shown, so the steps depend on
 * running in this order. Items already in place are updated rather than rebuilt, and values that
 * have not changed are not written. Children that come from the box are first reduced to unique
 * records sorted by id, then merged into the existing rows.
 */
#include "Parlovo/MainWindow/QVXSourceTreeBuilder.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Platform/Localized.h"

#include <QSet>

#include <algorithm>

namespace {

const QString PhonebookIDValueKey = QStringLiteral("PhonebookIDValue");
const QString NewPhonebookNameKey = QStringLiteral("NewPhonebookName");

// The key of the filter differs from list to list, so the caller names it. The title is translated
// here, when the item is made.
QVariantMap sourceItem(const QString &titleKey, const QString &icon, const QString &contentViewID,
                       const QString &filterKey, int filter, bool noDisclosure)
{
    return {
        {QVXSourceListItemTitleKey, Localized::string(titleKey)},
        {QVXSourceListNodeIconKey, icon},
        {QVXContentViewIDKey, contentViewID},
        {filterKey, filter},
        {QVXSourceListNoDisclosureKey, noDisclosure},
    };
}

QVariantMap withChildren(QVariantMap item, const QVariantList &children)
{
    item.insert(QVXSourceListChildrenKey, children);
    return item;
}

QVariantMap withBadge(QVariantMap item, const QVariant &badge)
{
    // Without a badge the key is left out altogether, which is the state setValue() takes as "no
    // badge".
    if (badge.isValid())
        item.insert(QVXSourceListItemBadgeKey, badge);
    return item;
}

} // namespace

QVXSourceTreeBuilder::QVXSourceTreeBuilder(QVXSourceListModel &model)
    : m_model(model)
{
}

QVariant QVXSourceTreeBuilder::badge(int count)
{
    // 3 gives the text "3"; 0 gives an invalid value, which stands for no badge.
    return count == 0 ? QVariant() : QVariant(QString::number(count));
}

void QVXSourceTreeBuilder::rebuildSourceTree(const QVXSourceTreeState &state)
{
    // With all four lists shown the items take rows 0 to 3; without faxes the fax step returns 2
    // again and the phone book takes row 2.
    int row = rebuildCallsListAtIndex(state, 0);
    row = rebuildTAMAtIndex(state, row);
    row = rebuildFaxAtIndex(state, row);
    row = rebuildPhoneBookAtIndex(state, row);
    // What follows belongs to no list the window has (any more).
    if (row < m_model.rowCount())
        m_model.removeRows(row, m_model.rowCount() - row);
}

bool QVXSourceTreeBuilder::isItemOf(int row, const QString &contentViewID) const
{
    // The row may lie one past the end; the bounds test comes first, so the model is not asked for
    // an item that does not exist.
    return row < m_model.rowCount()
        && m_model.item(m_model.index(row, 0)).value(QVXContentViewIDKey).toString() == contentViewID;
}

void QVXSourceTreeBuilder::removeItemsOf(int row, const QString &contentViewID)
{
    // Removing a row moves the next one up to the same number, so the row is not advanced.
    while (isItemOf(row, contentViewID))
        m_model.removeRows(row, 1);
}

QModelIndex QVXSourceTreeBuilder::ensureItem(int row, const QString &contentViewID,
                                             const std::function<QVariantMap()> &make)
{
    // An item of another list at this row is not replaced but pushed down by one; a later step
    // uses it or the final cut removes it. The item is made only when it is needed.
    if (!isItemOf(row, contentViewID))
        m_model.insertItem(QModelIndex(), row, make());
    return m_model.index(row, 0);
}

QList<QVXSourceTreeBuilder::ChildRecord>
QVXSourceTreeBuilder::childRecords(const QVariantList &records, const QString &idKey, const QString &titleKey,
                                   const std::function<QVariant(qint64)> &badgeOf)
{
    QList<ChildRecord> children;
    QSet<qint64> seen;
    for (const QVariant &value : records) {
        const QVariantMap record = value.toMap();
        const QVariant id = record.value(idKey);
        // Records without an id are skipped, and of several with the same id the first counts: ids
        // 5, 2, 5 give 2 and 5, with the title of the first 5.
        if (!id.isValid() || seen.contains(id.toLongLong()))
            continue;
        seen.insert(id.toLongLong());
        children.append({id.toLongLong(), record.value(titleKey).toString(), badgeOf(id.toLongLong())});
    }
    // mergeChildren() compares records and rows by position and relies on this order.
    std::sort(children.begin(), children.end(), [](const ChildRecord &a, const ChildRecord &b) { return a.id < b.id; });
    return children;
}

void QVXSourceTreeBuilder::setValue(const QModelIndex &index, const QString &key, const QVariant &value)
{
    const QVariantMap item = m_model.item(index);
    // An invalid value means that the key should be absent, so an absent key then needs no write.
    // Skipping equal values spares the model a change on each rebuild that brings nothing new.
    if (value.isValid() ? item.value(key) == value : !item.contains(key))
        return;
    m_model.setItemValue(index, key, value);
}

void QVXSourceTreeBuilder::removeChildren(const QModelIndex &parent)
{
    // The count is tested first so that removeRows() is not called for an empty range.
    if (const int count = m_model.rowCount(parent))
        m_model.removeRows(0, count, parent);
}

void QVXSourceTreeBuilder::mergeChildren(const QModelIndex &parent, const QString &filterKey,
                                         const QList<ChildRecord> &records,
                                         const std::function<QVariantMap(const ChildRecord &)> &makeChild)
{
    QSet<qint64> ids;
    for (const ChildRecord &record : records)
        ids.insert(record.id);
    // Going from the last row up keeps the numbers of the rows still to visit unchanged by a
    // removal. A child without an id is removed as well.
    for (int row = m_model.rowCount(parent) - 1; row >= 0; --row) {
        const QVariant id = m_model.item(m_model.index(row, 0, parent)).value(filterKey);
        if (!id.isValid() || !ids.contains(id.toLongLong()))
            m_model.removeRows(row, 1, parent);
    }
    // The children left are records' and in id order, so each record's child is
    // at its own position or missing there.
    for (int row = 0; row < records.size(); ++row) {
        const ChildRecord &record = records.at(row);
        const QModelIndex child = m_model.index(row, 0, parent);
        // With children 1 and 3 and records 1, 2 and 3, row 0 matches, row 1 holds 3 and so 2 is
        // inserted before it, and row 2 then finds 3 and keeps it.
        if (!child.isValid() || m_model.item(child).value(filterKey).toLongLong() != record.id) {
            // A new child already carries its title and badge from the record, so the updates
            // below are left out.
            m_model.insertItem(parent, row, makeChild(record));
            continue;
        }
        setValue(child, QVXSourceListItemTitleKey, record.title);
        setValue(child, QVXSourceListItemBadgeKey, record.badge);
    }
}

int QVXSourceTreeBuilder::rebuildCallsListAtIndex(const QVXSourceTreeState &state, int row)
{
    // Nothing is removed here: a calls item still in the model is pushed down by the items
    // inserted before it, or stays behind them, and goes with the final cut in
    // rebuildSourceTree().
    if (!state.callsList)
        return row;
    // Nothing in this item depends on the state, so one that is there stays as it is.
    if (isItemOf(row, QVXContentCallsList))
        return row + 1;
    const auto kind = [](const QString &titleKey, const QString &icon, int filter) {
        return sourceItem(titleKey, icon, QVXContentCallsList, QVXCallsListFilterKey, filter, true);
    };
    // The parent has filter 0 and its kinds 1 to 4, all with the same content view ID: choosing
    // any of them shows the same list with another filter.
    const QVariantList kinds{
        kind(QStringLiteral("incoming Calls"), QStringLiteral("ReceiveSuccessMediumWideTemplate"), 1),
        kind(QStringLiteral("outgoing Calls"), QStringLiteral("SendSuccessMediumWideTemplate"), 2),
        kind(QStringLiteral("missed Calls"), QStringLiteral("ReceiveNoSuccessMediumWideTemplate"), 3),
        kind(QStringLiteral("ineffective Calls"), QStringLiteral("SendNoSuccessMediumWideTemplate"), 4),
    };
    const QVariantMap calls = sourceItem(QStringLiteral("Calls List"), QStringLiteral("CallTemplate"),
                                         QVXContentCallsList, QVXCallsListFilterKey, 0, false);
    m_model.insertItem(QModelIndex(), row, withChildren(calls, kinds));
    return row + 1;
}

int QVXSourceTreeBuilder::rebuildTAMAtIndex(const QVXSourceTreeState &state, int row)
{
    // The list must exist in the window and the box must support answering machines; if either is
    // missing, the item goes.
    if (!state.tamList || !state.supportsTam) {
        removeItemsOf(row, QVXContentTAMMessages);
        return row;
    }
    const QModelIndex item = ensureItem(row, QVXContentTAMMessages, [] {
        return sourceItem(QStringLiteral("Answering Machines"), QStringLiteral("TAMTemplate"), QVXContentTAMMessages,
                          QVXTAMIDValueKey, QVXAllAnsweringMachines, true);
    });
    // The parent shows the total even while its children show their own counts.
    setValue(item, QVXSourceListItemBadgeKey, badge(state.newMessages));

    // A machine without an entry in newMessagesByTam counts as 0 and gets no badge.
    const QList<ChildRecord> records =
        childRecords(state.answeringMachines, QVXFritzBoxTAMIDValueKey, QVXFritzBoxTAMNameKey,
                     [&](qint64 id) { return badge(state.newMessagesByTam.value(id)); });
    // One machine needs no child of its own: a child left from more would filter
    // on a machine that may be gone.
    if (records.size() < 2) {
        removeChildren(item);
        setValue(item, QVXSourceListNoDisclosureKey, true);
        return row + 1;
    }
    // The item is made without a disclosure control, so it has to be switched on once there are
    // two machines or more.
    setValue(item, QVXSourceListNoDisclosureKey, false);
    mergeChildren(item, QVXTAMIDValueKey, records, [](const ChildRecord &record) {
        QVariantMap child{
            {QVXSourceListItemTitleKey, record.title},
            {QVXSourceListNodeIconKey, QStringLiteral("TAMMediumWideTemplate")},
            {QVXContentViewIDKey, QVXContentTAMMessages},
            {QVXTAMIDValueKey, record.id},
            {QVXSourceListNoDisclosureKey, true},
        };
        return withBadge(child, record.badge);
    });
    return row + 1;
}

int QVXSourceTreeBuilder::rebuildFaxAtIndex(const QVXSourceTreeState &state, int row)
{
    if (!state.faxList || !state.supportsFax) {
        removeItemsOf(row, QVXContentFaxes);
        return row;
    }
    const QModelIndex item = ensureItem(row, QVXContentFaxes, [] {
        const auto child = [](const QString &titleKey, const QString &icon, int filter) {
            return sourceItem(titleKey, icon, QVXContentFaxes, QVXFaxListFilterKey, filter, true);
        };
        // These two children are fixed and made together with the item, without badges; the code
        // after ensureItem() sets the badges for new and existing items alike.
        const QVariantList children{
            child(QStringLiteral("ReceivedFaxes"), QStringLiteral("ReceiveSuccessMediumWideTemplate"), 1),
            child(QStringLiteral("SentFaxes"), QStringLiteral("SendSuccessMediumWideTemplate"), 2),
        };
        return withChildren(sourceItem(QStringLiteral("Faxes"), QStringLiteral("FaxTemplate"), QVXContentFaxes,
                                       QVXFaxListFilterKey, 0, false),
                            children);
    });
    setValue(item, QVXSourceListItemBadgeKey, badge(state.newFaxes));
    for (int childRow = 0; childRow < m_model.rowCount(item); ++childRow) {
        const QModelIndex child = m_model.index(childRow, 0, item);
        // The child is recognised by its filter value, not by its position.
        const int filter = m_model.item(child).value(QVXFaxListFilterKey).toInt();
        if (filter == 1)
            setValue(child, QVXSourceListItemBadgeKey, badge(state.newReceivedFaxes));
        else if (filter == 2)
            setValue(child, QVXSourceListItemBadgeKey, badge(state.newSentFaxes));
    }
    return row + 1;
}

int QVXSourceTreeBuilder::rebuildPhoneBookAtIndex(const QVXSourceTreeState &state, int row)
{
    if (!state.phoneBookEditor) {
        removeItemsOf(row, QVXContentPhoneBook);
        return row;
    }
    const QModelIndex item = ensureItem(row, QVXContentPhoneBook, [] {
        return sourceItem(QStringLiteral("Phone Book"), QStringLiteral("AddressBookTemplate"), QVXContentPhoneBook,
                          QVXPhoneBookListFilterKey, QVXAllPhoneBooks, true);
    });

    // The box may list its phone books in any order; the children follow their ids.
    const QList<ChildRecord> records = childRecords(state.phonebooks, PhonebookIDValueKey, NewPhonebookNameKey,
                                                    [](qint64) { return QVariant(); });
    // The count is taken after records without an id and duplicates are dropped, so two records
    // with the same id are one phone book.
    if (records.size() < 2) {
        removeChildren(item);
        setValue(item, QVXSourceListNoDisclosureKey, true);
        // With no children the item itself has to be selectable, or the phone book could not be
        // opened from the source list.
        setValue(item, QVXSourceListNonSelectableKey, false);
        return row + 1;
    }
    setValue(item, QVXSourceListNoDisclosureKey, false);
    // From two phone books on, the item is a mere heading and a book is chosen through its child,
    // unlike the answering machines, whose parent is not made unselectable here.
    setValue(item, QVXSourceListNonSelectableKey, true);
    // The records carry no badge, so the child is made without one and a merge leaves it that way.
    mergeChildren(item, QVXPhoneBookListFilterKey, records, [](const ChildRecord &record) {
        return QVariantMap{
            {QVXSourceListItemTitleKey, record.title},
            {QVXSourceListNodeIconKey, QStringLiteral("AdressBookMediumWideTemplate")},
            {QVXContentViewIDKey, QVXContentPhoneBook},
            {QVXPhoneBookListFilterKey, record.id},
            {QVXSourceListNoDisclosureKey, true},
        };
    });
    return row + 1;
}
