/*
 * Ties the box model to the helpers that read, transfer and change its phone books, choosing the
 * path by the box's analyze type. On the classic path loadClassicPhoneBook asks for the page,
 * phoneBookDidLoad reads it, and a merge task calls mergeLoadedEntries and then lookUpEntries.
 * Queued changes come back through notePhoneBookNeedsUpdate, which starts that path again. Two
 * guards keep stale work out: a run generation taken when work is started, and the change count of
 * m_held taken before a page is requested. The model's entries are touched inside gate steps,
 * while slow work stays on the pools.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookMerge.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookValidator.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/Log.h"

using namespace QVXFritzBoxPhoneBookEntry;

namespace {

const QString tag = QStringLiteral("FritzBox+PhoneBook");

} // namespace

std::shared_ptr<QVXFritzBoxPhoneBook> QVXFritzBoxPhoneBook::create(std::shared_ptr<QVXFritzBox> box)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<QVXFritzBoxPhoneBook>(new QVXFritzBoxPhoneBook(std::move(box)));
}

// The helpers keep working with m_gate, m_loads, m_held and m_pages, so those must be declared
// before the helpers that receive them; members are initialised in declaration order, not in the
// order written here.
QVXFritzBoxPhoneBook::QVXFritzBoxPhoneBook(std::shared_ptr<QVXFritzBox> box)
    : m_box(std::move(box))
    , m_pages(m_box, m_gate, m_loads)
    , m_transfer(m_box, m_gate)
    , m_queue(m_box, m_gate, m_pages, m_held, [this] { notePhoneBookNeedsUpdate(); })
{
    // One thread per pool makes the tasks of a pool run one after another, so two merges never
    // overlap. The pools are separate because a reload task blocks until the change queue is done,
    // which would otherwise hold up exports and merges.
    m_loads.setMaxThreadCount(1);
    m_reloads.setMaxThreadCount(1);
    m_merges.setMaxThreadCount(1);
    const std::weak_ptr<QVXFritzBox> weakBox = m_box;
    // The box is held weakly, so a copy of this function does not keep it alive. Once the box is
    // gone the answer is nullopt, which lookUpEntries treats as no hit.
    m_addressBookLookup = [weakBox](const QString &number) -> std::optional<QVariantMap> {
        const std::shared_ptr<QVXFritzBox> box = weakBox.lock();
        if (!box)
            return std::nullopt;
        return QVXTelephoneNumberingLookup::addressBookLookupNumber(*box->telephoneNumbering(), number);
    };
}

QVXFritzBoxPhoneBook::~QVXFritzBoxPhoneBook()
{
    // Threads waiting for the main thread return; then they are waited for.
    m_gate.close();
    // The tasks capture a bare this, so each pool must be idle before the members go away. Reload
    // tasks themselves wait for the queue, hence the queue comes first; with the gate closed,
    // notePhoneBookNeedsUpdate starts no further reload.
    m_queue.waitForDone();
    m_reloads.waitForDone();
    m_merges.waitForDone();
    m_loads.waitForDone();
}

quint64 QVXFritzBoxPhoneBook::runGeneration() const
{
    // Inside a run scope for this box the scope's generation wins; outside one, the box's present
    // generation is used. Work started from within a run thus stays with that run.
    return QVXFritzBoxRunScope::generationFor(m_box.get()).value_or(m_box->generation());
}

// --- Plug-ins

void QVXFritzBoxPhoneBook::setPageLoaderFactory(QVXFritzBoxPhoneBookPageLoaderFactory factory)
{
    m_pages.setLoaderFactory(std::move(factory));
}

void QVXFritzBoxPhoneBook::setAddressBookLookup(AddressBookLookup lookup)
{
    // lookUpEntries copies the function on the merge thread under the same mutex, so a replacement
    // counts from the next pass on, not for one already under way.
    QMutexLocker lock(&m_mutex);
    m_addressBookLookup = std::move(lookup);
}

// --- Entries and validation

bool QVXFritzBoxPhoneBook::usesNewFormat() const
{
    return m_box->analyzeType() == QVXFritzBoxAnalyzeTypeTR064 || m_box->isNewPhoneBookFormat();
}

QVariantMap QVXFritzBoxPhoneBook::newEntry() const
{
    return QVXFritzBoxPhoneBookEntry::newEntry(usesNewFormat());
}

QVariantList QVXFritzBoxPhoneBook::uniquenessBook() const
{
    // Gathers the entries against which speed dials and vanities must be unique. For TR-064, two
    // books of 3 and 5 entries give one list of 8; other types use the classic book alone.
    if (m_box->analyzeType() != QVXFritzBoxAnalyzeTypeTR064)
        return m_box->phoneBook();
    // Speed dials and vanities belong to the box, not to one of its phone books.
    QVariantList all;
    const QMap<QString, QVariantList> books = m_box->tr064Phonebook();
    for (const QVariantList &entries : books)
        all.append(entries);
    return all;
}

QVXFritzBoxPhoneBookValidator QVXFritzBoxPhoneBook::validator() const
{
    return QVXFritzBoxPhoneBookValidator(usesNewFormat(), uniquenessBook(), m_box->telephoneNumbering());
}

VoidResult QVXFritzBoxPhoneBook::validateName(QString &name) const
{
    // Checking a name takes neither the other entries nor the numbering, so this avoids collecting
    // all books as validator() does.
    return QVXFritzBoxPhoneBookValidator(usesNewFormat(), {}, nullptr).validateName(name);
}

VoidResult QVXFritzBoxPhoneBook::validateEntry(QVariantMap &entry) const
{
    // The identity is written into the caller's entry before the check, so the entry keeps it even
    // when validation fails.
    entry = withUID(entry);
    return validator().validateEntry(entry);
}

std::optional<QString> QVXFritzBoxPhoneBook::nextAvailableSpeedDial(const std::optional<QString> &current) const
{
    return validator().nextAvailableSpeedDial(current);
}

// --- Loading

void QVXFritzBoxPhoneBook::loadPhoneBook()
{
    // Taken on the calling thread, before any task is queued. If the box changes before the worker
    // starts, the load still counts as work of the old run.
    const quint64 generation = runGeneration();
    switch (m_box->analyzeType()) {
    case QVXFritzBoxAnalyzeTypeTR064:
        // Exports log in and wait for the box: never on the main thread.
        if (QVXFritzBoxMainThread::isMainThread()) {
            m_loads.start([this, generation] {
                // The worker thread has no scope of its own, so the generation captured above is
                // set up again here.
                const QVXFritzBoxRunScope scope(*m_box, generation);
                m_transfer.load();
            });
        } else {
            const QVXFritzBoxRunScope scope(*m_box, generation);
            m_transfer.load();
        }
        break;
    case QVXFritzBoxAnalyzeTypeWebInterface: {
        const QVXFritzBoxRunScope scope(*m_box, generation);
        m_gate.post([this] { loadClassicPhoneBook(); });
        break;
    }
    default:
        break;
    }
}

QString QVXFritzBoxPhoneBook::firmwareURLString()
{
    return m_transfer.firmwareURLString();
}

std::optional<URLRequest> QVXFritzBoxPhoneBook::loadRequestForPhonebook(const QVariantMap &record)
{
    return m_transfer.loadRequestForPhonebook(record);
}

bool QVXFritzBoxPhoneBook::isClassicLoadRunning() const
{
    return m_pages.isLoading();
}

void QVXFritzBoxPhoneBook::loadClassicPhoneBook()
{
    {
        // The flag is cleared before the page is requested, so a change that ends while this load
        // is running can schedule another one.
        QMutexLocker lock(&m_mutex);
        m_reloadScheduled = false;
    }
    m_box->setPhoneBookLoadScheduled(false);
    if (!m_box->storageAnalyzed())
        return;
    // Must be read before the page is requested: mergeLoadedEntries compares it with the count at
    // merge time to find out whether the page may be outdated.
    const quint64 changes = m_held.changes();
    (void)m_pages.load([this, changes](const QVXFritzBoxPhoneBookPage &page) { phoneBookDidLoad(page, changes); });
}

void QVXFritzBoxPhoneBook::phoneBookDidLoad(const QVXFritzBoxPhoneBookPage &page, quint64 changesBefore)
{
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(page);
    m_box->setNewPhoneBookFormat(contents.newFormat);
    // No table and an empty table differ: without a table the shown entries stay as they are,
    // while an empty list goes on to the merge.
    if (!contents.entries) {
        Log::error(tag, QStringLiteral("the phone-book page has no entry table"));
        return;
    }
    Log::info(tag, QStringLiteral("Phonebook Entries (incl. header): %1").arg(contents.rowCount));
    const QVariantList loaded = *contents.entries;
    // Captured here because the merge task runs on another thread, where the scope has to be
    // opened again.
    const quint64 generation = runGeneration();
    m_merges.start([this, loaded, generation, changesBefore] {
        const QVXFritzBoxRunScope scope(*m_box, generation);
        // A page that was not merged gets no lookup pass; the entries shown were not changed by
        // it.
        if (mergeLoadedEntries(loaded, changesBefore))
            lookUpEntries();
    });
}

bool QVXFritzBoxPhoneBook::mergeLoadedEntries(const QVariantList &loaded, quint64 changesBefore)
{
    QVXFritzBoxPhoneBookMerge merged;
    // Merged on the main thread at once, so that no edit made meanwhile is lost.
    bool applied = false;
    (void)m_gate.run([&] {
        // The run may have ended while the task waited for its turn, and its entries must not
        // reach the model of another box.
        if (!m_box->isCurrentRun())
            return;
        // For example, a page requested at count 4 is dropped if an edit has raised the count to
        // 5, since merging it could bring back the old values.
        if (m_held.changes() != changesBefore) {
            // A change was queued or done since the page was asked for: the page may
            // not show it. Read again once the queue is done (its end reads again too).
            Log::info(tag, QStringLiteral("phone book read before a change: read again"));
            if (m_queue.pending() == 0)
                loadClassicPhoneBook();
            return;
        }
        const QVariantList shown = m_box->phoneBook();
        merged = QVXFritzBoxPhoneBookMerge::merge(shown, loaded, m_held.pending());
        // Removing from the end keeps the remaining indexes valid: with three entries the order is
        // 2, 1, 0. The insertions below then run upwards, so each index equals the current length
        // of the list.
        for (int i = m_box->countOfPhoneBook() - 1; i >= 0; --i)
            m_box->removeObjectFromPhoneBookAtIndex(i);
        for (int i = 0; i < merged.phoneBook.size(); ++i)
            m_box->insertObjectInPhoneBookAtIndex(merged.phoneBook.at(i).toMap(), i);
        // Replaced in the same gate step as the shown entries, so no edit can fall between the two
        // and see them disagree.
        m_held.replace(merged.boxEntries);
        applied = true;
    });
    if (!applied)
        return false;
    Log::info(tag, QStringLiteral("phone book read: %1 entries, %2 changed, %3 added, %4 removed")
                       .arg(merged.phoneBook.size())
                       .arg(merged.changed)
                       .arg(merged.added)
                       .arg(merged.removed));
    // Posted from the merge thread after the gate step has finished, when the merged entries are
    // already in the model.
    NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidLoadNotification, m_box.get());
    return true;
}

void QVXFritzBoxPhoneBook::lookUpEntries()
{
    QVariantList shown;
    AddressBookLookup lookup;
    if (!m_gate.run([&] { shown = m_box->phoneBook(); }))
        return;
    {
        // Only the copy is made under the mutex; the lookups run without it, so a slow one does
        // not block setAddressBookLookup or the scheduling of reloads.
        QMutexLocker lock(&m_mutex);
        lookup = m_addressBookLookup;
    }
    if (!lookup)
        return;

    // Identity -> slot -> {number looked up, result}.
    QHash<quint64, QVariantMap> found;
    QList<quint64> lookedUp;
    for (const QVariant &each : shown) {
        const QVariantMap entry = each.toMap();
        if (entry.value(QVXPhoneBookDidLookupKey).toBool())
            continue;
        QVariantMap results;
        const QVariantMap numbers = numbersBySlot(entry);
        for (auto number = numbers.cbegin(); number != numbers.cend(); ++number) {
            const std::optional<QVariantMap> result = lookup(number.value().toString());
            if (result && result->value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool())
                results.insert(number.key(), QVariantList{number.value(), *result});
        }
        // Entries without a hit are recorded too, with an empty map, so that they are marked below
        // and skipped in the next pass.
        found.insert(uid(entry), results);
        lookedUp.append(uid(entry));
        // Checked between entries so that the destructor, which waits for this pool, need not sit
        // through the whole book.
        if (m_gate.isClosed())
            return;
    }
    if (lookedUp.isEmpty())
        return;
    (void)m_gate.run([&] {
        if (!m_box->isCurrentRun())
            return;
        for (const quint64 id : lookedUp) {
            // Positions may have shifted since the copy was taken, so the entry is found again by
            // identity; one deleted meanwhile gives -1 and is left out.
            const int index = indexOfUID(m_box->phoneBook(), id);
            if (index < 0)
                continue;
            QVariantMap entry = m_box->objectInPhoneBookAtIndex(index);
            const QVariantMap results = found.value(id);
            for (auto result = results.cbegin(); result != results.cend(); ++result) {
                const QVariantList numberAndResult = result.value().toList();
                // The user may have changed the number meanwhile.
                if (slotText(entry, result.key(), QVXPhoneBookPhoneNumberKey) != numberAndResult.at(0).toString())
                    continue;
                QVariantMap values = slot(entry, result.key());
                values.insert(QVXPhoneBookABLookupKey, numberAndResult.at(1));
                entry.insert(result.key(), values);
            }
            entry.insert(QVXPhoneBookDidLookupKey, true);
            m_box->replaceObjectInPhoneBookAtIndex(index, entry);
        }
        // One notification covers the whole pass instead of one per entry.
        NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidChangeNotification, m_box.get());
    });
}

// --- Changes

VoidResult QVXFritzBoxPhoneBook::changePhoneBookEntry(const QVariantMap &given)
{
    if (m_box->analyzeType() == QVXFritzBoxAnalyzeTypeTR064)
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNotClassic,
                                         QStringLiteral("This box's phone books are saved as a whole."));
    // The format flag decides which slots are in use, so an entry with three numbers cannot stand
    // in for one of a one-number book, or the other way round.
    if (hasLabels(given) != m_box->isNewPhoneBookFormat())
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorWrongFormat,
                                         QStringLiteral("The entry is not of the box's phone-book format."));
    // Success here means that the change was queued, not that the box accepted it.
    m_queue.write(withUID(given));
    return {};
}

VoidResult QVXFritzBoxPhoneBook::deletePhoneBookEntry(const QVariantMap &entry)
{
    if (m_box->analyzeType() == QVXFritzBoxAnalyzeTypeTR064)
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNotClassic,
                                         QStringLiteral("This box's phone books are saved as a whole."));
    // Identity 0 stands for none and matches nothing in indexOfUID, so such an entry could not be
    // told from others.
    if (uid(entry) == 0)
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorUnknownEntry, QStringLiteral("The entry has no identity."));
    m_queue.remove(entry);
    return {};
}

void QVXFritzBoxPhoneBook::notePhoneBookNeedsUpdate()
{
    {
        // Test and set happen under one lock, so calls from several threads agree on a single
        // reload. Three calls before the classic load begins start one task; the flag falls again
        // in loadClassicPhoneBook.
        QMutexLocker lock(&m_mutex);
        if (m_reloadScheduled || m_gate.isClosed())
            return;
        m_reloadScheduled = true;
    }
    m_box->setPhoneBookLoadScheduled(true);
    const quint64 generation = runGeneration();
    m_reloads.start([this, generation] {
        // Waiting on this pool's thread leaves the caller free and lets changes queued in the
        // meantime finish, so one page read can cover them all.
        m_queue.waitForDone();
        const QVXFritzBoxRunScope scope(*m_box, generation);
        m_gate.post([this] { loadClassicPhoneBook(); });
    });
}

void QVXFritzBoxPhoneBook::waitForPhoneBookOperations()
{
    m_queue.waitForDone();
}

// --- TR-064 upload

VoidResult QVXFritzBoxPhoneBook::savePhoneBook(int phonebookIdValue)
{
    // The upload runs on the calling thread, so the scope lasts for the whole call and binds it to
    // the run that asked for it.
    const QVXFritzBoxRunScope scope(*m_box, runGeneration());
    return m_transfer.save(phonebookIdValue);
}
