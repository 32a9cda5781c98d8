/*
 * Carries the user's changes of the classic phone book to the box, one after another. write() and
 * remove() change the box model at once and enqueue() hands the entry's uid to a pool with a
 * single thread. There writeEntry() or deleteEntry() has locate() find the entry's position on a
 * freshly read page, sends the request and brings m_held in line with the box. finish() then goes
 * back to the main thread to clear the waiting lists, renumber the entries and post the outcome.
 * Positions shift as entries come and go, so a position is looked up right before its request and
 * not kept from the time of queueing.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookQueue.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookCommands.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

using namespace QVXFritzBoxPhoneBookEntry;

namespace {

const QString tag = QStringLiteral("FritzBox+PhoneBook");

// The box's entry that stands for what it held of an entry: the one with the
// same content, else the only one of that name.
std::optional<QVariantMap> findInPage(const QVariantList &page, const QVariantMap &held)
{
    std::optional<QVariantMap> byName;
    int sameName = 0;
    for (const QVariant &each : page) {
        const QVariantMap entry = each.toMap();
        // Equal content ends the search at once, however many entries of the same name came
        // before; the name count matters only when no content matches.
        if (sameContent(entry, held))
            return entry;
        if (entry.value(QVXPhoneBookNameKey).toString() == held.value(QVXPhoneBookNameKey).toString()) {
            byName = entry;
            ++sameName;
        }
    }
    // If the box changed the number of its only "Anna", that entry is still found by name. With
    // two of them either could be meant, so nothing is returned rather than a guess.
    if (sameName == 1)
        return byName;
    return std::nullopt;
}

QVXError changedOnBox()
{
    return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorChangedOnBox, Localized::string(QStringLiteral("PhoneBookEntryChangedOnBox")));
}

QString commandName(int commandCode)
{
    return commandCode == QVXFritzPhoneBookOperationWrite ? QStringLiteral("writing") : QStringLiteral("deleting");
}

} // namespace

QVXFritzBoxPhoneBookQueue::QVXFritzBoxPhoneBookQueue(std::shared_ptr<QVXFritzBox> box, QVXFritzBoxMainThread::Gate &gate,
                                                     QVXFritzBoxPhoneBookPages &pages, QVXFritzBoxPhoneBookHeld &held,
                                                     std::function<void()> finished)
    : m_box(std::move(box))
    , m_gate(gate)
    , m_pages(pages)
    , m_held(held)
    , m_finished(std::move(finished))
{
    // With one thread the changes run in the order they were queued, and none can shift the
    // positions between another's page read and its request.
    m_pool.setMaxThreadCount(1);
}

QVXFritzBoxPhoneBookQueue::~QVXFritzBoxPhoneBookQueue()
{
    // The queued closures use `this`, so they must all have ended before the members go. Once the
    // gate is closed, those still waiting do no more than lower m_pending.
    m_pool.waitForDone();
}

void QVXFritzBoxPhoneBookQueue::waitForDone()
{
    // A running change needs the main thread for its gate calls; waiting for it there would block
    // both.
    Q_ASSERT(!QVXFritzBoxMainThread::isMainThread());
    m_pool.waitForDone();
}

void QVXFritzBoxPhoneBookQueue::write(const QVariantMap &entry)
{
    replaceShown(entry);
    if (isNew(entry)) {
        QVariantList waiting = m_box->phoneBookItemsNotYetCreatedInBox();
        // A new entry saved twice before the box took it keeps one place in the waiting list, with
        // the later content.
        const int index = indexOfUID(waiting, uid(entry));
        if (index >= 0)
            waiting.replace(index, entry);
        else
            waiting.append(entry);
        m_box->setPhoneBookItemsNotYetCreatedInBox(waiting);
    }
    // The uid alone is queued. writeEntry() fetches the content when its turn comes, so edits made
    // in the meantime go out with it.
    enqueue(QVXFritzPhoneBookOperationWrite, uid(entry));
}

void QVXFritzBoxPhoneBookQueue::remove(const QVariantMap &entry)
{
    const quint64 id = uid(entry);
    if (const int index = indexOfUID(m_box->phoneBook(), id); index >= 0)
        m_box->removeObjectFromPhoneBookAtIndex(index);
    QVariantList waiting = m_box->phoneBookItemsNotYetDeletedInBox();
    // Removing the same entry again does not list it twice, though the command is queued each
    // time.
    if (indexOfUID(waiting, id) < 0) {
        waiting.append(entry);
        m_box->setPhoneBookItemsNotYetDeletedInBox(waiting);
    }
    enqueue(QVXFritzPhoneBookOperationDelete, id);
}

void QVXFritzBoxPhoneBookQueue::replaceShown(const QVariantMap &entry)
{
    // An entry already shown keeps its place in the list; an unknown one goes to the end.
    const int index = indexOfUID(m_box->phoneBook(), uid(entry));
    if (index >= 0)
        m_box->replaceObjectInPhoneBookAtIndex(index, entry);
    else
        m_box->insertObjectInPhoneBookAtIndex(entry, m_box->countOfPhoneBook());
}

void QVXFritzBoxPhoneBookQueue::enqueue(int commandCode, quint64 id)
{
    // Raised before the start, so pending() counts a change from the moment it is queued.
    ++m_pending;
    const quint64 generation = QVXFritzBoxRunScope::generationFor(m_box.get()).value_or(m_box->generation());
    // Whether the box had the entry when the change was made: a change of one it had must find it.
    const bool held = m_held.contains(id);
    m_held.changeQueued(id, commandCode);
    m_pool.start([this, commandCode, id, generation, held] {
        // After the gate has closed, a change is dropped without a request and without m_finished,
        // but it is still counted down.
        if (!m_gate.isClosed()) {
            const QVXFritzBoxRunScope scope(*m_box, generation);
            if (commandCode == QVXFritzPhoneBookOperationWrite)
                writeEntry(id, held);
            else if (commandCode == QVXFritzPhoneBookOperationDelete)
                deleteEntry(id, held);
            m_finished();
        }
        // Lowered last: while m_finished runs, pending() still includes this change.
        --m_pending;
    });
}

Result<QVXFritzBoxPhoneBookQueue::Location> QVXFritzBoxPhoneBookQueue::locate(quint64 id)
{
    const Result<QVXFritzBoxPhoneBookPageContents> page = m_pages.readNow();
    if (!page.ok())
        return page.error();
    // Stops the change before a position from a page of the other format could be used in a
    // request.
    if (page->newFormat != m_box->isNewPhoneBookFormat())
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorWrongFormat, QStringLiteral("The box's phone book changed its format."));
    Location located;
    located.count = int(page->entries->size());
    // The position stays empty when nothing is held for the uid or the page shows no clear match.
    // That is no error here, because a new entry needs just the count; the callers decide.
    if (const std::optional<QVariantMap> held = m_held.entry(id)) {
        if (const std::optional<QVariantMap> inBox = findInPage(*page->entries, *held))
            located.position = inBox->value(QVXPhoneBookFritzIDKey).toString();
    }
    return located;
}

void QVXFritzBoxPhoneBookQueue::writeEntry(quint64 id, bool heldWhenQueued)
{
    QVariantMap entry;
    bool known = false;
    (void)m_gate.run([&] {
        // The model is read on the main thread, and the entry is copied out for use on this one.
        // Both lists are searched, so an entry that has left phoneBook can still be written while
        // it waits to be created.
        QVariantList candidates = m_box->phoneBook();
        candidates.append(m_box->phoneBookItemsNotYetCreatedInBox());
        const int index = indexOfUID(candidates, id);
        known = index >= 0;
        if (known)
            entry = withoutLookups(candidates.at(index).toMap());
    });
    // The entry was removed while its write waited, so there is nothing to send. The empty outcome
    // counts as success: finish() tidies up and posts no failure.
    if (!known)
        return finish(QVXFritzPhoneBookOperationWrite, id, {});

    // An entry the box had is written where the box keeps it, or not at all:
    // written at the end it would be there twice.
    const bool created = heldWhenQueued || !isNew(entry);
    // Asked before locate(), so a change that can no longer find its entry costs no page read.
    if (created && !m_held.contains(id))
        return finish(QVXFritzPhoneBookOperationWrite, id, changedOnBox());
    const bool newFormat = m_box->isNewPhoneBookFormat();
    const Result<Location> found = locate(id);
    VoidResult outcome = found.ok() ? VoidResult() : VoidResult(found.error());
    // The page was read but has no clear match. A failed read keeps its own error, as it says
    // nothing about the entry.
    if (found.ok() && created && !found->position)
        outcome = changedOnBox();
    if (outcome.ok()) {
        // The count serves as the position behind the last entry: with 3 entries in the box, a new
        // one is written at "3".
        const QString position = created ? *found->position : QString::number(found->count);
        outcome = QVXFritzBoxPhoneBookCommands::checkAnswer(m_box->loadRequestOfType(
            QVXFritzBoxRequestWritePhoneBookEntry, QVXFritzBoxPhoneBookCommands::writeParameters(entry, position, newFormat)));
        if (outcome.ok()) {
            // From now on the box holds this version, and the next change must search for it. If
            // "Anna" became "Anna B", a search by the old content and name would find nothing.
            entry.insert(QVXPhoneBookFritzIDKey, position);
            m_held.set(id, entry);
        }
    }
    finish(QVXFritzPhoneBookOperationWrite, id, outcome);
}

void QVXFritzBoxPhoneBookQueue::deleteEntry(quint64 id, bool heldWhenQueued)
{
    if (!m_held.contains(id)) {
        // Never made in the box; or the box no longer shows what it had, and this delete cannot tell which entry it was.
        return finish(QVXFritzPhoneBookOperationDelete, id, heldWhenQueued ? VoidResult(changedOnBox()) : VoidResult());
    }
    const Result<Location> found = locate(id);
    VoidResult outcome = found.ok() ? VoidResult() : VoidResult(found.error());
    // Without a position no delete is sent, since a wrong one would hit another entry.
    if (found.ok() && !found->position)
        outcome = changedOnBox();
    if (outcome.ok()) {
        outcome = QVXFritzBoxPhoneBookCommands::checkAnswer(m_box->loadRequestOfType(
            QVXFritzBoxRequestDeletePhoneBookEntry, QVXFritzBoxPhoneBookCommands::deleteParameters(*found->position)));
        // Forgotten only once the box has accepted the delete; after a failure the entry can still
        // be located for another try.
        if (outcome.ok())
            m_held.remove(id);
    }
    finish(QVXFritzPhoneBookOperationDelete, id, outcome);
}

void QVXFritzBoxPhoneBookQueue::finish(int commandCode, quint64 id, const VoidResult &outcome)
{
    if (!outcome.ok())
        Log::error(tag, QStringLiteral("%1 entry %2 failed: %3").arg(commandName(commandCode)).arg(id).arg(outcome.error().toString()));
    (void)m_gate.run([&] {
        // The counterpart of changeQueued() in enqueue(). It comes before the check of the run, so
        // that a change for a forgotten box is closed as well.
        m_held.changeDone(id, commandCode);
        if (outcome.ok())
            m_held.forget(id);
        else if (outcome.error().is(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorChangedOnBox))
            m_held.keepAsTyped(id); // until the user saves it again, once the box's state was read
        if (!m_box->isCurrentRun())
            return; // a change for a box the model has forgotten
        if (commandCode == QVXFritzPhoneBookOperationWrite) {
            // The entry leaves the waiting list whether or not the write succeeded; after a
            // failure phoneBook still shows what the user typed.
            QVariantList waiting = m_box->phoneBookItemsNotYetCreatedInBox();
            if (const int index = indexOfUID(waiting, id); index >= 0) {
                waiting.removeAt(index);
                m_box->setPhoneBookItemsNotYetCreatedInBox(waiting);
            }
            // Lookup results are made again after the reload.
            if (const int index = indexOfUID(m_box->phoneBook(), id); index >= 0 && outcome.ok())
                m_box->replaceObjectInPhoneBookAtIndex(index, withoutLookups(m_box->objectInPhoneBookAtIndex(index)));
        } else {
            // A delete that failed leaves the entry in the box; the reload shows it again.
            QVariantList waiting = m_box->phoneBookItemsNotYetDeletedInBox();
            if (const int index = indexOfUID(waiting, id); index >= 0) {
                waiting.removeAt(index);
                m_box->setPhoneBookItemsNotYetDeletedInBox(waiting);
            }
        }
        // Done before the notifications, so that their receivers already see the new positions.
        renumber();
        NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidChangeNotification, m_box.get());
        // The failure follows the general change notification and names the entry by its uid, as
        // the position may just have changed.
        if (!outcome.ok()) {
            const QVXError &error = outcome.error();
            NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookChangeFailedNotification, m_box.get(),
                                                     {{QVXPhoneBookEntryUIDKey, QString::number(id)},
                                                      {QVXFritzBoxPhoneBookCommandCodeKey, commandCode},
                                                      {QVXFritzBoxPhoneBookErrorDomainKey, error.domain()},
                                                      {QVXFritzBoxPhoneBookErrorCodeKey, error.code()},
                                                      {QVXFritzBoxPhoneBookErrorDescriptionKey, error.localizedDescription()}});
        }
    });
}

void QVXFritzBoxPhoneBookQueue::renumber()
{
    const QHash<quint64, int> positions = m_held.renumber(m_box->isNewPhoneBookFormat());
    for (int i = 0; i < m_box->countOfPhoneBook(); ++i) {
        QVariantMap entry = m_box->objectInPhoneBookAtIndex(i);
        // An entry without a position in the box's order gets the id of a new entry, even if it
        // had a real position before.
        const auto position = positions.constFind(uid(entry));
        const QString fritzId = position == positions.constEnd() ? QVXPhoneBookNewFritzID : QString::number(*position);
        // Entries whose number stays the same are left alone, which spares the model needless
        // replacements.
        if (entry.value(QVXPhoneBookFritzIDKey).toString() != fritzId) {
            entry.insert(QVXPhoneBookFritzIDKey, fritzId);
            m_box->replaceObjectInPhoneBookAtIndex(i, entry);
        }
    }
}
