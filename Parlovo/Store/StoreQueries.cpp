/*
 * Keeps a fixed table from query name to entity, condition, parameters, order and limit, and looks
 * names up in it. query() builds the table on its first call and afterwards hands out pointers
 * into it; the statements are put together and run by the caller. allEntriesOf() gives the name of
 * an entity's unconditional query, to be passed on to query().
 */
#include "Parlovo/Store/StoreQueries.h"

#include <QHash>

namespace StoreQueries {

namespace {

// Used together with a limit of 1: if rows 3, 7 and 9 match, descending order puts 9 first and the
// limit drops the others.
const QString lastFirst = QStringLiteral("\"id\" DESC");

// Rows are filled by position: entity, condition, parameters, list parameters, order, limit. A row
// that stops early keeps the defaults of StoreQuery. Parameters must stand in the order of the
// question marks, so tamEntryWithID binds tamId before uniqueId. In SQL a NULL column is neither
// in nor not in a list, which is why the two NotInList conditions test IS NULL separately.
QHash<QString, StoreQuery> makeQueries()
{
    using E = StoreEntity;
    const QString byPerson = QStringLiteral("\"addressbookURI\" = ?");
    return {
        {callsEntryWithID, {E::CallsListEntry, QStringLiteral("\"uniqueId\" = ?"), {ListEntryKey::uniqueId}, {},
                            lastFirst, 1}},
        {callsEntriesWithIDs, {E::CallsListEntry, QStringLiteral("\"uniqueId\" IN (SELECT value FROM json_each(?))"),
                               {QStringLiteral("idList")}, {QStringLiteral("idList")}}},
        {entryWithFileName, {E::FaxListEntry, QStringLiteral("\"fileName\" = ?"), {ListEntryKey::fileName}, {},
                             lastFirst, 1}},
        {tamEntryWithID, {E::TamListEntry, QStringLiteral("\"tamId\" = ? AND \"uniqueId\" = ?"),
                          {ListEntryKey::tamId, ListEntryKey::uniqueId}, {}, lastFirst, 1}},
        {callsEntriesWithABRecordId, {E::CallsListEntry, byPerson, {ListEntryKey::addressbookURI}, {}}},
        {faxEntriesWithABRecordId, {E::FaxListEntry, byPerson, {ListEntryKey::addressbookURI}, {}}},
        {tamEntriesWithABRecordId, {E::TamListEntry, byPerson, {ListEntryKey::addressbookURI}, {}}},
        {faxEntryWithUserIdJobId, {E::FaxListEntry, QStringLiteral("\"userName\" = ? AND \"jobId\" = ?"),
                                   {ListEntryKey::userName, ListEntryKey::jobId}, {}, QStringLiteral("\"id\" ASC"), 1}},
        {faxEntriesNotInList,
         {E::FaxListEntry,
          QStringLiteral("\"faxType\" = ? AND (\"fileName\" IS NULL OR \"fileName\" NOT IN (SELECT value FROM json_each(?)))"),
          {ListEntryKey::faxType, QStringLiteral("nameList")}, {QStringLiteral("nameList")}}},
        {tamEntriesNotInList,
         {E::TamListEntry,
          QStringLiteral("\"tamId\" = ? AND (\"uniqueId\" IS NULL OR \"uniqueId\" NOT IN (SELECT value FROM json_each(?)))"),
          {ListEntryKey::tamId, QStringLiteral("idList")}, {QStringLiteral("idList")}}},
        {recentCalls, {E::CallsListEntry, {}, {}, {}, QStringLiteral("\"date\" DESC, \"id\" DESC")}},
        {allCallsEntries, {E::CallsListEntry, {}, {}, {}}},
        {allFaxEntries, {E::FaxListEntry, {}, {}, {}}},
        {allTamEntries, {E::TamListEntry, {}, {}, {}}},
    };
}

} // namespace

const StoreQuery *query(const QString &name)
{
    static const QHash<QString, StoreQuery> queries = makeQueries();
    const auto found = queries.constFind(name);
    // The hash is const and static, so it never rehashes and the returned pointer stays valid for
    // the rest of the run.
    return found == queries.constEnd() ? nullptr : &found.value();
}

QString allEntriesOf(StoreEntity entity)
{
    switch (entity) {
    case StoreEntity::CallsListEntry:
        return allCallsEntries;
    case StoreEntity::FaxListEntry:
        return allFaxEntries;
    case StoreEntity::TamListEntry:
        break;
    }
    return allTamEntries;
}

} // namespace StoreQueries
