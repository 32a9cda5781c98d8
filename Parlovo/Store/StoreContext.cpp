/*
 * Keeps the entries in a StoreDatabase that starts in memory and can be exchanged for one on file.
 * Entries are handed out as handles stamped with the generation of the current database;
 * switchToFile() exchanges the database and takes a new generation, which makes earlier handles
 * dead. Values pass through toSql() on the way in and fromSql() on the way out, with columns in
 * the order of StoreEntities::attributes(). Inserts, changes and removals are announced by signal
 * once written, but last only when save() or a switch commits them. Methods that read or write
 * entries refuse to work off this object's thread.
 */
#include "Parlovo/Store/StoreContext.h"

#include "Parlovo/Store/StoreDatabase.h"
#include "Parlovo/Store/StoreErrors.h"
#include "Parlovo/Store/StoreQueries.h"
#include "Platform/Log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <atomic>

namespace {

const QString logTag = QStringLiteral("Store");

quint64 nextGeneration()
{
    // Shared by all contexts of the process, so a handle from one context does not match the
    // generation of another. The first number given out is 1.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// Converts a value to the form its column holds. An invalid or null value becomes NULL whatever
// the type, which is how an attribute is cleared.
QVariant toSql(StoreAttributeType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case StoreAttributeType::Text:
        return value.toString();
    case StoreAttributeType::Flag:
        return value.toBool() ? 1 : 0;
    case StoreAttributeType::Integer:
        return value.toLongLong();
    case StoreAttributeType::Date:
        break;
    }
    const QDateTime date = value.toDateTime();
    // Dates are stored as milliseconds since the epoch: one second past it becomes 1000. A value
    // that does not convert to a date becomes NULL rather than a wrong time.
    return date.isValid() ? QVariant(date.toMSecsSinceEpoch()) : QVariant();
}

// The reverse of toSql(). NULL comes back as an invalid QVariant, so an unset flag can be told
// from a false one.
QVariant fromSql(StoreAttributeType type, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case StoreAttributeType::Text:
        return value.toString();
    case StoreAttributeType::Flag:
        return value.toLongLong() != 0;
    case StoreAttributeType::Integer:
        return value.toLongLong();
    case StoreAttributeType::Date:
        break;
    }
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// Quote marks inside the identifier are not doubled, so pass only entity names and keys that come
// from StoreEntities or were checked against it.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The id comes first and the attributes follow in their own order. toRow() and carryOverInto()
// find values by position and depend on this.
QString selectColumns(StoreEntity entity)
{
    QStringList columns{QStringLiteral("\"id\"")};
    for (const StoreAttribute &attribute : StoreEntities::attributes(entity))
        columns.append(quoted(attribute.name));
    return columns.join(QStringLiteral(", "));
}

StoreContext::Row toRow(StoreEntity entity, const QVariantList &sqlRow)
{
    const QList<StoreAttribute> &attributes = StoreEntities::attributes(entity);
    StoreContext::Row row{sqlRow.value(0).toLongLong(), {}};
    row.values.reserve(attributes.size());
    // Column 0 is the id, so attribute 0 is read from column 1, attribute 1 from column 2 and so
    // on.
    for (int i = 0; i < attributes.size(); ++i)
        row.values.append(fromSql(attributes.at(i).type, sqlRow.value(i + 1)));
    return row;
}

// What a new entry gets where the caller of insert() gives nothing. A fax starts unread and a call
// read; a message gets no unread value at all.
const QVariantMap &insertionDefaults(StoreEntity entity)
{
    static const QVariantMap calls{{ListEntryKey::unread, false}, {ListEntryKey::notInBox, false}};
    static const QVariantMap faxes{{ListEntryKey::unread, true}, {ListEntryKey::notInBox, false}};
    static const QVariantMap messages{{ListEntryKey::notInBox, false}};
    switch (entity) {
    case StoreEntity::CallsListEntry:
        return calls;
    case StoreEntity::FaxListEntry:
        return faxes;
    case StoreEntity::TamListEntry:
        break;
    }
    return messages;
}

// Turns a list into one JSON text, so a single placeholder can take any number of values: the
// numbers 1 and 2 are bound as [1,2], an empty list as [].
QVariant sqlParameter(const QVariant &value, bool asList)
{
    if (!asList)
        return value;
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
}

} // namespace

