/*
 * Implements the lookups and inserts of the three kinds of entry. Each insert fixes the entity and
 * wraps the handle the context returns; each lookup pairs a named query with its parameters and
 * leaves the rest to fetchOne() or fetchAll(). The parameter keys are part of the queries'
 * interface and have to match the names used there.
 */
#include "Parlovo/Store/ListEntry.h"

#include "Parlovo/Store/StoreQueries.h"

DisplayName ListEntry::displayName() const
{
    // All attributes come from one read rather than four. Without a context or a readable row the
    // map is empty, which ends in the grey "UnknownName".
    const std::optional<QVariantMap> all = m_context ? m_context->values(m_handle) : std::nullopt;
    const QVariantMap values = all.value_or(QVariantMap());
    return DisplayName::forEntry(values.value(ListEntryKey::name).toString(),
                                 values.value(ListEntryKey::addressbookLabel).toString(),
                                 values.value(ListEntryKey::area).toString(), values.value(ListEntryKey::unread).toBool());
}

CallsListEntry CallsListEntry::insert(StoreContext &context, const QVariantMap &values)
{
    return CallsListEntry(&context, context.insert(StoreEntity::CallsListEntry, values));
}

std::optional<CallsListEntry> CallsListEntry::withId(StoreContext &context, const QString &uniqueId)
{
    // An empty answer means either no such entry or a failed fetch; a caller that inserts on an
    // empty answer can't tell the two apart.
    return fetchOne<CallsListEntry>(context, StoreQueries::callsEntryWithID, {{ListEntryKey::uniqueId, uniqueId}});
}

QList<CallsListEntry> CallsListEntry::withABRecordId(StoreContext &context, const QString &addressbookURI)
{
    // Several calls can share one address book URI, hence a list.
    return fetchAll<CallsListEntry>(context, StoreQueries::callsEntriesWithABRecordId,
                                    {{ListEntryKey::addressbookURI, addressbookURI}});
}

FaxListEntry FaxListEntry::insert(StoreContext &context, const QVariantMap &values)
{
    return FaxListEntry(&context, context.insert(StoreEntity::FaxListEntry, values));
}

std::optional<FaxListEntry> FaxListEntry::withFileName(StoreContext &context, const QString &fileName)
{
    return fetchOne<FaxListEntry>(context, StoreQueries::entryWithFileName, {{ListEntryKey::fileName, fileName}});
}

std::optional<FaxListEntry> FaxListEntry::withUserIdJobId(StoreContext &context, const QString &userName,
                                                          const QString &jobId)
{
    // The job id is looked up together with the user name, so the same id under another user is
    // not taken for this job.
    return fetchOne<FaxListEntry>(context, StoreQueries::faxEntryWithUserIdJobId,
                                  {{ListEntryKey::userName, userName}, {ListEntryKey::jobId, jobId}});
}

QList<FaxListEntry> FaxListEntry::entriesNotInList(StoreContext &context, const QStringList &fileNames,
                                                   const QString &faxType)
{
    // "nameList" is a parameter of the query only, not an attribute of the entry, so it has no
    // ListEntryKey.
    return fetchAll<FaxListEntry>(context, StoreQueries::faxEntriesNotInList,
                                  {{ListEntryKey::faxType, faxType}, {QStringLiteral("nameList"), fileNames}});
}

QList<FaxListEntry> FaxListEntry::withABRecordId(StoreContext &context, const QString &addressbookURI)
{
    return fetchAll<FaxListEntry>(context, StoreQueries::faxEntriesWithABRecordId,
                                  {{ListEntryKey::addressbookURI, addressbookURI}});
}

TamListEntry TamListEntry::insert(StoreContext &context, const QVariantMap &values)
{
    return TamListEntry(&context, context.insert(StoreEntity::TamListEntry, values));
}

std::optional<TamListEntry> TamListEntry::withId(StoreContext &context, const QString &uniqueId, qint64 tamId)
{
    // The unique id counts only within one answering machine, so both values are needed to find a
    // message.
    return fetchOne<TamListEntry>(context, StoreQueries::tamEntryWithID,
                                  {{ListEntryKey::uniqueId, uniqueId}, {ListEntryKey::tamId, tamId}});
}

QList<TamListEntry> TamListEntry::entriesNotInList(StoreContext &context, const QStringList &uniqueIds, qint64 tamId)
{
    // The machine's id goes along with the list, as the ids alone would not say whose messages are
    // meant.
    return fetchAll<TamListEntry>(context, StoreQueries::tamEntriesNotInList,
                                  {{ListEntryKey::tamId, tamId}, {QStringLiteral("idList"), uniqueIds}});
}

QList<TamListEntry> TamListEntry::withABRecordId(StoreContext &context, const QString &addressbookURI)
{
    return fetchAll<TamListEntry>(context, StoreQueries::tamEntriesWithABRecordId,
                                  {{ListEntryKey::addressbookURI, addressbookURI}});
}
