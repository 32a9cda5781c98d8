#pragma once

#include "Parlovo/Store/StoreEntity.h"
#include "Platform/Result.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <memory>

class QSqlError;
class QSqlQuery;

// One SQLite database of the store: a file of a box, or the in-memory database
// used until a box is known. Writes go into an open transaction at once, so
// reads on this connection see them before they are saved; save() commits.
// Every write is also kept in a journal until it is committed, so a commit that
// fails (another process holds the file, the disk is full) loses nothing: the
// transaction is played again and the next save tries once more.
//
// Opening a file checks it first and refuses, leaving it as it is, a file that
// is not SQLite, a damaged one, one of a newer schema version and one that holds
// another program's tables. A new file is made with mode 0600.
class StoreDatabase
{
public:
    // The schema version this program writes (PRAGMA user_version).
    static constexpr int schemaVersion = 1;

    static Result<std::unique_ptr<StoreDatabase>> openFile(const QString &path);
    static Result<std::unique_ptr<StoreDatabase>> openInMemory();
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase &) = delete;
    StoreDatabase &operator=(const StoreDatabase &) = delete;

    bool isInMemory() const { return m_path.isEmpty(); }
    // The file, or empty for the in-memory database.
    const QString &path() const { return m_path; }
    // A name for messages: the path, or "memory".
    QString displayPath() const;

    // Runs a read statement (prepared once and kept) with values bound by
    // position, and answers its rows.
    Result<QList<QVariantList>> rows(const QString &sql, const QVariantList &values = {});
    // Runs a write statement inside the open transaction and keeps it in the journal.
    VoidResult write(const QString &sql, const QVariantList &values);
    // Inserts a row and answers its id; the journal keeps the id, so a replay
    // gives the row the same id.
    Result<qint64> insert(StoreEntity entity, const QVariantList &values);

    bool hasChanges() const { return !m_journal.isEmpty(); }
    VoidResult commit();

private:
    struct Statement
    {
        QString sql;
        QVariantList values;
    };

    StoreDatabase(QString connectionName, QString path);
    static Result<std::unique_ptr<StoreDatabase>> open(const QString &path);
    VoidResult checkAndPrepareSchema();
    // The statement of `sql`, prepared once and kept, with `values` bound by position.
    Result<QSqlQuery *> prepared(const QString &sql, const QVariantList &values = {});
    VoidResult execute(const QString &sql, const QVariantList &values = {});
    VoidResult beginIfNeeded();
    void replayJournal();
    QVXError sqlError(int code, const QString &what, const QString &detail) const;
    QVXError readError(const QSqlError &error, const QString &what) const;

    const QString m_connectionName;
    const QString m_path;
    QSqlDatabase m_database;
    QHash<QString, QSqlQuery *> m_statements;
    QList<Statement> m_journal;
    bool m_inTransaction = false;
};