StoreContext::StoreContext(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<StoreEntity>();
    qRegisterMetaType<EntryHandle>();
    Result<std::unique_ptr<StoreDatabase>> memory = StoreDatabase::openInMemory();
    // If opening fails, m_database stays null. The methods that need it test for that, and a later
    // switchToFile() can still supply one.
    if (memory.ok()) {
        m_database = std::move(*memory);
        m_generation = nextGeneration();
    } else {
        Log::error(logTag, memory.error().localizedDescription());
    }
}

StoreContext::~StoreContext() = default;

// The text in what begins the log line: "inserting an entry" gives "inserting an entry refused:
// ...".
bool StoreContext::onOwnThread(const char *what) const
{
    if (QThread::currentThread() == thread())
        return true;
    Log::error(logTag, QStringLiteral("%1 refused: the store is used on the main thread only")
                           .arg(QString::fromLatin1(what)));
    return false;
}

bool StoreContext::isInMemory() const
{
    // Having no database counts as in memory, since nothing is on file then either.
    return !m_database || m_database->isInMemory();
}

QString StoreContext::filePath() const
{
    return m_database ? m_database->path() : QString();
}

void StoreContext::setErrorPresenter(std::function<void(const QVXError &)> presenter)
{
    m_presenter = std::move(presenter);
}

void StoreContext::present(const QVXError &error) const
{
    // Without a presenter the error still reaches the log.
    if (m_presenter)
        m_presenter(error);
    else
        Log::error(logTag, error.localizedDescription());
}

EntryHandle StoreContext::handle(StoreEntity entity, qint64 rowId) const
{
    return EntryHandle{entity, rowId, m_generation};
}

// The new database is opened and filled before the current one is replaced. If either step fails,
// the error is returned and the current database and its handles stay in use.
VoidResult StoreContext::switchToFile(const QString &path)
{
    if (!onOwnThread("switching the store"))
        return storeError(QVXStoreErrorCannotOpen, path);
    // Switching to the file already in use keeps the handles alive and emits no storeReset.
    if (m_database && m_database->path() == path)
        return {};
    Result<std::unique_ptr<StoreDatabase>> opened = StoreDatabase::openFile(path);
    if (!opened.ok())
        return opened.error();
    std::unique_ptr<StoreDatabase> next = std::move(*opened);
    if (m_database) {
        // A failed carry-over stops the switch, because those entries are on no file yet. A failed
        // commit of the old file is only presented, and the switch goes on.
        if (m_database->isInMemory()) {
            // The entries made before the box was known stay where they are rather than get lost.
            if (const VoidResult carried = carryOverInto(*next); !carried.ok())
                return carried.error();
        } else if (const VoidResult saved = m_database->commit(); !saved.ok()) {
            present(saved.error());
        }
    }
    // Database and generation are both replaced before the signal, so a slot that fetches entries
    // gets them from the new store with handles that are alive.
    m_database = std::move(next);
    m_generation = nextGeneration();
    emit storeReset();
    return {};
}

// Copies the entries of the current database into target, entity by entity in the order of their
// ids, and commits once at the end. An error returns before that commit.
VoidResult StoreContext::carryOverInto(StoreDatabase &target)
{
    for (StoreEntity entity : StoreEntities::all()) {
        const Result<QList<QVariantList>> found = m_database->rows(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY \"id\"").arg(selectColumns(entity), quoted(StoreEntities::name(entity))));
        if (!found.ok())
            return found.error();
        const QStringList &identity = StoreEntities::identityKeys(entity);
        QStringList conditions;
        for (const QString &key : identity)
            conditions.append(quoted(key) + QStringLiteral(" IS ?"));
        const QString sameIdentity = QStringLiteral("SELECT \"id\" FROM %1 WHERE %2 LIMIT 1")
                                         .arg(quoted(StoreEntities::name(entity)), conditions.join(QStringLiteral(" AND ")));
        for (const QVariantList &sqlRow : *found) {
            // The old id is left out and target assigns its own, so handles to the old rows cannot
            // be carried along.
            const QVariantList values = sqlRow.mid(1);
            QVariantList identityValues;
            // An entry with any identity value missing cannot be recognized in target, so it is
            // inserted without looking for a match.
            bool hasIdentity = true;
            for (const QString &key : identity) {
                const QVariant value = values.value(StoreEntities::attributeIndex(entity, key));
                hasIdentity = hasIdentity && !value.isNull();
                identityValues.append(value);
            }
            if (hasIdentity) {
                const Result<QList<QVariantList>> existing = target.rows(sameIdentity, identityValues);
                if (!existing.ok())
                    return existing.error();
                // The entry already in target wins; nothing of the carried one is merged into it.
                if (!existing->isEmpty())
                    continue;
            }
            if (const Result<qint64> inserted = target.insert(entity, values); !inserted.ok())
                return inserted.error();
        }
    }
    return target.commit();
}

