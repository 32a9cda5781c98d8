/*
 * Brings calls into the store from two sources and serves the stored ones for deletion, export and
 * a list of recent calls. A refresh fetches and parses the box's list on a background thread, then
 * hands the records to the main thread, where mergeCalls inserts those whose identity is not yet
 * known. A call event either schedules a later refresh or builds one record itself, which goes
 * through the same merge. Store work is done on the main thread, and merging and deleting also
 * hold the manager's list lock. The destructor relies on a fixed order to stop all this.
 */
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"

#include "Parlovo/CallsSync/QVXCallsListExport.h"
#include "Parlovo/CallsSync/QVXCallsListReader.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Store/ListEntryLookup.h"
#include "Parlovo/Store/StoreQueries.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCalls.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"

#include <QHash>
#include <QSet>
#include <QThread>

namespace {

const QString internetLinePrefix = QStringLiteral("SIP");

QVariantMap entryValues(const QVariantMap &record)
{
    // Records from the reader carry seconds already; only a text such as "1:05" is converted here,
    // to 3900.
    QVariant duration = record.value(QVXCallsListDurationKey);
    if (duration.metaType().id() == QMetaType::QString)
        duration = QVXCallsListReader::durationFromString(duration.toString());
    return {{ListEntryKey::type, record.value(QVXCallsListTypeKey)},
            {ListEntryKey::date, record.value(QVXCallsListDateKey)},
            {ListEntryKey::name, record.value(QVXCallsListNameKey)},
            {ListEntryKey::remotePhoneNumber, record.value(QVXCallsListPhoneNumberKey)},
            {ListEntryKey::extension, record.value(QVXCallsListExtensionKey)},
            {ListEntryKey::localPhoneNumber, record.value(QVXCallsListOwnPhoneNumberKey)},
            {ListEntryKey::duration, duration},
            {ListEntryKey::uniqueId, record.value(QVXCallsListUniqueIdKey).toString()},
            {ListEntryKey::isResolved, false}};
}

// The unique ids among `ids` that entries of the store already have.
QSet<QString> knownIds(StoreContext &context, const QStringList &ids)
{
    QSet<QString> known;
    const Result<QList<std::pair<EntryHandle, QVariant>>> found =
        context.fetchValues(StoreQueries::callsEntriesWithIDs, ListEntryKey::uniqueId, {{QStringLiteral("idList"), ids}});
    if (!found.ok())
        return known;
    // Space for all matches is set aside at once, as a long list may be mostly known already.
    known.reserve(found->size());
    for (const auto &[entry, uniqueId] : *found)
        known.insert(uniqueId.toString());
    return known;
}

} // namespace

// --- The synchronisation

QVXCallsListSynchronisation::QVXCallsListSynchronisation(QVXFritzDataManager &manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_lookupStarter(reverseLookupStarter(manager.fritzBox()->telephoneNumbering()))
{
    // The task captures this, so it is bound to m_lifetime, which the destructor ends before the
    // object goes away.
    m_manager.refreshEntry(QVXFritzDataManager::List::Calls)
        .setTask(QVXWorkLifetime::guard(m_lifetime, [this] { refreshCallsTask(); }));
    m_manager.setConnectionStateHandler([this](const QVariantMap &connection) { connectionStateChanged(connection); });
}

QVXCallsListSynchronisation::~QVXCallsListSynchronisation()
{
    // The manager's hooks are taken out first, so that no new refresh or event arrives while the
    // running work is being stopped.
    m_manager.refreshEntry(QVXFritzDataManager::List::Calls).setTask({});
    m_manager.setConnectionStateHandler({});
    // Work waiting for the main thread gives up; what runs is waited for.
    m_mainThread.close();
    // This has to follow close(): a refresh may be waiting for the main thread, which is the one
    // running this destructor, and each would then wait for the other without end.
    m_lifetime->end();
}

void QVXCallsListSynchronisation::startBackground(const QString &name, std::function<void()> work)
{
    // Work started here may use this, for the guard ties it to the same lifetime that the
    // destructor waits on.
    m_manager.startTask(name, QVXWorkLifetime::guard(m_lifetime, std::move(work)));
}

// --- Refreshing

void QVXCallsListSynchronisation::refreshCallsTask()
{
    const Result<QVXFritzBoxCallsList> list = QVXFritzBoxCalls::callsList(*m_manager.fritzBox());
    if (!list.ok())
        return;
    // Both readers return the same record shape, so the merge need not know which format the box
    // delivered.
    const Result<QVariantList> records = list->format == QVXFritzBoxCallsList::Format::XML
                                             ? QVXCallsListReader::recordsFromXml(list->xml)
                                             : QVXCallsListReader::recordsFromCsv(list->csv);
    if (!records.ok()) {
        Log::error(QVXFritzDataManagerLogTag,
                   QStringLiteral("calls list not taken: %1").arg(records.error().localizedDescription()));
        return;
    }
    // The records are captured by reference, which holds only because run waits until the merge is
    // done; with post they could be gone before it starts.
    m_mainThread.run([this, &records] { mergeCalls(*records); });
}

void QVXCallsListSynchronisation::mergeCalls(const QVariantList &records)
{
    // The store context is used on this object's own thread, so a call from another one is logged
    // and changes nothing.
    if (QThread::currentThread() != thread()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("merging calls refused: main thread only"));
        return;
    }
    QMutexLocker lock(&m_manager.listLock());
    StoreContext &context = m_manager.managedObjectContext();

    // Position i here belongs to records.at(i); the loop below relies on that, so no record may be
    // left out.
    QStringList ids;
    ids.reserve(records.size());
    for (const QVariant &record : records)
        ids.append(record.toMap().value(QVXCallsListUniqueIdKey).toString());
    // One query covers the whole list, instead of one for each record.
    QSet<QString> known = knownIds(context, ids);

    // New entries by number, in the order their numbers first came.
    QHash<QString, QList<EntryHandle>> newByNumber;
    QStringList numbers;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (known.contains(ids.at(i)))
            continue;
        // Adding the id at once also catches a second record with the same id in this list, not
        // just those the store had.
        known.insert(ids.at(i));
        const QVariantMap values = entryValues(records.at(i).toMap());
        const EntryHandle entry = context.insert(StoreEntity::CallsListEntry, values);
        const QString number = values.value(ListEntryKey::remotePhoneNumber).toString();
        // A call without a number stays in the store, but there is nothing to look up for it.
        if (entry.isNull() || number.isEmpty())
            continue;
        // The first entry of a number also notes the number itself, which keeps the order and
        // avoids repeats: new calls from A, B, A give the numbers A, B, and A's list holds two
        // entries.
        QList<EntryHandle> &same = newByNumber[number];
        if (same.isEmpty())
            numbers.append(number);
        same.append(entry);
    }
    // Saving comes before the lookups, so the new calls are handed to the store's save without
    // waiting for any name to be found.
    m_manager.saveChanges();

    for (const QString &number : numbers)
        m_lookupStarter(context, newByNumber.value(number), number);
}

