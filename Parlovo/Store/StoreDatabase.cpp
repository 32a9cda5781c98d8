/*
 * Runs one SQLite connection and keeps a journal of the writes not yet committed. Opening goes
 * from a look at the raw file to the connection, then to an integrity check and the schema, and a
 * refusal at one step ends it. Afterwards write() and insert() begin a transaction on demand, run
 * their statement and append it to m_journal. commit() empties the journal or, when COMMIT fails,
 * has it played into a new transaction. Queries are cached in m_statements by their SQL text and
 * shared by later calls with the same text, so each use ends with finish().
 */
#include "Parlovo/Store/StoreDatabase.h"

#include "Parlovo/Store/StoreErrors.h"
#include "Platform/Log.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString logTag = QStringLiteral("Store");
// A commit waits this long for another process to let go of the file.
constexpr int busyTimeoutMs = 250;

// Qt keeps connections in a registry by name, and adding a name again replaces the earlier
// connection. The counter gives each database its own name, so two can be open side by side while
// entries move from one to the other.
QString newConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("parlovo-store-%1").arg(++counter);
}

// Flags, integers and dates share INTEGER. Values are bound as the caller hands them in, so
// turning a date into a number has to happen before they get here.
QString sqlType(StoreAttributeType type)
{
    return type == StoreAttributeType::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
}

// The name is put between the quotes unchanged, so it must not contain a double quote itself.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The order counts: a table has to exist before its indexes. The result is 13 statements: a table
// and three indexes for each of the three entities, and one more index for faxes.
QStringList schemaStatements()
{
    QStringList statements;
    for (StoreEntity entity : StoreEntities::all()) {
        const QString table = StoreEntities::name(entity);
        // AUTOINCREMENT keeps SQLite from giving a deleted row's id to a later row, so an old row
        // id does not come to name a different entry.
        QStringList columns{QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT")};
        for (const StoreAttribute &attribute : StoreEntities::attributes(entity))
            columns.append(quoted(attribute.name) + QLatin1Char(' ') + sqlType(attribute.type));
        statements.append(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), columns.join(QStringLiteral(", "))));
        // Index names share one namespace across the whole database, hence the table name in
        // front, as in CallsListEntry_date.
        auto index = [&](const QString &suffix, const QStringList &keys) {
            QStringList quotedKeys;
            for (const QString &key : keys)
                quotedKeys.append(quoted(key));
            statements.append(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                  .arg(quoted(table + QLatin1Char('_') + suffix), quoted(table),
                                       quotedKeys.join(QStringLiteral(", "))));
        };
        // A plain index, not a unique one: it speeds up the search for an identity, but SQLite
        // will accept two rows with the same one.
        index(QStringLiteral("identity"), StoreEntities::identityKeys(entity));
        index(QStringLiteral("addressbookURI"), {ListEntryKey::addressbookURI});
        index(QStringLiteral("date"), {ListEntryKey::date});
        if (entity == StoreEntity::FaxListEntry)
            index(QStringLiteral("job"), {ListEntryKey::userName, ListEntryKey::jobId});
    }
    return statements;
}