// Returns a default handle when the entry could not be inserted. A database error is presented, an
// unknown key only logged.
EntryHandle StoreContext::insert(StoreEntity entity, const QVariantMap &values)
{
    if (!onOwnThread("inserting an entry") || !m_database)
        return {};
    // By position, without a map per entry: a merge inserts thousands in a row.
    const QList<StoreAttribute> &attributes = StoreEntities::attributes(entity);
    QVariantList sqlValues(attributes.size());
    const QVariantMap &defaults = insertionDefaults(entity);
    // The defaults go first so that the caller's values overwrite them: for a fax given unread as
    // false, the default puts 1 in the column and the given value then replaces it with 0.
    for (const QVariantMap *given : {&defaults, &values}) {
        for (auto it = given->cbegin(); it != given->cend(); ++it) {
            const int index = StoreEntities::attributeIndex(entity, it.key());
            // An unknown key refuses the whole entry before anything is written, rather than
            // storing it with a value missing.
            if (index < 0) {
                Log::error(logTag, QStringLiteral("%1 has no attribute %2").arg(StoreEntities::name(entity), it.key()));
                return {};
            }
            sqlValues[index] = toSql(attributes.at(index).type, it.value());
        }
    }
    const Result<qint64> rowId = m_database->insert(entity, sqlValues);
    if (!rowId.ok()) {
        present(rowId.error());
        return {};
    }
    // Directly connected slots run before the caller has its handle, so they are given the entity
    // and row id.
    emit entryInserted(entity, *rowId);
    return handle(entity, *rowId);
}

// Resolves a handle for the other methods. The generation must match because row ids repeat
// between databases: row 5 of the old store may be quite another entry in the new one. A failed
// query gives nullopt just as a missing row does.
std::optional<StoreContext::Row> StoreContext::row(const EntryHandle &entry) const
{
    if (!onOwnThread("reading an entry") || !m_database || entry.generation != m_generation || entry.isNull())
        return std::nullopt;
    const Result<QList<QVariantList>> found = m_database->rows(
        QStringLiteral("SELECT %1 FROM %2 WHERE \"id\" = ?")
            .arg(selectColumns(entry.entity), quoted(StoreEntities::name(entry.entity))),
        {entry.rowId});
    if (!found.ok() || found->isEmpty())
        return std::nullopt;
    return toRow(entry.entity, found->first());
}

bool StoreContext::isAlive(const EntryHandle &entry) const
{
    // Reads the whole row, so each call costs a query.
    return row(entry).has_value();
}

std::optional<QVariantMap> StoreContext::values(const EntryHandle &entry) const
{
    const std::optional<Row> found = row(entry);
    if (!found)
        return std::nullopt;
    QVariantMap result;
    const QList<StoreAttribute> &attributes = StoreEntities::attributes(entry.entity);
    for (int i = 0; i < attributes.size(); ++i) {
        // Unset attributes are left out of the map, so a key that is present has a value.
        if (found->values.at(i).isValid())
            result.insert(attributes.at(i).name, found->values.at(i));
    }
    return result;
}

// An invalid result can mean an unknown key, a dead entry or an unset attribute; isAlive() tells
// the second from the others.
QVariant StoreContext::value(const EntryHandle &entry, const QString &key) const
{
    const int index = StoreEntities::attributeIndex(entry.entity, key);
    if (index < 0)
        return QVariant();
    const std::optional<Row> found = row(entry);
    return found ? found->values.at(index) : QVariant();
}

