#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookHeld.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPageLoader.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPages.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookQueue.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookTransfer.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Platform/Result.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QVXFritzBoxPhoneBookValidator;

// The box's phone books on the box model: the entries the editor shows, how
// they are loaded from the box and checked, and how the user's changes go back.
//
// A box analysed through its web pages has one classic phone book (the box
// model's phoneBook), read from its configuration page and changed entry by
// entry through webcm (QVXFritzBoxPhoneBookQueue). A box analysed through
// TR-064 has several phone books (tr064Phonebook), each exported and imported
// whole as an XML document (QVXFritzBoxPhoneBookTransfer).
//
// Threads: the phone-book entries are written on the main thread only. A
// classic page read again is merged into the shown entries and their numbers
// looked up in the address book on a merge thread of its own, which hands its
// results to the main thread; after the last queued change the classic phone
// book is read again. Every load and change belongs to the box of the run that
// started it: once the model forgot that box, nothing of it reaches the model.
class QVXFritzBoxPhoneBook : public std::enable_shared_from_this<QVXFritzBoxPhoneBook>
{
public:
    using AddressBookLookup = std::function<std::optional<QVariantMap>(const QString &number)>;

    // Its main-thread work goes to the thread of the application object (or, without one, the calling thread).
    static std::shared_ptr<QVXFritzBoxPhoneBook> create(std::shared_ptr<QVXFritzBox> box);
    // Main thread. Ends waiting work and waits for its threads to stop.
    ~QVXFritzBoxPhoneBook();

    QVXFritzBoxPhoneBook(const QVXFritzBoxPhoneBook &) = delete;
    QVXFritzBoxPhoneBook &operator=(const QVXFritzBoxPhoneBook &) = delete;

    const std::shared_ptr<QVXFritzBox> &fritzBox() const { return m_box; }

    // The classic page is read through the loaders this makes; without one no classic page is read.
    void setPageLoaderFactory(QVXFritzBoxPhoneBookPageLoaderFactory factory);
    // Looks a number up in the address book; by default the box's numbering's address-book lookup.
    void setAddressBookLookup(AddressBookLookup lookup);

    // --- Entries and validation (main thread)
    // TR-064 phone books always have three numbers per entry; a classic one as its page shows.
    bool usesNewFormat() const;
    // An entry as Add makes it, with an identity of its own.
    QVariantMap newEntry() const;
    VoidResult validateName(QString &name) const;
    // Checks and corrects the entry by the box's rules (see
    // QVXFritzBoxPhoneBookValidator); speed dials and vanities must be unique in
    // the classic phone book or, for a TR-064 box, in all its phone books. An
    // entry without identity gets one.
    VoidResult validateEntry(QVariantMap &entry) const;
    std::optional<QString> nextAvailableSpeedDial(const std::optional<QString> &current) const;

    // --- Loading
    // Any thread. TR-064 box: every listed phone book is exported and read on
    // this thread (from the main thread, on a worker), then
    // QVXFritzBoxPhoneBookDidLoad is posted there; a phone book that fails keeps
    // what was stored for it. Web-interface box: the page's request is made on a
    // worker and the classic page loaded on the main thread. A box not yet
    // analysed: nothing.
    void loadPhoneBook();
    // "http://host:port/cgi-bin/firmwarecfg"; an empty host is first set to the default one.
    QString firmwareURLString();
    // The export request of a phone-book list record; nothing without a valid session.
    std::optional<URLRequest> loadRequestForPhonebook(const QVariantMap &record);
    // A classic page load is running.
    bool isClassicLoadRunning() const;

    // --- Changes of a classic phone book (main thread, after validateEntry passed)
    // Writes the entry (a new one when its "fritzId" is "-1"), keeping it in the
    // box model's phoneBook meanwhile. Fails for a TR-064 box or an entry of the other format.
    VoidResult changePhoneBookEntry(const QVariantMap &entry);
    // Deletes the entry from the box; it leaves phoneBook at once.
    VoidResult deletePhoneBookEntry(const QVariantMap &entry);
    // Changes that failed in the box are posted as QVXFritzBoxPhoneBookChangeFailed.

    // --- TR-064 phone books
    // Uploads the phone book whose "PhonebookIDValue" is `phonebookIdValue` from
    // tr064Phonebook, then loads that phone book again (the others keep their
    // unsaved edits). Entries read from the box are written as they came, with
    // only what the user changed written anew. Blocks the calling thread. Fails
    // without uploading when the phone book is unknown, its last load failed
    // or its entries make no document; fails after a refused upload, keeping
    // the entries as they are.
    VoidResult savePhoneBook(int phonebookIdValue);

    // Blocks until the phone-book queue is empty; never on the main thread.
    void waitForPhoneBookOperations();
    // Queued and running changes.
    int pendingOperations() const { return m_queue.pending(); }

private:
    explicit QVXFritzBoxPhoneBook(std::shared_ptr<QVXFritzBox> box);

    QVXFritzBoxPhoneBookValidator validator() const;
    QVariantList uniquenessBook() const;
    // The generation of the box the calling run works for.
    quint64 runGeneration() const;

    // Classic page
    void loadClassicPhoneBook();
    // `changesBefore`: the changes queued and done when the page was asked for.
    void phoneBookDidLoad(const QVXFritzBoxPhoneBookPage &page, quint64 changesBefore);
    // False when nothing was merged: a page read before a change is read again.
    bool mergeLoadedEntries(const QVariantList &loaded, quint64 changesBefore);
    void lookUpEntries();
    void notePhoneBookNeedsUpdate();

    const std::shared_ptr<QVXFritzBox> m_box;
    // First in, last out: the parts below hand work to the main thread through it.
    QVXFritzBoxMainThread::Gate m_gate;
    QThreadPool m_loads;   // what loading asks of the box: the page's request, TR-064 exports
    QThreadPool m_reloads; // waits for the queue, then starts the classic load
    QThreadPool m_merges;  // merges read pages and looks their numbers up

    QVXFritzBoxPhoneBookHeld m_held;
    QVXFritzBoxPhoneBookPages m_pages;
    QVXFritzBoxPhoneBookTransfer m_transfer;
    QVXFritzBoxPhoneBookQueue m_queue;

    mutable QMutex m_mutex; // guards the fields below
    AddressBookLookup m_addressBookLookup;
    bool m_reloadScheduled = false;
};