void QVXCallsListSynchronisation::setLookupStarter(LookupStarter starter)
{
    // The starter has to be callable: an empty std::function would throw at the first merge that
    // brings a new number.
    m_lookupStarter = std::move(starter);
}

QVXCallsListSynchronisation::LookupStarter
QVXCallsListSynchronisation::reverseLookupStarter(std::shared_ptr<QVXTelephoneNumbering> numbering)
{
    // The closure shares ownership of the numbering, so it stays alive as long as the starter or a
    // copy of it does.
    return [numbering = std::move(numbering)](StoreContext &context, const QList<EntryHandle> &entries,
                                              const QString &number) {
        ListEntryLookup::start(context, entries, numbering, number);
    };
}

// --- Call events

void QVXCallsListSynchronisation::connectionStateChanged(const QVariantMap &connection)
{
    const int type = connection.value(QVXFritzMonitorConnectionTypeKey).toInt();
    if (!isEndedConnection(type))
        return;
    const bool outgoing = isOutgoingConnection(type);
    const bool connected = type & QVXFritzMonitorWasConnectedBit;
    // Incoming calls, answered or not, and connected outgoing ones are left to the box's list;
    // only the remaining case is recorded here.
    if (!outgoing || connected) {
        // The delayed work captures the manager, not this, because this object may have ended
        // before the delay is over, while the manager outlives it.
        QVXFritzDataManager *manager = &m_manager;
        m_manager.performAfter(refreshDelayAfterCall, [manager] { manager->refreshAll(); });
        return;
    }
    // Going through the merge means that the same event reported twice is stored once, as both
    // give the same identity.
    mergeCalls({missedOutgoingCall(connection)});
}

QVariantMap QVXCallsListSynchronisation::missedOutgoingCall(const QVariantMap &connection) const
{
    const QString eventDate = connection.value(QVXFritzMonitorEventDateKey).toString();
    const QString remoteNumber = connection.value(QVXFritzMonitorRemoteNumberKey).toString();
    const QString ownNumber = connection.value(QVXFritzMonitorLocalNumberKey).toString();
    const QString line = connection.value(QVXFritzMonitorConnectionChannelKey).toString();

    std::optional<QDateTime> date = QVXCallsListReader::dateFromString(eventDate);
    // An unreadable date does not lose the call; it is stored with the current time, while the
    // identity below keeps the event's own text.
    if (!date) {
        Log::error(QVXFritzDataManagerLogTag,
                   QStringLiteral("Error Wrong date in outgoing call: %1 using current date").arg(Log::excerpt(eventDate)));
        date = Clock::current()->now();
    }
    // The identity differs from uniqueIdForCall's parts: the line stands in the extension's place,
    // the own number lacks the "Internet: " prefix, and the duration is empty. Number 100 called
    // from 200 on line SIP0 gives "4;02.01.24 10:15:00;100;SIP0;200;".
    QVariantMap record{
        {QVXCallsListTypeKey, QVXCallsListTypeOutgoingNotConnected},
        {QVXCallsListDateKey, *date},
        {QVXCallsListNameKey, connection.value(QVXPhoneNumberLookupNameKey).toString()},
        {QVXCallsListPhoneNumberKey, remoteNumber},
        {QVXCallsListOwnPhoneNumberKey,
         line.startsWith(internetLinePrefix) ? QStringLiteral("Internet: %1").arg(ownNumber) : ownNumber},
        {QVXCallsListDurationKey, 0},
        {QVXCallsListUniqueIdKey,
         QStringList{QVXCallsListTypeOutgoingNotConnected, eventDate, remoteNumber, line, ownNumber, QString()}.join(u';')},
    };
    const QString extension = extensionForDevice(connection.value(QVXFritzMonitorConnectionDeviceKey).toString());
    // A null text means that no port matched. The key is then left out, and the entry gets an
    // invalid value for the extension, not an empty text.
    if (!extension.isNull())
        record.insert(QVXCallsListExtensionKey, extension);
    return record;
}