// Tests the thread, the database and the generation, but not whether the row still exists;
// setValues() and remove() ask row() for that afterwards.
bool StoreContext::checkWritable(const EntryHandle &entry, const char *what) const
{
    if (!onOwnThread(what) || !m_database)
        return false;
    if (entry.generation != m_generation) {
        Log::error(logTag, QStringLiteral("%1 refused: the entry belongs to a store no longer in use")
                               .arg(QString::fromLatin1(what)));
        return false;
    }
    return true;
}

// Writes only the attributes that differ, in a single UPDATE. Every key is checked before it, so
// one unknown key leaves the entry as it was.
bool StoreContext::setValues(const EntryHandle &entry, const QVariantMap &changes)
{
    if (!checkWritable(entry, "changing an entry"))
        return false;
    const std::optional<Row> current = row(entry);
    if (!current) {
        Log::error(logTag, QStringLiteral("changing an entry refused: the entry was removed"));
        return false;
    }
    const QList<StoreAttribute> &attributes = StoreEntities::attributes(entry.entity);
    QStringList assignments;
    QVariantList sqlValues;
    QStringList changedKeys;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const int index = StoreEntities::attributeIndex(entry.entity, it.key());
        if (index < 0) {
            Log::error(logTag, QStringLiteral("%1 has no attribute %2").arg(StoreEntities::name(entry.entity), it.key()));
            return false;
        }
        const QVariant stored = toSql(attributes.at(index).type, it.value());
        // The new value is compared after going through toSql() and fromSql(), so that both sides
        // have the stored type. For a flag that is true, a given 5 becomes 1, then true, and
        // counts as unchanged.
        if (fromSql(attributes.at(index).type, stored) == current->values.at(index))
            continue;
        assignments.append(quoted(it.key()) + QStringLiteral(" = ?"));
        sqlValues.append(stored);
        changedKeys.append(it.key());
    }
    // Success without a write or a signal, so merging the same values again does not disturb
    // listeners.
    if (changedKeys.isEmpty())
        return true;
    // The id is bound last because its placeholder comes after those of the assignments.
    sqlValues.append(entry.rowId);
    const VoidResult written = m_database->write(QStringLiteral("UPDATE %1 SET %2 WHERE \"id\" = ?")
                                                     .arg(quoted(StoreEntities::name(entry.entity)),
                                                          assignments.join(QStringLiteral(", "))),
                                                 sqlValues);
    if (!written.ok()) {
        present(written.error());
        return false;
    }
    // One signal covers the whole change and lists just the keys whose stored value changed.
    emit entryChanged(entry.entity, entry.rowId, changedKeys);
    return true;
}

bool StoreContext::setValue(const EntryHandle &entry, const QString &key, const QVariant &value)
{
    return setValues(entry, {{key, value}});
}

bool StoreContext::remove(const EntryHandle &entry)
{
    // Asking for the row first makes a second removal return false, instead of announcing an entry
    // that is already gone.
    if (!checkWritable(entry, "removing an entry") || !row(entry))
        return false;
    const VoidResult written = m_database->write(
        QStringLiteral("DELETE FROM %1 WHERE \"id\" = ?").arg(quoted(StoreEntities::name(entry.entity))), {entry.rowId});
    if (!written.ok()) {
        present(written.error());
        return false;
    }
    emit entryRemoved(entry.entity, entry.rowId);
    return true;
}

