#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookHeld.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPages.h"

#include <QThreadPool>

#include <atomic>
#include <functional>

// The changes of a classic phone book, written to the box one at a time on
// the phone-book queue: a write (a new entry when its "fritzId" is "-1") or a
// delete through webcm. The box names an entry by its position in its own
// order, so the queue reads the box's page before each request and finds the
// entry there by what the box held of it. An entry the box had and no longer
// shows that way (the box changed it, or several entries share its name) is
// not written: its change fails as changed on the box, and the user's version
// stays until it is saved again after the phone book was read again; a new
// entry is made at the end of the box's list. Afterwards, on the main thread,
// the positions of the entries follow the box's order again; a change the box
// did not take is posted as QVXFritzBoxPhoneBookChangeFailed. Each change
// belongs to the box of the run that queued it.
class QVXFritzBoxPhoneBookQueue
{
public:
    // `finished` runs on the queue's thread after each change.
    QVXFritzBoxPhoneBookQueue(std::shared_ptr<QVXFritzBox> box, QVXFritzBoxMainThread::Gate &gate,
                              QVXFritzBoxPhoneBookPages &pages, QVXFritzBoxPhoneBookHeld &held,
                              std::function<void()> finished);
    // Waits for the change running; the gate must be closed first.
    ~QVXFritzBoxPhoneBookQueue();

    // Main thread. The entry stays in the box model's phoneBook meanwhile (a new
    // one also in phoneBookItemsNotYetCreatedInBox).
    void write(const QVariantMap &entry);
    // Main thread. The entry leaves phoneBook at once and waits in
    // phoneBookItemsNotYetDeletedInBox until the box deleted it.
    void remove(const QVariantMap &entry);

    // Queued and running changes.
    int pending() const { return m_pending.load(); }
    // Blocks until the queue is empty; never on the main thread.
    void waitForDone();

    // Main thread: the positions of the box model's entries by the box's order of what it holds.
    void renumber();

private:
    struct Location
    {
        std::optional<QString> position; // where the box keeps the entry, if it has it
        int count = 0;                   // entries in the box
    };

    void enqueue(int commandCode, quint64 uid);
    // `heldWhenQueued`: the box had the entry when its change was queued.
    void writeEntry(quint64 uid, bool heldWhenQueued);
    void deleteEntry(quint64 uid, bool heldWhenQueued);
    // Reads the box's page and finds what the box holds of the entry.
    Result<Location> locate(quint64 uid);
    void finish(int commandCode, quint64 uid, const VoidResult &outcome);
    void replaceShown(const QVariantMap &entry);

    const std::shared_ptr<QVXFritzBox> m_box;
    QVXFritzBoxMainThread::Gate &m_gate;
    QVXFritzBoxPhoneBookPages &m_pages;
    QVXFritzBoxPhoneBookHeld &m_held;
    const std::function<void()> m_finished;
    std::atomic<int> m_pending{0};
    QThreadPool m_pool; // one change at a time
};
