/*
 * Looks up the phone numbers of stored entries and writes what is found back into them. start()
 * hands the lookup a Receiver as its delegate and the list of entry handles as its context. When a
 * result comes in, Receiver queues a call on the application's thread, and there
 * numberLookupFoundResult() picks the changes for each handle and passes them to
 * StoreContext::setValues(). Since handles are carried and not rows, whether an entry still exists
 * is decided at merge time.
 */
#include "Parlovo/Store/ListEntryLookup.h"

#include "Parlovo/Store/StoreContext.h"

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

class Receiver final : public QVXPhoneNumberLookupDelegate
{
public:
    explicit Receiver(StoreContext &context) : m_context(&context) {}

    void numberLookupFoundResult(const std::optional<QVariantMap> &result,
                                 const std::shared_ptr<void> &lookupContext) override
    {
        // The context arrives untyped, so this cast must name exactly the type that start() put
        // in, a QList<EntryHandle>.
        const QList<EntryHandle> entries = *std::static_pointer_cast<QList<EntryHandle>>(lookupContext);
        QPointer<StoreContext> context = m_context;
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        // The lambda holds copies and nothing of this Receiver, which may be gone when the event
        // runs. The QPointer turns null if the context is destroyed in between.
        QMetaObject::invokeMethod(
            application,
            [context, entries, result] {
                if (!context)
                    return;
                for (const EntryHandle &entry : entries)
                    ListEntryLookup::numberLookupFoundResult(*context, entry, result);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<StoreContext> m_context;
};

} // namespace

namespace ListEntryLookup {

void start(StoreContext &context, const EntryHandle &entry, const std::shared_ptr<QVXTelephoneNumbering> &numbering,
           const QString &number, quint32 lookupType, int queuePriority)
{
    start(context, QList<EntryHandle>{entry}, numbering, number, lookupType, queuePriority);
}

void start(StoreContext &context, const QList<EntryHandle> &entries,
           const std::shared_ptr<QVXTelephoneNumbering> &numbering, const QString &number, quint32 lookupType,
           int queuePriority)
{
    // Nothing is started in these cases, so no result will follow either.
    if (!numbering || number.isEmpty() || entries.isEmpty())
        return;
    QVXTelephoneNumberingLookup::startLookupForNumber(numbering, number, std::make_shared<Receiver>(context),
                                                      std::make_shared<QList<EntryHandle>>(entries), lookupType,
                                                      queuePriority);
}

bool numberLookupFoundResult(StoreContext &context, const EntryHandle &entry, const std::optional<QVariantMap> &result)
{
    // setValues() would refuse a dead handle too, but with an error in the log; a late result is
    // ordinary and gets only a debug line.
    if (!context.isAlive(entry)) {
        Log::debug(QStringLiteral("ListEntry"), QStringLiteral("lookup result for an entry no longer stored dropped"));
        return false;
    }
    const QVariantMap found = result.value_or(QVariantMap());
    if (found.isEmpty())
        Log::error(QStringLiteral("ListEntry"), QStringLiteral("numberLookupFoundResult: empty result dictionary"));
    QVariantMap changes;
    const QString name = found.value(QVXPhoneNumberLookupNameKey).toString();
    if (!name.isEmpty()) {
        changes.insert(ListEntryKey::name, name);
        if (found.value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool()) {
            changes.insert(ListEntryKey::addressbookLabel, found.value(QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey));
            const QVariantList people = found.value(QVXPhoneNumberLookupABRecordUUIDArrayKey).toList();
            // Only the first person is kept. An empty list writes an invalid value, which clears a
            // person left by an earlier lookup.
            changes.insert(ListEntryKey::addressbookURI, people.isEmpty() ? QVariant() : people.first());
            changes.insert(ListEntryKey::isResolved, true);
        }
    }
    const QString area = found.value(QVXTelephoneNumberingAreaKey).toString();
    if (!area.isEmpty())
        changes.insert(ListEntryKey::area, area);
    // An absent key yields an invalid QVariant, which setValues() stores as NULL, so an earlier
    // normalized number is cleared.
    changes.insert(ListEntryKey::normalizedRemotePhoneNumber, found.value(QVXTelephoneNumberingNormalizedPhoneNumberKey));
    return context.setValues(entry, changes);
}

} // namespace ListEntryLookup
