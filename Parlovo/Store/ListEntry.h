/*
 * Gives typed access to rows of the store. A ListEntry pairs a context with a handle, and its
 * reads and writes all go through value(), setValue(), setValues() or remove() to the context. The
 * subclasses for calls, faxes and answering machine messages add lookups and getters but no data.
 * Their lookups run a named query through fetchAll() or fetchOne(), which wrap the handles found
 * in the wanted type.
 */
#pragma once

#include "Parlovo/Store/DisplayName.h"
#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/Store/StoreContext.h"
#include "Parlovo/Store/StoreEntity.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

// An entry of the store seen through its handle: typed reads and writes of its
// attributes. Cheap to copy; holds no data of its own, so it never shows
// stale values. Once its store is switched, reads answer empty values and
// writes are refused (see StoreContext). Main thread only.
class ListEntry
{
public:
    // An entry without a context: it is not alive, reads answer empty values and writes answer
    // false.
    ListEntry() = default;
    ListEntry(StoreContext *context, EntryHandle handle) : m_context(context), m_handle(handle) {}

    const EntryHandle &handle() const { return m_handle; }
    StoreContext *context() const { return m_context; }
    // Taken from the handle alone, so it is known even when the entry is no longer alive.
    StoreEntity entity() const { return m_handle.entity; }
    bool isAlive() const { return m_context && m_context->isAlive(m_handle); }

    // Asks the context on every call. Code that needs several attributes at once can read them
    // together, as displayName() does.
    QVariant value(const QString &key) const { return m_context ? m_context->value(m_handle, key) : QVariant(); }
    // Const because the entry itself does not change, only the row behind it. False means the
    // value was not written, so the result matters to callers that go on to rely on it.
    bool setValue(const QString &key, const QVariant &value) const
    {
        return m_context && m_context->setValue(m_handle, key, value);
    }
    // Hands the whole map to the context in one call, in place of one call for each attribute.
    bool setValues(const QVariantMap &values) const { return m_context && m_context->setValues(m_handle, values); }
    // The entry and its copies keep their handle after a removal, so isAlive() is the test to use,
    // not a null handle.
    bool remove() const { return m_context && m_context->remove(m_handle); }

    QString name() const { return text(ListEntryKey::name); }
    bool setName(const QString &name) const { return setValue(ListEntryKey::name, name); }
    QString area() const { return text(ListEntryKey::area); }
    bool setArea(const QString &area) const { return setValue(ListEntryKey::area, area); }
    // This and the other getters without a setter beside them have no typed write; such attributes
    // are changed through setValue() or setValues().
    QString addressbookLabel() const { return text(ListEntryKey::addressbookLabel); }
    QString addressbookURI() const { return text(ListEntryKey::addressbookURI); }
    bool isResolved() const { return flag(ListEntryKey::isResolved); }
    QString remotePhoneNumber() const { return text(ListEntryKey::remotePhoneNumber); }
    bool setRemotePhoneNumber(const QString &number) const { return setValue(ListEntryKey::remotePhoneNumber, number); }
    QString normalizedRemotePhoneNumber() const { return text(ListEntryKey::normalizedRemotePhoneNumber); }
    // An invalid QDateTime when no date can be read.
    QDateTime date() const { return value(ListEntryKey::date).toDateTime(); }
    bool setDate(const QDateTime &date) const { return setValue(ListEntryKey::date, date); }
    bool unread() const { return flag(ListEntryKey::unread); }
    bool setUnread(bool unread) const { return setValue(ListEntryKey::unread, unread); }
    bool notInBox() const { return flag(ListEntryKey::notInBox); }
    bool setNotInBox(bool notInBox) const { return setValue(ListEntryKey::notInBox, notInBox); }

    // What lists and menus show for the other party; depends on name,
    // addressbookLabel, area and unread.
    DisplayName displayName() const;

protected:
    // The three helpers turn a missing value into an empty text, false or 0. Where "not set" must
    // be told from these, read value() and test the QVariant.
    QString text(const QString &key) const { return value(key).toString(); }
    bool flag(const QString &key) const { return value(key).toBool(); }
    // Text that is not a whole number also gives 0.
    qint64 number(const QString &key) const { return value(key).toLongLong(); }

