#pragma once

#include "Parlovo/Store/StoreEntity.h"

#include <QString>
#include <QStringList>

// Every fetch the suite makes, by name, in one place. A query selects entries of
// one entity by a condition whose parameters are bound, never written into the
// statement; a list parameter is bound as one JSON array. "The last" entry of a
// query is the one with the highest row id.
struct StoreQuery
{
    StoreEntity entity;
    // SQL condition with "?" for each parameter, in `parameters` order; empty: every entry.
    QString condition;
    QStringList parameters;
    // Parameters bound as JSON arrays (lists of values).
    QStringList listParameters;
    // Order of the answer; "id" is the row id.
    QString order = QStringLiteral("\"id\" ASC");
    // At most this many entries; 0 = all. A parameter named "limit" overrides it.
    int limit = 0;
};

namespace StoreQueries {

// The calls entry with a unique id (the last one). Parameter uniqueId.
inline const QString callsEntryWithID = QStringLiteral("CallsEntryWithID");
// The calls entries whose unique id is in a list. Parameter idList (list).
inline const QString callsEntriesWithIDs = QStringLiteral("CallsEntriesWithIDs");
// The fax entry with a file name (the last one). Parameter fileName.
inline const QString entryWithFileName = QStringLiteral("EntryWithFileName");
// The message of an answering machine with a unique id (the last one). Parameters uniqueId, tamId.
inline const QString tamEntryWithID = QStringLiteral("TamEntryWithID");
// Entries matched to an address-book person. Parameter addressbookURI.
inline const QString callsEntriesWithABRecordId = QStringLiteral("CallsEntriesWithABRecordId");
inline const QString faxEntriesWithABRecordId = QStringLiteral("FaxEntriesWithABRecordId");
inline const QString tamEntriesWithABRecordId = QStringLiteral("TamEntriesWithABRecordId");
// The first sent fax of a user's job. Parameters userName, jobId.
inline const QString faxEntryWithUserIdJobId = QStringLiteral("FaxEntryWithUserIdJobId");
// Faxes of a type whose file name is not in a list. Parameters faxType, nameList (list).
inline const QString faxEntriesNotInList = QStringLiteral("FaxEntriesNotInList");
// Messages of an answering machine whose unique id is not in a list. Parameters tamId, idList (list).
inline const QString tamEntriesNotInList = QStringLiteral("TamEntriesNotInList");
// Calls, newest first. Parameter limit.
inline const QString recentCalls = QStringLiteral("RecentCalls");
// Every entry of an entity.
inline const QString allCallsEntries = QStringLiteral("AllCallsEntries");
inline const QString allFaxEntries = QStringLiteral("AllFaxEntries");
inline const QString allTamEntries = QStringLiteral("AllTamEntries");

// The query of a name, or nothing for an unknown name.
const StoreQuery *query(const QString &name);
QString allEntriesOf(StoreEntity entity);

} // namespace StoreQueries
