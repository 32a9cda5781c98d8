#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QVXSourceListModel;

// What the source tree shows: which lists the window has and what the box and
// the lists report.
struct QVXSourceTreeState
{
    bool callsList = false;

    bool tamList = false;
    bool supportsTam = false;
    // The box's answering machines ("TAMNAME", "TAMIDValue").
    QVariantList answeringMachines;
    int newMessages = 0;
    QHash<qint64, int> newMessagesByTam;

    bool faxList = false;
    bool supportsFax = false;
    int newFaxes = 0;
    int newReceivedFaxes = 0;
    int newSentFaxes = 0;

    bool phoneBookEditor = false;
    // The box's phone books ("PhonebookIDValue", "NewPhonebookName"), in any order.
    QVariantList phonebooks;
};

// Builds and keeps current the items of the main window's source list: calls
// with their four kinds, answering machines, faxes (received, sent) and phone
// books, in that order from the top. Each step finds its top-level item at the
// row it is given, makes it when it is missing, removes it when its list is
// not available, updates badges, titles and children, and returns the row of
// the next step. Rows are changed in place, so an item keeps its identity (and
// the selection) across rebuilds while it stays. Answering machines and phone
// books get a child each only while there are two or more of them.
class QVXSourceTreeBuilder
{
public:
    explicit QVXSourceTreeBuilder(QVXSourceListModel &model);

    void rebuildSourceTree(const QVXSourceTreeState &state);

    int rebuildCallsListAtIndex(const QVXSourceTreeState &state, int row);
    int rebuildTAMAtIndex(const QVXSourceTreeState &state, int row);
    int rebuildFaxAtIndex(const QVXSourceTreeState &state, int row);
    int rebuildPhoneBookAtIndex(const QVXSourceTreeState &state, int row);

    // The badge text of a count: none for 0.
    static QVariant badge(int count);

private:
    bool isItemOf(int row, const QString &contentViewID) const;
    // Removes the list's items at `row`.
    void removeItemsOf(int row, const QString &contentViewID);
    // The list's item at `row`, made first when another is there.
    QModelIndex ensureItem(int row, const QString &contentViewID, const std::function<QVariantMap()> &make);
    // Sets a value only where it differs, so unchanged rows are not redrawn.
    void setValue(const QModelIndex &index, const QString &key, const QVariant &value);
    void removeChildren(const QModelIndex &parent);
    // Children of `parent` follow `records` (sorted by id, no id twice): those
    // without a record go, missing ones are inserted in id order, and every
    // child takes its record's title and badge.
    struct ChildRecord
    {
        qint64 id = 0;
        QString title;
        QVariant badge;
    };
    // One per id of the records, in id order.
    static QList<ChildRecord> childRecords(const QVariantList &records, const QString &idKey, const QString &titleKey,
                                           const std::function<QVariant(qint64)> &badgeOf);
    void mergeChildren(const QModelIndex &parent, const QString &filterKey, const QList<ChildRecord> &records,
                       const std::function<QVariantMap(const ChildRecord &)> &makeChild);

    QVXSourceListModel &m_model;
};