// The id takes the first mark and the attributes follow in the order of attributes(). A
// CallsListEntry has 15 attributes and so 16 marks, with attribute i bound at position i + 1.
QString makeInsertStatement(StoreEntity entity)
{
    QStringList columns{QStringLiteral("\"id\"")};
    QStringList marks{QStringLiteral("?")};
    for (const StoreAttribute &attribute : StoreEntities::attributes(entity)) {
        columns.append(quoted(attribute.name));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(StoreEntities::name(entity)), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Made once: a merge inserts thousands of entries in a row.
const QString &insertStatement(StoreEntity entity)
{
    static const QHash<StoreEntity, QString> statements = [] {
        QHash<StoreEntity, QString> all;
        for (StoreEntity each : StoreEntities::all())
            all.insert(each, makeInsertStatement(each));
        return all;
    }();
    return *statements.constFind(entity);
}

// Looks at the file before SQLite does: a folder, a link or a file that does
// not begin like an SQLite database is refused untouched; a missing file is made
// with mode 0600, which SQLite's journal files then take over.
VoidResult prepareFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(local.constData(), &status) != 0) {
        if (errno != ENOENT)
            return storeError(QVXStoreErrorCannotOpen, path, QString::fromLocal8Bit(strerror(errno)));
        // O_EXCL makes the call fail if something has appeared at the path since lstat(), and
        // O_NOFOLLOW refuses a link there.
        const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return storeError(QVXStoreErrorCannotOpen, path, QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return {};
    }
    if (!S_ISREG(status.st_mode))
        return storeError(QVXStoreErrorNotAStore, path);
    // SQLite takes an empty file for a new, empty database, so there is no header to compare yet.
    if (status.st_size == 0)
        return {};
    const int fd = ::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return storeError(QVXStoreErrorCannotOpen, path, QString::fromLocal8Bit(strerror(errno)));
    // The text has 15 characters and its closing zero byte is the 16th, which belongs to the
    // header as well. A file shorter than 16 bytes fails on the length.
    static const char magic[16] = "SQLite format 3";
    char header[16] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof header) || memcmp(header, magic, sizeof header) != 0)
        return storeError(QVXStoreErrorNotAStore, path);
    return {};
}

// The file holds what only its owner may read; tightened once it was accepted.
void keepPrivate(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat status {};
    // Only the owner's bits survive: 0644 becomes 0600, while a file that is already 0600 has no
    // bits in 077 and is left alone.
    if (::lstat(local.constData(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0)
        ::chmod(local.constData(), status.st_mode & 0700);
}

} // namespace

StoreDatabase::StoreDatabase(QString connectionName, QString path)
    : m_connectionName(std::move(connectionName))
    , m_path(std::move(path))
{
}

// The order matters. Queries hold on to the connection, and so does m_database, so both must be
// gone before removeDatabase(), which otherwise warns that the connection is still in use.
StoreDatabase::~StoreDatabase()
{
    qDeleteAll(m_statements);
    m_statements.clear();
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString StoreDatabase::displayPath() const
{
    return isInMemory() ? QStringLiteral("memory") : m_path;
}

// Permissions are changed last, so a file refused by prepareFile() or by the schema check keeps
// the mode it had.
Result<std::unique_ptr<StoreDatabase>> StoreDatabase::openFile(const QString &path)
{
    if (const VoidResult prepared = prepareFile(path); !prepared.ok())
        return prepared.error();
    Result<std::unique_ptr<StoreDatabase>> database = open(path);
    if (database.ok())
        keepPrivate(path);
    return database;
}

Result<std::unique_ptr<StoreDatabase>> StoreDatabase::openInMemory()
{
    return open(QString());
}

// An empty path means the in-memory database, here and in isInMemory(). The object exists before
// the connection is added, so on an early return its destructor closes and unregisters the
// connection.
Result<std::unique_ptr<StoreDatabase>> StoreDatabase::open(const QString &path)
{
    std::unique_ptr<StoreDatabase> database(new StoreDatabase(newConnectionName(), path));
    database->m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), database->m_connectionName);
    database->m_database.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    database->m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!database->m_database.open())
        return storeError(QVXStoreErrorCannotOpen, database->displayPath(), database->m_database.lastError().text());
    if (const VoidResult schema = database->checkAndPrepareSchema(); !schema.ok())
        return schema.error();
    return database;
}

