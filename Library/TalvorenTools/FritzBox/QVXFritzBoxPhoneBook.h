#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookPageLoader.h"
#include "Parlovo/TR064/FritzXml.h"
#include "Platform/Result.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class MultipartFormData;
class QObject;
class QVXFritzBoxPhoneBookValidator;

// The box's phone books on the box model: the entries the editor shows, how
// they are loaded from the box and checked, and how the user's changes go back.
//
// A box analysed through its web pages has one classic phone book (the box
// model's phoneBook), read from its configuration page and changed entry by
// entry through webcm, where the box names an entry by its position in its
// own sort order. A box analysed through TR-064 has several phone books
// (tr064Phonebook), each exported and imported whole as an XML document
// through /cgi-bin/firmwarecfg.
//
// Threads: the phone-book entries are written on the main thread only. The
// changes run one at a time on the phone-book queue, which reads the box's
// page for the current positions before each positional request and hands its
// results to the main thread; after the last queued change the classic phone
// book is read again. Merging a read page and the address-book lookups run on
// a merge thread of their own and also hand their results to the main thread.
class QVXFritzBoxPhoneBook : public std::enable_shared_from_this<QVXFritzBoxPhoneBook>
{
public:
    using AddressBookLookup = std::function<std::optional<QVariantMap>(const QString &number)>;

    // Its main-thread work goes to the thread of the application object (or, without one, the calling thread).
    static std::shared_ptr<QVXFritzBoxPhoneBook> create(std::shared_ptr<QVXFritzBox> box);
    // Main thread. Ends waiting work and waits for the queue to stop.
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
    // only what the user changed written anew. Blocks the calling
    // thread. Fails without uploading when the phone book is unknown, its last
    // load failed or its entries make no document; fails after a refused upload,
    // keeping the entries as they are.
    VoidResult savePhoneBook(int phonebookIdValue);

    // Blocks until the phone-book queue is empty; never on the main thread.
    void waitForPhoneBookOperations();
    // Queued and running changes.
    int pendingOperations() const { return m_pendingOperations.load(); }

private:
    struct Waiter;
    struct PageWaiter;

    explicit QVXFritzBoxPhoneBook(std::shared_ptr<QVXFritzBox> box);

    // Runs `work` on the main thread and waits for it; false when the phone book closed first.
    bool onMainThread(const std::function<void()> &work);
    void postToMainThread(std::function<void()> work);
    std::shared_ptr<Waiter> track(std::shared_ptr<Waiter> waiter);
    void untrack(const std::shared_ptr<Waiter> &waiter);

    QVXFritzBoxPhoneBookValidator validator() const;
    QVariantList uniquenessBook() const;

    // TR-064
    // A POST of the form to /cgi-bin/firmwarecfg.
    URLRequest firmwareCfgRequest(const MultipartFormData &form);
    // Every listed phone book, or only the one with that id.
    void loadTR064PhoneBooks(const std::optional<QString> &onlyPhonebookId = std::nullopt);
    Result<FritzXml::PhoneBookDocument> exportPhoneBook(const QVariantMap &record);
    void storeTR064PhoneBook(const QString &phonebookId, const std::optional<FritzXml::PhoneBookDocument> &book);

    // Classic page
    void loadClassicPhoneBook();
    void startClassicPageLoad(const Result<URLRequest> &request);
    void classicPageLoaded(QVXFritzBoxPhoneBookPageLoader *loader, const Result<QVXFritzBoxPhoneBookPage> &page);
    void phoneBookDidLoad(const QVXFritzBoxPhoneBookPage &page);
    void mergeLoadedEntries(const QVariantList &loaded);
    void lookUpEntries();
    // From any thread but the main one: the box's page as it is now.
    Result<QVXFritzBoxPhoneBookPageContents> readBoxPage();

    // Queue
    void enqueue(int commandCode, quint64 uid);
    void writeEntry(quint64 uid);
    void deleteEntry(quint64 uid);
    struct BoxPosition
    {
        std::optional<QString> position; // where the box keeps the entry, if it has it
        int count = 0;                   // entries in the box
    };
    // Reads the box's page and finds what the box holds of the entry.
    Result<BoxPosition> locateInBox(quint64 uid);
    void finishChange(int commandCode, quint64 uid, const VoidResult &outcome);
    void notePhoneBookNeedsUpdate();
    // Main thread: positions by the box's order of what the box holds.
    void renumberPhoneBook();
    void replaceEntry(const QVariantMap &entry);

    const std::shared_ptr<QVXFritzBox> m_box;
    std::unique_ptr<QObject> m_mainContext;

    mutable QMutex m_mutex; // guards the fields below up to the pools
    QVXFritzBoxPhoneBookPageLoaderFactory m_pageLoaderFactory;
    AddressBookLookup m_addressBookLookup;
    // What the box holds of each entry of the classic phone book, by identity:
    // as last read, or as last written successfully.
    QHash<quint64, QVariantMap> m_boxEntries;
    // TR-064 phone books whose last load succeeded: only those may be uploaded.
    QSet<QString> m_loadedPhonebooks;
    // What surrounds the contacts of each TR-064 phone book as last read, written back around them.
    QHash<QString, FritzXmlPhoneBookFrame> m_frames;
    bool m_reloadScheduled = false;
    std::list<std::shared_ptr<Waiter>> m_waiters;
    bool m_closing = false;

    // Main thread only.
    bool m_classicRequestPending = false;
    std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> m_phoneBookLoader;
    std::list<std::unique_ptr<QVXFritzBoxPhoneBookPageLoader>> m_positionLoaders;

    std::atomic<int> m_pendingOperations{0};
    QThreadPool m_queue;   // the phone-book queue: one change at a time
    QThreadPool m_reloads; // waits for the queue, then starts the classic load
    QThreadPool m_merges;  // merges read pages and looks their numbers up
    QThreadPool m_loads;   // what loading asks of the box: the page's request, TR-064 exports
};