QString QVXCallsListSynchronisation::extensionForDevice(const QString &device) const
{
    for (const QVariant &each : m_manager.fritzBox()->availablePhonePorts()) {
        const QVariantMap port = each.toMap();
        if (port.value(QVXFritzBoxDeviceKey).toString() != device)
            continue;
        // The name used in the calls list is preferred, so that this entry shows the extension as
        // the box's own entries do; the port's plain name serves when it is empty. The first port
        // with the device decides.
        const QString callsListName = port.value(QVXFritzBoxFonPortCallsListNameKey).toString();
        return callsListName.isEmpty() ? port.value(QVXFritzBoxFonPortNameKey).toString() : callsListName;
    }
    return QString();
}

// --- Deleting, exporting, recent calls

void QVXCallsListSynchronisation::deleteCalls(const QList<EntryHandle> &entries)
{
    {
        // The inner block releases the lock before the refresh is requested, since the refresh
        // ends in a merge that takes the same lock.
        QMutexLocker lock(&m_manager.listLock());
        StoreContext &context = m_manager.managedObjectContext();
        for (const EntryHandle &entry : entries) {
            // A handle may outlive its entry, for instance in an old selection, so dead handles
            // and those of other entities are passed over.
            if (entry.entity == StoreEntity::CallsListEntry && context.isAlive(entry))
                context.remove(entry);
        }
        m_manager.saveChanges();
    }
    m_manager.refreshCalls();
}

void QVXCallsListSynchronisation::saveCalls(const QList<EntryHandle> &entries, const QString &destinationPath,
                                            std::function<void(const VoidResult &)> finished)
{
    StoreContext &context = m_manager.managedObjectContext();
    QList<QVariantMap> calls;
    calls.reserve(entries.size());
    for (const EntryHandle &entry : entries) {
        if (entry.entity != StoreEntity::CallsListEntry)
            continue;
        // Entries that no longer have values are left out, so the file can hold fewer calls than
        // were asked for; if none is left, it holds just the header line.
        if (const std::optional<QVariantMap> values = context.values(entry))
            calls.append(*values);
    }
    // The text is built in the capture, still on the calling thread, so the background work
    // touches no store context, only finished text and the path.
    startBackground(QStringLiteral("export calls"),
                    [this, text = QVXCallsListExport::csvText(calls), destinationPath, finished = std::move(finished)] {
                        const VoidResult written = QVXCallsListExport::write(text, destinationPath);
                        // The outcome returns to the main thread in both cases. A caller that
                        // passes a callback has to show a failure itself, as presentError is used
                        // only without one.
                        if (finished)
                            m_mainThread.post([finished, written] { finished(written); });
                        else if (!written.ok())
                            m_mainThread.post([this, error = written.error()] { m_manager.presentError(error); });
                    });
}

QList<CallsListEntry> QVXCallsListSynchronisation::recentCalls(int count) const
{
    QList<CallsListEntry> recent;
    if (count <= 0)
        return recent;
    StoreContext &context = m_manager.managedObjectContext();
    // Widening count before the multiplication keeps five times a large count from overflowing an
    // int.
    const Result<QList<std::pair<EntryHandle, QVariant>>> newest = context.fetchValues(
        StoreQueries::recentCalls, ListEntryKey::remotePhoneNumber, {{QStringLiteral("limit"), qint64(count) * 5}});
    if (!newest.ok())
        return recent;
    QSet<QString> numbers;
    for (const auto &[entry, value] : *newest) {
        const QString number = value.toString();
        // Only the first entry of each number is taken. With a count of 3, up to 15 entries are
        // fetched; if their numbers run A, A, empty, B, C, the first, fourth and fifth are
        // returned. Many repeats can leave fewer than count.
        if (number.isEmpty() || numbers.contains(number))
            continue;
        numbers.insert(number);
        recent.append(CallsListEntry(&context, entry));
        if (recent.size() == count)
            break;
    }
    return recent;
}
