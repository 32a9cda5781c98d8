#pragma once

#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/Store/StoreEntity.h"
#include "Platform/Result.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class StoreDatabase;

// The store of calls, messages and faxes, as the application uses it: entries
// are inserted, changed, removed and fetched here and written to disk by save().
// Fetches see what was inserted or changed and not yet saved.
//
// The store starts in memory and is switched to a box's file once the box is
// known. Entries are named by handles that carry the store's generation: after a
// switch every old handle is dead.
//
// Main thread only (the thread the context lives on): a call from another
// thread is refused and logged. Background work hands its store work over with
// MainThreadWork.
class StoreContext : public QObject
{
    Q_OBJECT

public:
    struct Row
    {
        qint64 rowId = 0;
        // In the order of StoreEntities::attributes().
        QVariantList values;
    };

    explicit StoreContext(QObject *parent = nullptr);
    ~StoreContext() override;

    bool isInMemory() const;
    // The store's file; empty while in memory.
    QString filePath() const;
    quint64 generation() const { return m_generation; }

    // Opens and checks the file first; only once it is accepted is the current
    // store dropped. Entries of the in-memory store go over into the file unless
    // the file already has an entry of the same identity (StoreEntities::identityKeys);
    // when they cannot be written there, the switch fails. A file store is saved
    // before it is dropped (a failure is presented; its changes are the old box's).
    // On failure the current store stays in use and a refused file is left as it
    // was. Emits storeReset() after a switch.
    VoidResult switchToFile(const QString &path);

    // Errors that happen inside an operation that goes on (a failed save of the
    // store being left); by default they are logged.
    void setErrorPresenter(std::function<void(const QVXError &)> presenter);

    // A new entry with the insertion defaults (calls: read, in the box; faxes:
    // unread, in the box; messages: in the box) and the given values; one
    // entryInserted(), no change for the defaults. A null handle on failure.
    EntryHandle insert(StoreEntity entity, const QVariantMap &values = {});
    // The entry is of this store and has not been removed.
    bool isAlive(const EntryHandle &entry) const;
    // Values by attribute name (missing values are left out); nothing for a dead entry.
    std::optional<QVariantMap> values(const EntryHandle &entry) const;
    QVariant value(const EntryHandle &entry, const QString &key) const;
    std::optional<Row> row(const EntryHandle &entry) const;
    // An invalid QVariant clears a value. Refused (false, logged) for a dead entry
    // or a key the entity does not have. entryChanged() names the keys whose value changed.
    bool setValues(const EntryHandle &entry, const QVariantMap &changes);
    bool setValue(const EntryHandle &entry, const QString &key, const QVariant &value);
    bool remove(const EntryHandle &entry);

    // A named query of StoreQueries; a failure is logged with the entity's tag
    // ("ERROR <CallsListEntry> Error fetching CallsListEntry: ...").
    Result<QList<EntryHandle>> fetch(const QString &queryName, const QVariantMap &parameters = {}) const;
    // The entries of a named query, in its order, each with its value of one
    // attribute (for looking through many entries without reading them whole).
    Result<QList<std::pair<EntryHandle, QVariant>>> fetchValues(const QString &queryName, const QString &key,
                                                                const QVariantMap &parameters = {}) const;
    // Every entry of an entity with its values, by row id.
    Result<QList<Row>> rows(StoreEntity entity) const;

    bool hasChanges() const;
    // Writes the changes to disk. A failed save keeps them for the next one.
    VoidResult save();

signals:
    void entryInserted(StoreEntity entity, qint64 rowId);
    void entryChanged(StoreEntity entity, qint64 rowId, const QStringList &keys);
    void entryRemoved(StoreEntity entity, qint64 rowId);
    // The store was switched: every entry and handle of before is gone.
    void storeReset();

private:
    bool onOwnThread(const char *what) const;
    bool checkWritable(const EntryHandle &entry, const char *what) const;
    EntryHandle handle(StoreEntity entity, qint64 rowId) const;
    // The row ids of a named query's entries, and the attribute `key` of each when given.
    Result<QList<QVariantList>> runQuery(const QString &queryName, const QVariantMap &parameters, const QString &key,
                                         StoreEntity *entity) const;
    VoidResult carryOverInto(StoreDatabase &target);
    void present(const QVXError &error) const;

    std::unique_ptr<StoreDatabase> m_database;
    quint64 m_generation = 0;
    std::function<void(const QVXError &)> m_presenter;
};