    // Entries of a named query, as entries of type T; a failed fetch (logged by
    // the context) answers what it can: nothing.
    template <typename T>
    static QList<T> fetchAll(StoreContext &context, const QString &query, const QVariantMap &parameters)
    {
        QList<T> entries;
        // T needs a constructor taking a context and a handle, which the subclasses inherit from
        // ListEntry.
        const Result<QList<EntryHandle>> found = context.fetch(query, parameters);
        if (found.ok()) {
            // Keeps the order of the query's result, on which fetchOne() depends.
            for (const EntryHandle &handle : *found)
                entries.append(T(&context, handle));
        }
        return entries;
    }
    template <typename T>
    static std::optional<T> fetchOne(StoreContext &context, const QString &query, const QVariantMap &parameters)
    {
        // Fetches every match and keeps the first, so which entry that is, the oldest or the
        // latest, rests on the query's sort order.
        const QList<T> entries = fetchAll<T>(context, query, parameters);
        return entries.isEmpty() ? std::nullopt : std::optional<T>(entries.first());
    }

private:
    // Becomes null by itself when the context is deleted, so an entry kept too long finds no
    // context instead of a dangling pointer. This is why each access tests it first.
    QPointer<StoreContext> m_context;
    // Fixed at construction; there is no way to point an entry at another row except by assigning
    // another entry.
    EntryHandle m_handle;
};

// The inherited constructor takes any handle without comparing its entity, so check entity()
// before wrapping a handle of unknown kind. As no subclass adds data, copying one into a plain
// ListEntry loses nothing but the typed getters.
class CallsListEntry : public ListEntry
{
public:
    using ListEntry::ListEntry;

    // With no values given, the context receives an empty map.
    static CallsListEntry insert(StoreContext &context, const QVariantMap &values = {});
    // The last entry with this unique id.
    static std::optional<CallsListEntry> withId(StoreContext &context, const QString &uniqueId);
    static QList<CallsListEntry> withABRecordId(StoreContext &context, const QString &addressbookURI);

    QString type() const { return text(ListEntryKey::type); }
    // Also 0 when no duration is stored, so 0 alone does not prove a call without one.
    qint64 duration() const { return number(ListEntryKey::duration); }
    QString extension() const { return text(ListEntryKey::extension); }
    QString localPhoneNumber() const { return text(ListEntryKey::localPhoneNumber); }
    QString uniqueId() const { return text(ListEntryKey::uniqueId); }
};

// Faxes can be looked up in two ways: by file name, or by user name and job id together.
class FaxListEntry : public ListEntry
{
public:
    using ListEntry::ListEntry;

    static FaxListEntry insert(StoreContext &context, const QVariantMap &values = {});
    // The last entry with this file name.
    static std::optional<FaxListEntry> withFileName(StoreContext &context, const QString &fileName);
    // The first entry of a user's job.
    static std::optional<FaxListEntry> withUserIdJobId(StoreContext &context, const QString &userName,
                                                       const QString &jobId);
    // An empty list can also mean that the fetch failed.
    static QList<FaxListEntry> entriesNotInList(StoreContext &context, const QStringList &fileNames,
                                                const QString &faxType);
    static QList<FaxListEntry> withABRecordId(StoreContext &context, const QString &addressbookURI);

    QString faxType() const { return text(ListEntryKey::faxType); }
    QString fileName() const { return text(ListEntryKey::fileName); }
    QString jobId() const { return text(ListEntryKey::jobId); }
    QString userName() const { return text(ListEntryKey::userName); }
    QString documentName() const { return text(ListEntryKey::documentName); }
    // 0 also stands for a page count that is not stored.
    qint64 pageCount() const { return number(ListEntryKey::pageCount); }
};

// Messages belong to an answering machine, so tamId accompanies the unique id in the lookups by
// id.
class TamListEntry : public ListEntry
{
public:
    using ListEntry::ListEntry;

    static TamListEntry insert(StoreContext &context, const QVariantMap &values = {});
    // The last message of that answering machine with this unique id.
    static std::optional<TamListEntry> withId(StoreContext &context, const QString &uniqueId, qint64 tamId);
    static QList<TamListEntry> entriesNotInList(StoreContext &context, const QStringList &uniqueIds, qint64 tamId);
    static QList<TamListEntry> withABRecordId(StoreContext &context, const QString &addressbookURI);

    qint64 tamId() const { return number(ListEntryKey::tamId); }
    // The value withId() searches for, together with tamId(); messageId() plays no part in that
    // lookup.
    QString uniqueId() const { return text(ListEntryKey::uniqueId); }
    qint64 messageId() const { return number(ListEntryKey::messageId); }
    QString title() const { return text(ListEntryKey::title); }
    qint64 size() const { return number(ListEntryKey::size); }
    qint64 duration() const { return number(ListEntryKey::duration); }
    bool isNewInternal() const { return flag(ListEntryKey::isNewInternal); }
    QString localPhoneNumber() const { return text(ListEntryKey::localPhoneNumber); }
    // Empty when no local file is stored, so test it before using it as a path.
    QString localFile() const { return text(ListEntryKey::localFile); }
};