// Decides by user_version and the number of schema objects. Version 1 is accepted as it is, and a
// higher one is refused as newer. A lower one, such as the 0 of a new file, is accepted only if
// the database is empty; then the tables are made.
VoidResult StoreDatabase::checkAndPrepareSchema()
{
    const Result<QList<QVariantList>> check = rows(QStringLiteral("PRAGMA quick_check"));
    // quick_check answers a single row "ok" for a sound file. A read that fails with the
    // not-a-database code is reported as NotAStore, other failures and findings as Damaged.
    if (!check.ok() || check->isEmpty() || check->first().value(0).toString() != QLatin1String("ok"))
        return storeError(check.ok() || !check.error().is(QVXStoreErrorDomain, QVXStoreErrorNotAStore)
                              ? QVXStoreErrorDamaged
                              : QVXStoreErrorNotAStore,
                          displayPath());
    const Result<QList<QVariantList>> version = rows(QStringLiteral("PRAGMA user_version"));
    const Result<QList<QVariantList>> tables = rows(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!version.ok() || version->isEmpty() || !tables.ok() || tables->isEmpty())
        return storeError(QVXStoreErrorDamaged, displayPath());
    const int found = version->first().value(0).toInt();
    if (found > schemaVersion)
        return storeError(QVXStoreErrorNewerSchema, displayPath());
    if (found == schemaVersion)
        return {};
    if (tables->first().value(0).toInt() != 0)
        return storeError(QVXStoreErrorNotAStore, displayPath());

    // Tables and version number go in together or not at all. A half-made schema would have tables
    // but version 0, and the next opening would refuse it as a foreign file. execute() is used
    // rather than write(), so a new store starts with an empty journal.
    VoidResult made = execute(QStringLiteral("BEGIN"));
    for (const QString &statement : schemaStatements()) {
        if (made.ok())
            made = execute(statement);
    }
    if (made.ok())
        made = execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
    if (made.ok())
        made = execute(QStringLiteral("COMMIT"));
    if (!made.ok()) {
        execute(QStringLiteral("ROLLBACK"));
        return storeError(QVXStoreErrorCannotOpen, displayPath(), made.error().localizedDescription());
    }
    return {};
}

QVXError StoreDatabase::sqlError(int code, const QString &what, const QString &detail) const
{
    return storeError(static_cast<QVXStoreErrorCode>(code), displayPath(), what + QStringLiteral(": ") + detail);
}

QVXError StoreDatabase::readError(const QSqlError &error, const QString &what) const
{
    // SQLite's code for a file that is no database at all.
    const bool notAStore = error.nativeErrorCode() == QLatin1String("26");
    return sqlError(notAStore ? QVXStoreErrorNotAStore : QVXStoreErrorFetchFailed, what, error.text());
}

// The returned query belongs to m_statements and is shared: a second call with the same SQL
// rebinds the same object. It enters the cache only after prepare() succeeded, so a failed text is
// prepared afresh next time.
Result<QSqlQuery *> StoreDatabase::prepared(const QString &sql, const QVariantList &values)
{
    QSqlQuery *query = m_statements.value(sql);
    if (!query) {
        auto made = std::make_unique<QSqlQuery>(m_database);
        made->setForwardOnly(true);
        if (!made->prepare(sql))
            return readError(made->lastError(), QStringLiteral("prepare"));
        query = m_statements.insert(sql, made.release()).value();
    }
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    return query;
}

Result<QList<QVariantList>> StoreDatabase::rows(const QString &sql, const QVariantList &values)
{
    Result<QSqlQuery *> statement = prepared(sql, values);
    if (!statement.ok())
        return statement.error();
    QSqlQuery &query = **statement;
    if (!query.exec()) {
        // Copied first, because finish() clears the query's last error.
        const QSqlError error = query.lastError();
        query.finish();
        return readError(error, QStringLiteral("read"));
    }
    QList<QVariantList> result;
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row.append(query.value(column));
        result.append(std::move(row));
    }
    // Resets the statement, so that it holds no read lock that could get in the way of a later
    // COMMIT.
    query.finish();
    return result;
}