// Builds and runs the SELECT for a named query. Each result row has the id in column 0 and, when a
// key is given, its value in column 1. The entity is written out before the key is checked, so it
// may be set even when an error is returned.
Result<QList<QVariantList>> StoreContext::runQuery(const QString &queryName, const QVariantMap &parameters,
                                                   const QString &key, StoreEntity *entity) const
{
    const StoreQuery *query = StoreQueries::query(queryName);
    if (!query || !onOwnThread("fetching entries") || !m_database)
        return storeError(QVXStoreErrorFetchFailed, filePath(), queryName);
    *entity = query->entity;
    // The key becomes part of the SQL text and cannot be bound, so it must be a known attribute.
    if (!key.isEmpty() && StoreEntities::attributeIndex(query->entity, key) < 0)
        return storeError(QVXStoreErrorFetchFailed, filePath(), key);
    QString sql = QStringLiteral("SELECT \"id\"%1 FROM %2")
                      .arg(key.isEmpty() ? QString() : QStringLiteral(", ") + quoted(key),
                           quoted(StoreEntities::name(query->entity)));
    if (!query->condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + query->condition;
    sql += QStringLiteral(" ORDER BY ") + query->order;
    QVariantList values;
    // Values are bound in the order the query lists its parameters. One named like an attribute is
    // converted as that attribute is stored, so a date is compared in milliseconds; others go in
    // as given or as a JSON list. A parameter the caller left out is bound as null.
    for (const QString &parameter : query->parameters) {
        const int index = StoreEntities::attributeIndex(query->entity, parameter);
        const QVariant given = parameters.value(parameter);
        values.append(index >= 0 ? toSql(StoreEntities::attributes(query->entity).at(index).type, given)
                                 : sqlParameter(given, query->listParameters.contains(parameter)));
    }
    // A limit from the caller replaces that of the query, and zero or less means none: passing 0
    // to a query limited to 50 returns all its rows.
    const qint64 limit = parameters.contains(QStringLiteral("limit")) ? parameters.value(QStringLiteral("limit")).toLongLong()
                                                                      : query->limit;
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values.append(limit);
    }
    const Result<QList<QVariantList>> found = m_database->rows(sql, values);
    if (!found.ok()) {
        const QString name = StoreEntities::name(query->entity);
        Log::error(name, QStringLiteral("Error fetching %1: %2, %3").arg(name, found.error().localizedDescription(), queryName));
    }
    return found;
}

Result<QList<EntryHandle>> StoreContext::fetch(const QString &queryName, const QVariantMap &parameters) const
{
    // Only a starting value; runQuery() sets the real entity on every path that succeeds.
    StoreEntity entity = StoreEntity::CallsListEntry;
    const Result<QList<QVariantList>> found = runQuery(queryName, parameters, QString(), &entity);
    if (!found.ok())
        return found.error();
    QList<EntryHandle> handles;
    handles.reserve(found->size());
    for (const QVariantList &sqlRow : *found)
        handles.append(handle(entity, sqlRow.value(0).toLongLong()));
    return handles;
}

Result<QList<std::pair<EntryHandle, QVariant>>> StoreContext::fetchValues(const QString &queryName, const QString &key,
                                                                           const QVariantMap &parameters) const
{
    StoreEntity entity = StoreEntity::CallsListEntry;
    const Result<QList<QVariantList>> found = runQuery(queryName, parameters, key, &entity);
    if (!found.ok())
        return found.error();
    // runQuery() has refused unknown keys by now, so the index is valid. The key must not be
    // empty, though, as that asks runQuery() for ids alone.
    const StoreAttributeType type = StoreEntities::attributes(entity).at(StoreEntities::attributeIndex(entity, key)).type;
    QList<std::pair<EntryHandle, QVariant>> result;
    result.reserve(found->size());
    for (const QVariantList &sqlRow : *found)
        result.append({handle(entity, sqlRow.value(0).toLongLong()), fromSql(type, sqlRow.value(1))});
    return result;
}

// Reads all entries of one entity with a single query, in the order of their ids. Rows carry plain
// ids; handle() makes a handle from one while the same store is in use.
Result<QList<StoreContext::Row>> StoreContext::rows(StoreEntity entity) const
{
    if (!onOwnThread("reading entries") || !m_database)
        return storeError(QVXStoreErrorFetchFailed, filePath());
    const Result<QList<QVariantList>> found = m_database->rows(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY \"id\"").arg(selectColumns(entity), quoted(StoreEntities::name(entity))));
    if (!found.ok())
        return found.error();
    QList<Row> result;
    result.reserve(found->size());
    for (const QVariantList &sqlRow : *found)
        result.append(toRow(entity, sqlRow));
    return result;
}

bool StoreContext::hasChanges() const
{
    return m_database && m_database->hasChanges();
}

// insert(), setValues() and remove() do not commit by themselves, so a caller that wants its
// changes kept must come here. Errors are returned and not presented.
VoidResult StoreContext::save()
{
    if (!onOwnThread("saving the store") || !m_database)
        return storeError(QVXStoreErrorSaveFailed, filePath());
    return m_database->commit();
}