// Runs a statement without beginning a transaction or touching the journal. That is why BEGIN,
// ROLLBACK, the schema and the replay come through here.
VoidResult StoreDatabase::execute(const QString &sql, const QVariantList &values)
{
    Result<QSqlQuery *> statement = prepared(sql, values);
    if (!statement.ok())
        return statement.error();
    QSqlQuery &query = **statement;
    const bool done = query.exec();
    const QSqlError error = query.lastError();
    query.finish();
    if (!done)
        return sqlError(QVXStoreErrorWriteFailed, QStringLiteral("write"), error.text());
    return {};
}

VoidResult StoreDatabase::beginIfNeeded()
{
    if (m_inTransaction)
        return {};
    if (const VoidResult begun = execute(QStringLiteral("BEGIN")); !begun.ok())
        return begun;
    // Set only after BEGIN succeeded, so that after a failure the next write tries again.
    m_inTransaction = true;
    return {};
}

VoidResult StoreDatabase::write(const QString &sql, const QVariantList &values)
{
    if (const VoidResult begun = beginIfNeeded(); !begun.ok())
        return begun;
    if (const VoidResult written = execute(sql, values); !written.ok())
        return written;
    // Reached only when the statement ran, so a failed write is not played again later.
    m_journal.append({sql, values});
    return {};
}

Result<qint64> StoreDatabase::insert(StoreEntity entity, const QVariantList &values)
{
    if (const VoidResult begun = beginIfNeeded(); !begun.ok())
        return begun.error();
    const QString &sql = insertStatement(entity);
    // The null id lets SQLite choose one. Once it is known it replaces the null in the journalled
    // values, because later journal entries may name the row by it.
    QVariantList withId = QVariantList{QVariant()} + values;
    Result<QSqlQuery *> statement = prepared(sql, withId);
    if (!statement.ok())
        return statement.error();
    QSqlQuery &query = **statement;
    const bool done = query.exec();
    const QSqlError error = query.lastError();
    // Read before finish(), which makes the query inactive and the id unavailable.
    const qint64 rowId = query.lastInsertId().toLongLong();
    query.finish();
    if (!done || rowId <= 0)
        return sqlError(QVXStoreErrorWriteFailed, QStringLiteral("insert"), error.text());
    withId[0] = rowId;
    m_journal.append({sql, withId});
    return rowId;
}

VoidResult StoreDatabase::commit()
{
    if (!m_inTransaction)
        return {};
    Result<QSqlQuery *> statement = prepared(QStringLiteral("COMMIT"));
    if (!statement.ok())
        return statement.error();
    QSqlQuery &query = **statement;
    const bool done = query.exec();
    const QSqlError error = query.lastError();
    query.finish();
    if (done) {
        m_inTransaction = false;
        m_journal.clear();
        return {};
    }
    // SQLite may or may not have rolled the transaction back; play it again so
    // the changes stay visible and go out with the next save.
    replayJournal();
    return storeError(QVXStoreErrorSaveFailed, displayPath(), error.text());
}

// Builds the open transaction anew from the journal, in the original order, since an update may
// depend on an earlier insert. The journal itself stays as it is until a commit succeeds.
void StoreDatabase::replayJournal()
{
    // The result is ignored: if SQLite has already rolled back, this fails and nothing is lost.
    execute(QStringLiteral("ROLLBACK"));
    // Must be cleared before beginIfNeeded(), which would otherwise return without a BEGIN.
    m_inTransaction = false;
    const QList<Statement> journal = m_journal;
    if (journal.isEmpty() || !beginIfNeeded().ok()) {
        if (!journal.isEmpty())
            Log::error(logTag, QStringLiteral("unsaved changes of %1 could not be taken up again").arg(displayPath()));
        return;
    }
    // Uses execute(), as write() would append each statement to the journal a second time. One
    // that fails is logged and the rest still run.
    for (const Statement &statement : journal) {
        if (const VoidResult again = execute(statement.sql, statement.values); !again.ok())
            Log::error(logTag, QStringLiteral("an unsaved change could not be taken up again: %1")
                                   .arg(again.error().localizedDescription()));
    }
}
