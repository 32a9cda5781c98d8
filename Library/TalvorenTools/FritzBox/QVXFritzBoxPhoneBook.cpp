/*
 * Reads, edits and writes back the box's phone books in one of two ways, chosen by the box's
 * analyze type. The classic way loads the web page, merges it into the shown list and queues each
 * change; a change finds its entry anew in the page, and a renumbering and a reload follow. The
 * TR-064 way exports and uploads whole books as XML. Blocking work runs in four single-thread
 * pools, which hand changes of the entry lists to the main thread. m_mutex guards the state they
 * share, such as m_boxEntries, the known content of the box by entry identity.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBook.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookMerge.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookOrder.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookValidator.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Library/TalvorenTools/URLLoading/MultipartFormData.h"
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"
#include "Library/TalvorenTools/URLLoading/PinnedURLRequest.h"
#include "Parlovo/TR064/FritzXml.h"
#include "Parlovo/TR064/QVXDialCode.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWaitCondition>

using namespace QVXFritzBoxPhoneBookEntry;

namespace {

const QString tag = QStringLiteral("FritzBox+PhoneBook");
const QByteArray boundary = "----Parlovo_Suite";
constexpr std::chrono::seconds transferTimeout{30};
// A page loader renders the page with its scripts; give it time, but not for ever.
constexpr int pageReadTimeoutMs = 90 * 1000;

QVXError phoneBookError(int code, const QString &text)
{
    return QVXError(QVXFritzBoxPhoneBookErrorDomain, code, text);
}

// 200 to 299 passes; 302 and 404 do not, so a redirect counts as a refusal.
bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

// What a log line may say of an answer: never its body.
QString describeResponse(const URLResponse &response)
{
    return QStringLiteral("Response %1 %2, %3 bytes")
        .arg(QString::fromLatin1(response.header("Content-Type")))
        .arg(response.statusCode)
        .arg(response.body.size());
}

QString recordName(const QVariantMap &record)
{
    return QStringLiteral("phone book %1 (%2)")
        .arg(record.value(QVXContactPhonebookID).toString(), record.value(QVXContactPhonebookName).toString());
}

// Without its "**7" / "**8": what the box's fields take.
QString speedDialCode(const QVariantMap &entry, const QString &slotName)
{
    return QVXDialCode::speedDial(slotText(entry, slotName, QVXPhoneBookSpeedDialKey)).code();
}

QString vanityCode(const QVariantMap &entry, const QString &slotName)
{
    return QVXDialCode::vanity(slotText(entry, slotName, QVXPhoneBookVanityKey)).code();
}

// Builds the form fields for one entry at the given position of the box's list. The old format has
// a single number; the new one has three labelled slots, a category and a default number.
QVXFritzBoxParameters writeParameters(const QVariantMap &entry, const QString &position, bool newFormat)
{
    QVXFritzBoxParameters parameters;
    parameters.insert(QVXFritzBoxEntryParameter, position);
    const QString name = entry.value(QVXPhoneBookNameKey).toString();
    if (!newFormat) {
        const QString slotName = QVXPhoneBookLabelSingleNumber;
        // The old format is sent no category, so importance travels in the name: an important
        // "Office" goes out as "!Office".
        parameters.insert(QVXFritzBoxOneNumberNameParameter, isImportant(entry) ? u'!' + name : name);
        parameters.insert(QVXFritzBoxOneNumberNumberParameter, slotText(entry, slotName, QVXPhoneBookPhoneNumberKey));
        parameters.insert(QVXFritzBoxOneNumberCodeParameter, speedDialCode(entry, slotName));
        parameters.insert(QVXFritzBoxOneNumberVanityParameter, vanityCode(entry, slotName));
        return parameters;
    }
    parameters.insert(QVXFritzBoxNameParameter, name);
    parameters.insert(QVXFritzBoxCategoryParameter, isImportant(entry) ? QStringLiteral("1") : QStringLiteral("0"));
    struct SlotFields
    {
        QString slotName, number, code, vanity;
    };
    // All three slots are sent with every write, whether or not the entry has them, so the request
    // describes the whole entry and not just what changed.
    const SlotFields fields[] = {
        {QVXPhoneBookLabelWork, QVXFritzBoxWorkNumberParameter, QVXFritzBoxWorkCodeParameter,
         QVXFritzBoxWorkVanityParameter},
        {QVXPhoneBookLabelHome, QVXFritzBoxHomeNumberParameter, QVXFritzBoxHomeCodeParameter,
         QVXFritzBoxHomeVanityParameter},
        {QVXPhoneBookLabelMobile, QVXFritzBoxMobileNumberParameter, QVXFritzBoxMobileCodeParameter,
         QVXFritzBoxMobileVanityParameter},
    };
    for (const SlotFields &each : fields) {
        parameters.insert(each.number, slotText(entry, each.slotName, QVXPhoneBookPhoneNumberKey));
        parameters.insert(each.code, speedDialCode(entry, each.slotName));
        parameters.insert(each.vanity, vanityCode(entry, each.slotName));
    }
    // The first slot present wins, in the order work, home, mobile. An entry with home and mobile
    // gives "1", one without any slot leaves the field empty. Only the slot's presence is tested,
    // not whether it holds a number.
    QString defaultNumber;
    if (entry.contains(QVXPhoneBookLabelWork))
        defaultNumber = QStringLiteral("0");
    else if (entry.contains(QVXPhoneBookLabelHome))
        defaultNumber = QStringLiteral("1");
    else if (entry.contains(QVXPhoneBookLabelMobile))
        defaultNumber = QStringLiteral("2");
    parameters.insert(QVXFritzBoxDefaultNumberParameter, defaultNumber);
    return parameters;
}

// The box took a change when it answered it at all, and not with an error
// status; its login page already fails in loadRequestOfType.
VoidResult checkChangeAnswer(const Result<QVXFritzBoxAnswer> &answer)
{
    if (!answer.ok())
        return answer.error();
    if (!isSuccessStatus(answer->response.statusCode))
        return phoneBookError(QVXFritzBoxPhoneBookErrorRefused,
                              QStringLiteral("The box refused the change (status %1).").arg(answer->response.statusCode));
    return {};
}

// The box's entry that stands for what it held of an entry: the one with the
// same content, else the only one of that name.
std::optional<QVariantMap> findInPage(const QVariantList &page, const QVariantMap &held)
{
    // Equal content ends the search at once. If the held "Office" has another number in the box by
    // now, a single "Office" there is still taken as the same entry. With two of them the answer
    // is none, because a guess could overwrite or delete the wrong one.
    std::optional<QVariantMap> byName;
    int sameName = 0;
    for (const QVariant &each : page) {
        const QVariantMap entry = each.toMap();
        if (sameContent(entry, held))
            return entry;
        if (entry.value(QVXPhoneBookNameKey).toString() == held.value(QVXPhoneBookNameKey).toString()) {
            byName = entry;
            ++sameName;
        }
    }
    if (sameName == 1)
        return byName;
    return std::nullopt;
}

QString commandName(int commandCode)
{
    return commandCode == QVXFritzPhoneBookOperationWrite ? QStringLiteral("writing") : QStringLiteral("deleting");
}

} // namespace

// A thread's wait for the main thread, ended early when the phone book closes.
struct QVXFritzBoxPhoneBook::Waiter
{
    QMutex mutex;
    QWaitCondition condition;
    // Two flags, both guarded by the mutex, because a cancelled wait ends like a finished one but
    // must report false: the work's results cannot be used then.
    bool finished = false;
    bool cancelled = false;

    void finish()
    {
        QMutexLocker lock(&mutex);
        finished = true;
        condition.wakeAll();
    }
    void cancel()
    {
        QMutexLocker lock(&mutex);
        cancelled = true;
        condition.wakeAll();
    }
    // True when finished.
    bool wait(int timeoutMs = -1)
    {
        // A negative time waits without limit. The deadline is fixed once, so wake-ups without a
        // reason do not lengthen the total wait.
        QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
        QMutexLocker lock(&mutex);
        // The flags are tested before the first wait, so a finish() that came earlier is not
        // missed, and again after each wake-up.
        while (!finished && !cancelled) {
            if (!condition.wait(&mutex, deadline))
                break;
        }
        return finished;
    }
};

// The callback sets the page under the mutex before it calls finish(), so after a finished wait
// the page is there. After a time-out or a cancel it may be missing.
struct QVXFritzBoxPhoneBook::PageWaiter : Waiter
{
    std::optional<Result<QVXFritzBoxPhoneBookPage>> page;
};

// The object must be owned by a shared_ptr: the callbacks hold weak_from_this(), which would be
// empty otherwise, and the loads would come to nothing.
std::shared_ptr<QVXFritzBoxPhoneBook> QVXFritzBoxPhoneBook::create(std::shared_ptr<QVXFritzBox> box)
{
    return std::shared_ptr<QVXFritzBoxPhoneBook>(new QVXFritzBoxPhoneBook(std::move(box)));
}

QVXFritzBoxPhoneBook::QVXFritzBoxPhoneBook(std::shared_ptr<QVXFritzBox> box)
    : m_box(std::move(box))
    , m_mainContext(std::make_unique<QObject>())
{
    // Queued calls run in the thread their context object lives in. The phone book may be created
    // on another thread, so the context is moved to the application's.
    if (QCoreApplication *application = QCoreApplication::instance())
        m_mainContext->moveToThread(application->thread());
    // One thread per pool keeps jobs in the order they were started, which the changes in m_queue
    // rely on. Reloads need a pool of their own because they wait for m_queue to run empty; inside
    // m_queue they would wait for themselves.
    m_queue.setMaxThreadCount(1);
    m_reloads.setMaxThreadCount(1);
    m_merges.setMaxThreadCount(1);
    m_loads.setMaxThreadCount(1);
    // The function holds the box weakly, so that a copy of it kept elsewhere does not keep the box
    // alive.
    const std::weak_ptr<QVXFritzBox> weakBox = m_box;
    m_addressBookLookup = [weakBox](const QString &number) -> std::optional<QVariantMap> {
        const std::shared_ptr<QVXFritzBox> box = weakBox.lock();
        if (!box)
            return std::nullopt;
        return QVXTelephoneNumberingLookup::addressBookLookupNumber(*box->telephoneNumbering(), number);
    };
}

// The order matters. Closing is announced and waiters are cancelled first, because a worker may be
// waiting for the main thread; if this runs there and waited for the pools at once, both would
// wait for each other. Then queued main-thread work and the loaders go, and last the pools are
// waited for.
QVXFritzBoxPhoneBook::~QVXFritzBoxPhoneBook()
{
    {
        QMutexLocker lock(&m_mutex);
        m_closing = true;
        for (const std::shared_ptr<Waiter> &waiter : m_waiters)
            waiter->cancel();
    }
    // Work posted to the main thread and not yet run goes with its context.
    m_mainContext.reset();
    m_phoneBookLoader.reset();
    m_positionLoaders.clear();
    // Pool jobs use a bare `this`, so each pool must be done before the members are destroyed.
    m_queue.waitForDone();
    m_reloads.waitForDone();
    m_merges.waitForDone();
    m_loads.waitForDone();
}

// --- Threads

std::shared_ptr<QVXFritzBoxPhoneBook::Waiter> QVXFritzBoxPhoneBook::track(std::shared_ptr<Waiter> waiter)
{
    QMutexLocker lock(&m_mutex);
    // The destructor cancels only the waiters listed at that moment; one added later would not be
    // woken by it.
    if (m_closing)
        return nullptr;
    m_waiters.push_back(waiter);
    return waiter;
}

void QVXFritzBoxPhoneBook::untrack(const std::shared_ptr<Waiter> &waiter)
{
    QMutexLocker lock(&m_mutex);
    m_waiters.remove(waiter);
}

// Runs `work` directly on the main thread, else posts it there and blocks until it has run. False
// means the phone book is closing and the results of `work` must not be used. A worker must not
// hold m_mutex when it calls this: it is locked here, and much of the work passed in locks it too.
bool QVXFritzBoxPhoneBook::onMainThread(const std::function<void()> &work)
{
    if (QVXFritzBoxMainThread::isMainThread()) {
        work();
        return true;
    }
    const std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    {
        QMutexLocker lock(&m_mutex);
        // Check, listing and posting share one lock with the destructor, which sets m_closing
        // before it drops m_mainContext. The context therefore still exists when the call is
        // posted.
        if (m_closing)
            return false;
        m_waiters.push_back(waiter);
        // The caller waits below, so `work` and what it refers to outlive the call.
        QMetaObject::invokeMethod(
            m_mainContext.get(),
            [waiter, &work] {
                {
                    // After a cancel the caller may have returned already, and `work`, captured by
                    // reference, may be gone with it.
                    QMutexLocker state(&waiter->mutex);
                    if (waiter->cancelled)
                        return;
                }
                work();
                waiter->finish();
            },
            Qt::QueuedConnection);
    }
    const bool finished = waiter->wait();
    untrack(waiter);
    return finished;
}

// Does not wait, and drops the work silently while closing. The call is queued even from the main
// thread, so the work runs only after the current callback has returned, which the disposal of
// page loaders depends on.
void QVXFritzBoxPhoneBook::postToMainThread(std::function<void()> work)
{
    QMutexLocker lock(&m_mutex);
    if (m_closing)
        return;
    QMetaObject::invokeMethod(m_mainContext.get(), std::move(work), Qt::QueuedConnection);
}

// --- Plug-ins

void QVXFritzBoxPhoneBook::setPageLoaderFactory(QVXFritzBoxPhoneBookPageLoaderFactory factory)
{
    QMutexLocker lock(&m_mutex);
    m_pageLoaderFactory = std::move(factory);
}

void QVXFritzBoxPhoneBook::setAddressBookLookup(AddressBookLookup lookup)
{
    QMutexLocker lock(&m_mutex);
    m_addressBookLookup = std::move(lookup);
}

// --- Entries and validation

bool QVXFritzBoxPhoneBook::usesNewFormat() const
{
    // A TR-064 box counts as new format whatever the page flag says.
    return m_box->analyzeType() == QVXFritzBoxAnalyzeTypeTR064 || m_box->isNewPhoneBookFormat();
}

QVariantMap QVXFritzBoxPhoneBook::newEntry() const
{
    return QVXFritzBoxPhoneBookEntry::newEntry(usesNewFormat());
}

QVariantList QVXFritzBoxPhoneBook::uniquenessBook() const
{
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
    // Checking a name needs no other entries, so the books are not gathered for it.
    return QVXFritzBoxPhoneBookValidator(usesNewFormat(), {}, nullptr).validateName(name);
}

VoidResult QVXFritzBoxPhoneBook::validateEntry(QVariantMap &entry) const
{
    // The caller's entry is changed in place: it leaves here with an identity, also when it proves
    // invalid.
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
    // An analyze type other than these two loads nothing and posts no notification.
    switch (m_box->analyzeType()) {
    case QVXFritzBoxAnalyzeTypeTR064:
        // Exports log in and wait for the box: never on the main thread.
        if (QVXFritzBoxMainThread::isMainThread())
            m_loads.start([this] { loadTR064PhoneBooks(); });
        else
            loadTR064PhoneBooks();
        break;
    case QVXFritzBoxAnalyzeTypeWebInterface: {
        const std::weak_ptr<QVXFritzBoxPhoneBook> weak = weak_from_this();
        postToMainThread([weak] {
            if (const std::shared_ptr<QVXFritzBoxPhoneBook> self = weak.lock())
                self->loadClassicPhoneBook();
        });
        break;
    }
    default:
        break;
    }
}

QString QVXFritzBoxPhoneBook::firmwareURLString()
{
    QUrl url = m_box->cgiURL();
    // Only the path is replaced, so scheme, host and port stay those of the box's CGI address.
    url.setPath(QStringLiteral("/cgi-bin/firmwarecfg"));
    return QString::fromLatin1(url.toEncoded());
}

std::optional<URLRequest> QVXFritzBoxPhoneBook::loadRequestForPhonebook(const QVariantMap &record)
{
    // The login's own result is dropped; whether a session exists is asked again afterwards. No
    // valid session means no request, and the caller must handle that.
    if (!m_box->loginValid())
        (void)m_box->login();
    if (!m_box->loginValid())
        return std::nullopt;
    MultipartFormData form;
    // Read after the login, so that the form carries the session just made.
    form.addField(QStringLiteral("sid"), m_box->SID());
    form.addField(QStringLiteral("PhonebookId"), record.value(QVXContactPhonebookID).toString());
    form.addField(QStringLiteral("PhonebookExportName"), record.value(QVXContactPhonebookName).toString());
    form.addField(QStringLiteral("PhonebookExport"), QString());
    return firmwareCfgRequest(form);
}

URLRequest QVXFritzBoxPhoneBook::firmwareCfgRequest(const MultipartFormData &form)
{
    const MultipartFormData::Encoded encoded = form.encode(boundary);
    URLRequest request(QUrl(firmwareURLString()), transferTimeout);
    request.method = "POST";
    // The content type comes from the same encoding as the body, since it names the boundary that
    // separates the body's parts.
    request.setHeader("Content-Type", encoded.contentType);
    request.body = encoded.body;
    return request;
}

// Reads the books one after the other on the calling thread and blocks meanwhile. With an id
// given, the other books are left alone. A record without a name is skipped, and one failed export
// does not stop the rest.
void QVXFritzBoxPhoneBook::loadTR064PhoneBooks(const std::optional<QString> &onlyPhonebookId)
{
    (void)m_box->login();
    const QVariantList records = m_box->availablePhonebooks().value_or(QVariantList());
    for (const QVariant &each : records) {
        const QVariantMap record = each.toMap();
        if (record.value(QVXContactPhonebookName).toString().isEmpty())
            continue;
        const QString phonebookId = record.value(QVXContactPhonebookID).toString();
        if (onlyPhonebookId && phonebookId != *onlyPhonebookId)
            continue;
        const Result<FritzXml::PhoneBookDocument> book = exportPhoneBook(record);
        // A failed export is passed on as nullopt, which keeps the entries but marks the book as
        // not read, so savePhoneBook refuses it.
        storeTR064PhoneBook(phonebookId, book.ok() ? std::optional<FritzXml::PhoneBookDocument>(*book) : std::nullopt);
    }
    // Posted once, on the calling thread, also when an export failed or no record matched.
    NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidLoadNotification, m_box.get());
}

// Tries at most twice, and a second time only when the box answered with its login page. On
// attempt 0 the session id is cleared and the loop starts over; on attempt 1 the same answer ends
// in a no-session error. Other failures end the export at once.
Result<FritzXml::PhoneBookDocument> QVXFritzBoxPhoneBook::exportPhoneBook(const QVariantMap &record)
{
    const QString name = recordName(record);
    for (int attempt = 0;; ++attempt) {
        const std::optional<URLRequest> request = loadRequestForPhonebook(record);
        if (!request) {
            Log::error(tag, QStringLiteral("No request for %1").arg(name));
            return phoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("No session with the box."));
        }
        URLResponse response;
        const Result<QByteArray> data = NewURLConnection::dataWithContentsOfURLRequest(*request, &response);
        if (!data.ok()) {
            Log::error(tag, QStringLiteral("loading phonebook %1 error %2").arg(name, data.error().toString()));
            Log::error(tag, describeResponse(response));
            return data.error();
        }
        if (!isSuccessStatus(response.statusCode) || data->isEmpty()) {
            Log::error(tag, QStringLiteral("No phonebook data received for %1 error status %2")
                                .arg(name)
                                .arg(response.statusCode));
            Log::error(tag, describeResponse(response));
            return phoneBookError(QVXFritzBoxPhoneBookErrorRefused, QStringLiteral("The box sent no phone book."));
        }
        // The XML start is tested first, so that a phone book whose text happens to resemble the
        // login page is not mistaken for it.
        if (!data->trimmed().startsWith("<?xml") && QVXFritzBoxLogin::isLoginPage(QString::fromLatin1(*data))) {
            // The box forgot the session: once more after a new login.
            m_box->setSID(QVXFritzBoxLogin::noSession);
            // The request is built anew in the next round, because the present one carries the
            // refused session id.
            if (attempt == 0)
                continue;
            Log::error(tag, QStringLiteral("No phonebook data received for %1: the box asks for its password").arg(name));
            return phoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("The box asks for its password."));
        }
        Result<FritzXml::PhoneBookDocument> book = FritzXml::readPhonebookDocument(*data);
        if (!book.ok()) {
            Log::error(tag, QStringLiteral("creating xml-document %1 error %2 (%3 bytes)")
                                .arg(name, book.error().toString())
                                .arg(data->size()));
            Log::error(tag, request->url.toString(QUrl::RemoveQuery));
            return book.error();
        }
        Log::info(tag, QStringLiteral("%1: %2 entries").arg(name).arg(book->entries.size()));
        return book;
    }
}

void QVXFritzBoxPhoneBook::storeTR064PhoneBook(const QString &phonebookId, const std::optional<FritzXml::PhoneBookDocument> &book)
{
    (void)onMainThread([&] {
        {
            // m_loadedPhonebooks decides whether savePhoneBook may write a book back. A failed
            // read takes the id out even if an earlier one succeeded. The frame, kept beside the
            // entries, goes back into the document on upload; a document without one gets an empty
            // frame.
            QMutexLocker lock(&m_mutex);
            if (book) {
                m_loadedPhonebooks.insert(phonebookId);
                m_frames.insert(phonebookId, book->frame.value_or(FritzXmlPhoneBookFrame()));
            } else {
                m_loadedPhonebooks.remove(phonebookId);
            }
        }
        if (!book)
            return; // what was stored stays
        QVariantList identified;
        for (const QVariant &entry : book->entries)
            identified.append(withUID(entry.toMap()));
        // The map is read, changed and set back within one main-thread call, so an edit made there
        // cannot fall in between and be lost.
        QMap<QString, QVariantList> books = m_box->tr064Phonebook();
        books.insert(phonebookId, identified);
        m_box->setTr064Phonebook(books);
    });
}

// The flag covers the time in which a worker prepares the request and no loader exists yet; after
// that the loader itself shows that a load is running.
bool QVXFritzBoxPhoneBook::isClassicLoadRunning() const
{
    return m_classicRequestPending || m_phoneBookLoader != nullptr;
}

void QVXFritzBoxPhoneBook::loadClassicPhoneBook()
{
    {
        // Cleared before the checks below, so that later changes can schedule a reload again even
        // when this load is turned away.
        QMutexLocker lock(&m_mutex);
        m_reloadScheduled = false;
    }
    m_box->setPhoneBookLoadScheduled(false);
    if (!m_box->storageAnalyzed() || m_phoneBookLoader || m_classicRequestPending)
        return;
    // Building the request may log in (two round trips under the session lock),
    // and pinning it looks the box's host up: both on a worker.
    m_classicRequestPending = true;
    const std::weak_ptr<QVXFritzBoxPhoneBook> weak = weak_from_this();
    // The worker may use `this` because the destructor waits for m_loads. The part posted to the
    // main thread holds the phone book weakly instead, since nobody waits for that.
    m_loads.start([this, weak] {
        Result<URLRequest> request = m_box->boxURLRequestOfType(QVXFritzBoxRequestPhoneBookPage);
        if (request.ok())
            request = pinnedURLRequest(*request);
        postToMainThread([weak, request] {
            if (const std::shared_ptr<QVXFritzBoxPhoneBook> self = weak.lock())
                self->startClassicPageLoad(request);
        });
    });
}

void QVXFritzBoxPhoneBook::startClassicPageLoad(const Result<URLRequest> &request)
{
    // Reset before any of the early returns; left set, it would turn away each later classic load.
    m_classicRequestPending = false;
    if (!request.ok()) {
        Log::error(tag, QStringLiteral("no phone-book page request: %1").arg(request.error().toString()));
        return;
    }
    // The factory is copied under the lock and called without it, so that it may call back into
    // the phone book.
    QVXFritzBoxPhoneBookPageLoaderFactory factory;
    {
        QMutexLocker lock(&m_mutex);
        factory = m_pageLoaderFactory;
    }
    std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> loader = factory ? factory() : nullptr;
    if (!loader) {
        Log::error(tag, QStringLiteral("no page loader for the phone-book page"));
        return;
    }
    QVXFritzBoxPhoneBookPageLoader *raw = loader.get();
    // Stored before the load starts, because classicPageLoaded recognises its loader by this
    // pointer. A callback made from within loadPage would otherwise leave the loader in place and
    // block further loads.
    m_phoneBookLoader = std::move(loader);
    const std::weak_ptr<QVXFritzBoxPhoneBook> weak = weak_from_this();
    const bool started = raw->loadPage(*request, [weak, raw](const Result<QVXFritzBoxPhoneBookPage> &page) {
        if (const std::shared_ptr<QVXFritzBoxPhoneBook> self = weak.lock())
            self->classicPageLoaded(raw, page);
    });
    if (!started) {
        Log::error(tag, QStringLiteral("the phone-book page load did not start"));
        m_phoneBookLoader.reset();
    }
}

void QVXFritzBoxPhoneBook::classicPageLoaded(QVXFritzBoxPhoneBookPageLoader *loader,
                                             const Result<QVXFritzBoxPhoneBookPage> &page)
{
    // A callback from a loader that is no longer the current one must not release its successor.
    if (m_phoneBookLoader.get() == loader) {
        // Done with it, failed or not, so that the next load may start; it goes
        // once its own callback has returned.
        std::shared_ptr<QVXFritzBoxPhoneBookPageLoader> finished(m_phoneBookLoader.release());
        postToMainThread([finished] {});
    }
    if (!page.ok()) {
        Log::error(tag, QStringLiteral("phone-book page failed: %1").arg(page.error().toString()));
        return;
    }
    phoneBookDidLoad(*page);
}

void QVXFritzBoxPhoneBook::phoneBookDidLoad(const QVXFritzBoxPhoneBookPage &page)
{
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(page);
    m_box->setNewPhoneBookFormat(contents.newFormat);
    // A missing table is not an empty one. Without a table the shown list stays as it is, though
    // the format has been taken over already; an empty table is merged as a list without entries.
    if (!contents.entries) {
        Log::error(tag, QStringLiteral("the phone-book page has no entry table"));
        return;
    }
    Log::info(tag, QStringLiteral("Phonebook Entries (incl. header): %1").arg(contents.rowCount));
    const QVariantList loaded = *contents.entries;
    // Lookups can take long, so they run on a worker. The single thread of m_merges also keeps two
    // page loads from merging or looking up at the same time.
    m_merges.start([this, loaded] {
        mergeLoadedEntries(loaded);
        lookUpEntries();
    });
}

void QVXFritzBoxPhoneBook::mergeLoadedEntries(const QVariantList &loaded)
{
    QVXFritzBoxPhoneBookMerge merged;
    // Merged on the main thread at once, so that no edit made meanwhile is lost.
    const bool applied = onMainThread([&] {
        const QVariantList shown = m_box->phoneBook();
        merged = QVXFritzBoxPhoneBookMerge::merge(shown, loaded);
        // Removed from the back, so the remaining indexes stay valid: three entries go as 2, 1, 0.
        // The merged list is then inserted from the front in its own order.
        for (int i = m_box->countOfPhoneBook() - 1; i >= 0; --i)
            m_box->removeObjectFromPhoneBookAtIndex(i);
        for (int i = 0; i < merged.phoneBook.size(); ++i)
            m_box->insertObjectInPhoneBookAtIndex(merged.phoneBook.at(i).toMap(), i);
        // Locked only after the model calls, so that no observer they tell runs with the lock
        // held. From here on m_boxEntries describes the page just read, and later changes are
        // located by it.
        QMutexLocker lock(&m_mutex);
        m_boxEntries = merged.boxEntries;
    });
    if (!applied)
        return;
    Log::info(tag, QStringLiteral("phone book read: %1 entries, %2 changed, %3 added, %4 removed")
                       .arg(merged.phoneBook.size())
                       .arg(merged.changed)
                       .arg(merged.added)
                       .arg(merged.removed));
    NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidLoadNotification, m_box.get());
}

// Works in three steps: copy the shown list on the main thread, look the numbers up here without
// blocking it, then write the results back there by identity. Entries already marked as looked up
// are passed over.
void QVXFritzBoxPhoneBook::lookUpEntries()
{
    QVariantList shown;
    AddressBookLookup lookup;
    if (!onMainThread([&] { shown = m_box->phoneBook(); }))
        return;
    {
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
            // Only address-book hits are kept, together with the number they were found for, so
            // that the write-back can tell whether they still apply.
            if (result && result->value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool())
                results.insert(number.key(), QVariantList{number.value(), *result});
        }
        // Entries without a hit are recorded too, so that they get their mark and are not looked
        // up again.
        found.insert(uid(entry), results);
        lookedUp.append(uid(entry));
        // Asked after each entry, so that the destructor waits for one entry's lookups at most and
        // not for the whole book. The results found so far are dropped.
        QMutexLocker lock(&m_mutex);
        if (m_closing)
            return;
    }
    if (lookedUp.isEmpty())
        return;
    (void)onMainThread([&] {
        for (const quint64 id : lookedUp) {
            // The list may have changed during the lookups, so the index is searched anew. An
            // entry deleted meanwhile is skipped.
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
                // Nested maps come out as copies, so the changed slot has to be inserted into the
                // entry again, and the entry into the model.
                QVariantMap values = slot(entry, result.key());
                values.insert(QVXPhoneBookABLookupKey, numberAndResult.at(1));
                entry.insert(result.key(), values);
            }
            entry.insert(QVXPhoneBookDidLookupKey, true);
            m_box->replaceObjectInPhoneBookAtIndex(index, entry);
        }
        NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidChangeNotification, m_box.get());
    });
}

// Loads a fresh copy of the page and blocks for up to 90 seconds once the load has started. It
// belongs on a worker: waiting on the main thread would stop the loader that runs there. An answer
// without an entry table is an error here, so the callers may read `entries` unchecked.
Result<QVXFritzBoxPhoneBookPageContents> QVXFritzBoxPhoneBook::readBoxPage()
{
    Result<URLRequest> request = m_box->boxURLRequestOfType(QVXFritzBoxRequestPhoneBookPage);
    if (request.ok())
        request = pinnedURLRequest(*request);
    if (!request.ok())
        return request.error();
    const std::shared_ptr<PageWaiter> waiter = std::make_shared<PageWaiter>();
    // Listed before the load starts, so that the destructor can end the wait below.
    if (!track(waiter))
        return phoneBookError(QVXFritzBoxPhoneBookErrorPageUnreadable, QStringLiteral("The phone book is closing."));
    bool started = false;
    const std::weak_ptr<QVXFritzBoxPhoneBook> weak = weak_from_this();
    (void)onMainThread([&] {
        QVXFritzBoxPhoneBookPageLoaderFactory factory;
        {
            QMutexLocker lock(&m_mutex);
            factory = m_pageLoaderFactory;
        }
        std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> loader = factory ? factory() : nullptr;
        if (!loader)
            return;
        QVXFritzBoxPhoneBookPageLoader *raw = loader.get();
        // Added before the start, so that a load that does not start can be taken off the end
        // again.
        m_positionLoaders.push_back(std::move(loader));
        started = raw->loadPage(*request, [weak, waiter, raw](const Result<QVXFritzBoxPhoneBookPage> &page) {
            {
                QMutexLocker lock(&waiter->mutex);
                // The page is set before finish() wakes the reader. The waiter is shared, so an
                // answer that comes after the time-out still writes into a living object.
                waiter->page = page;
            }
            waiter->finish();
            const std::shared_ptr<QVXFritzBoxPhoneBook> self = weak.lock();
            if (!self)
                return;
            // The loader goes once its own callback has returned.
            self->postToMainThread([weak, raw] {
                // Removed by pointer and not by place, because loaders of other reads may be in
                // the list as well.
                if (const std::shared_ptr<QVXFritzBoxPhoneBook> owner = weak.lock())
                    owner->m_positionLoaders.remove_if([raw](const auto &each) { return each.get() == raw; });
            });
        });
        if (!started)
            m_positionLoaders.pop_back();
    });
    // There is no wait when nothing was started, which also covers a closing phone book, where the
    // work above may not have run.
    const bool finished = started && waiter->wait(pageReadTimeoutMs);
    untrack(waiter);
    if (!started)
        return phoneBookError(QVXFritzBoxPhoneBookErrorNoPageLoader, QStringLiteral("The phone-book page cannot be loaded."));
    if (!finished)
        return phoneBookError(QVXFritzBoxPhoneBookErrorPageUnreadable, QStringLiteral("The phone-book page did not load."));
    QMutexLocker lock(&waiter->mutex);
    if (!waiter->page->ok())
        return waiter->page->error();
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(**waiter->page);
    if (!contents.entries)
        return phoneBookError(QVXFritzBoxPhoneBookErrorPageUnreadable, QStringLiteral("The phone-book page shows no entries."));
    return contents;
}

// --- Changes

VoidResult QVXFritzBoxPhoneBook::changePhoneBookEntry(const QVariantMap &given)
{
    if (m_box->analyzeType() == QVXFritzBoxAnalyzeTypeTR064)
        return phoneBookError(QVXFritzBoxPhoneBookErrorNotClassic,
                              QStringLiteral("This box's phone books are saved as a whole."));
    // Labelled slots mark an entry of the new format. In the other format its numbers would be
    // looked for under the wrong slot names.
    if (hasLabels(given) != m_box->isNewPhoneBookFormat())
        return phoneBookError(QVXFritzBoxPhoneBookErrorWrongFormat,
                              QStringLiteral("The entry is not of the box's phone-book format."));
    const QVariantMap entry = withUID(given);
    replaceEntry(entry);
    // A new entry is also noted as pending, where writeEntry still finds it if the shown list has
    // lost it meanwhile. A further edit before the write replaces the noted entry, so it is listed
    // once.
    if (isNew(entry)) {
        QVariantList pending = m_box->phoneBookItemsNotYetCreatedInBox();
        const int index = indexOfUID(pending, uid(entry));
        if (index >= 0)
            pending.replace(index, entry);
        else
            pending.append(entry);
        m_box->setPhoneBookItemsNotYetCreatedInBox(pending);
    }
    // Only the identity is queued, and writeEntry fetches the content when its turn comes. Two
    // quick edits therefore both send the latest state, not an outdated one.
    enqueue(QVXFritzPhoneBookOperationWrite, uid(entry));
    return {};
}

VoidResult QVXFritzBoxPhoneBook::deletePhoneBookEntry(const QVariantMap &entry)
{
    if (m_box->analyzeType() == QVXFritzBoxAnalyzeTypeTR064)
        return phoneBookError(QVXFritzBoxPhoneBookErrorNotClassic,
                              QStringLiteral("This box's phone books are saved as a whole."));
    // An identity of 0 means none: the entry could not be matched with anything in the box.
    const quint64 id = uid(entry);
    if (id == 0)
        return phoneBookError(QVXFritzBoxPhoneBookErrorUnknownEntry, QStringLiteral("The entry has no identity."));
    if (const int index = indexOfUID(m_box->phoneBook(), id); index >= 0)
        m_box->removeObjectFromPhoneBookAtIndex(index);
    QVariantList pending = m_box->phoneBookItemsNotYetDeletedInBox();
    // Asking twice notes the entry once. The second queued delete finds nothing in m_boxEntries if
    // the first succeeded, and ends as a success without a request.
    if (indexOfUID(pending, id) < 0) {
        pending.append(entry);
        m_box->setPhoneBookItemsNotYetDeletedInBox(pending);
    }
    enqueue(QVXFritzPhoneBookOperationDelete, id);
    return {};
}

void QVXFritzBoxPhoneBook::replaceEntry(const QVariantMap &entry)
{
    const int index = indexOfUID(m_box->phoneBook(), uid(entry));
    if (index >= 0)
        m_box->replaceObjectInPhoneBookAtIndex(index, entry);
    else
        m_box->insertObjectInPhoneBookAtIndex(entry, m_box->countOfPhoneBook());
}

// Counted here and not in the job, so that a change still waiting for its turn is pending too. The
// count goes down at the end of the job in each case.
void QVXFritzBoxPhoneBook::enqueue(int commandCode, quint64 uid)
{
    ++m_pendingOperations;
    m_queue.start([this, commandCode, uid] {
        bool closing = false;
        {
            QMutexLocker lock(&m_mutex);
            closing = m_closing;
        }
        // Once closing has begun, waiting changes are dropped unsent, so the destructor waits only
        // for the one that is running.
        if (!closing) {
            if (commandCode == QVXFritzPhoneBookOperationWrite)
                writeEntry(uid);
            else if (commandCode == QVXFritzPhoneBookOperationDelete)
                deleteEntry(uid);
            notePhoneBookNeedsUpdate();
        }
        --m_pendingOperations;
    });
}

// The position is read from the box right before each change, since earlier changes or edits made
// at the box may have moved the entry. It stays unset when the box does not have the entry; the
// count is filled in either way.
Result<QVXFritzBoxPhoneBook::BoxPosition> QVXFritzBoxPhoneBook::locateInBox(quint64 uid)
{
    const Result<QVXFritzBoxPhoneBookPageContents> page = readBoxPage();
    if (!page.ok())
        return page.error();
    if (page->newFormat != m_box->isNewPhoneBookFormat())
        return phoneBookError(QVXFritzBoxPhoneBookErrorWrongFormat,
                              QStringLiteral("The box's phone book changed its format."));
    std::optional<QVariantMap> held;
    {
        QMutexLocker lock(&m_mutex);
        if (m_boxEntries.contains(uid))
            held = m_boxEntries.value(uid);
    }
    BoxPosition located;
    located.count = int(page->entries->size());
    // The comparison uses what the box was last known to hold, not the edited entry, which by its
    // nature no longer matches. An entry that was never in the box has nothing to compare and gets
    // no position.
    if (held) {
        if (const std::optional<QVariantMap> inBox = findInPage(*page->entries, *held))
            located.position = inBox->value(QVXPhoneBookFritzIDKey).toString();
    }
    return located;
}

void QVXFritzBoxPhoneBook::writeEntry(quint64 id)
{
    QVariantMap entry;
    bool known = false;
    (void)onMainThread([&] {
        // The shown list comes first, so its content wins over the pending copy of the same entry.
        QVariantList candidates = m_box->phoneBook();
        candidates.append(m_box->phoneBookItemsNotYetCreatedInBox());
        const int index = indexOfUID(candidates, id);
        known = index >= 0;
        if (known)
            entry = withoutLookups(candidates.at(index).toMap());
    });
    // Deleted before its turn came, so there is nothing to send, and that is a success.
    if (!known)
        return finishChange(QVXFritzPhoneBookOperationWrite, id, {});

    const bool newFormat = m_box->isNewPhoneBookFormat();
    const Result<BoxPosition> found = locateInBox(id);
    VoidResult outcome = found.ok() ? VoidResult() : VoidResult(found.error());
    // Positions count from 0, so with 12 entries in the box a new one is sent as "12", just behind
    // the last.
    if (found.ok()) {
        // An entry the box does not have (any more) is made at the end of its list.
        const QString position = found->position.value_or(QString::number(found->count));
        const Result<QVXFritzBoxAnswer> answer =
            m_box->loadRequestOfType(QVXFritzBoxRequestWritePhoneBookEntry, writeParameters(entry, position, newFormat));
        outcome = checkChangeAnswer(answer);
        // The known content changes only when the box has taken the write. After a refusal the old
        // content stays, which is what the next attempt has to look for in the page.
        if (outcome.ok()) {
            entry.insert(QVXPhoneBookFritzIDKey, position);
            QMutexLocker lock(&m_mutex);
            m_boxEntries.insert(id, entry);
        }
    }
    finishChange(QVXFritzPhoneBookOperationWrite, id, outcome);
}

// An entry missing from m_boxEntries never reached the box or has left it, so no page is loaded
// and no request is sent for it.
void QVXFritzBoxPhoneBook::deleteEntry(quint64 id)
{
    bool held = false;
    {
        QMutexLocker lock(&m_mutex);
        held = m_boxEntries.contains(id);
    }
    if (!held)
        return finishChange(QVXFritzPhoneBookOperationDelete, id, {}); // never made in the box

    const Result<BoxPosition> found = locateInBox(id);
    VoidResult outcome = found.ok() ? VoidResult() : VoidResult(found.error());
    if (found.ok()) {
        // Without a position nothing is sent and the outcome stays a success, so the identity is
        // forgotten below just as after a real delete.
        if (found->position) {
            const Result<QVXFritzBoxAnswer> answer = m_box->loadRequestOfType(QVXFritzBoxRequestDeletePhoneBookEntry,
                                                                              {{QVXFritzBoxEntryParameter, *found->position}});
            outcome = checkChangeAnswer(answer);
        }
        // Deleted now, or gone from the box already.
        if (outcome.ok()) {
            QMutexLocker lock(&m_mutex);
            m_boxEntries.remove(id);
        }
    }
    finishChange(QVXFritzPhoneBookOperationDelete, id, outcome);
}

// Each write or delete job ends here, whatever its outcome. The pending note goes in both cases,
// so a failed change is not repeated by itself; observers learn of it from the second
// notification.
void QVXFritzBoxPhoneBook::finishChange(int commandCode, quint64 id, const VoidResult &outcome)
{
    if (!outcome.ok())
        Log::error(tag, QStringLiteral("%1 entry %2 failed: %3").arg(commandName(commandCode)).arg(id).arg(outcome.error().toString()));
    (void)onMainThread([&] {
        if (commandCode == QVXFritzPhoneBookOperationWrite) {
            QVariantList pending = m_box->phoneBookItemsNotYetCreatedInBox();
            // Searched by identity at this moment, because the list may have changed while the
            // request was under way.
            if (const int index = indexOfUID(pending, id); index >= 0) {
                pending.removeAt(index);
                m_box->setPhoneBookItemsNotYetCreatedInBox(pending);
            }
            // Lookup results are made again after the reload.
            if (const int index = indexOfUID(m_box->phoneBook(), id); index >= 0 && outcome.ok())
                m_box->replaceObjectInPhoneBookAtIndex(index, withoutLookups(m_box->objectInPhoneBookAtIndex(index)));
        } else {
            // A delete that failed leaves the entry in the box; the reload shows it again.
            QVariantList pending = m_box->phoneBookItemsNotYetDeletedInBox();
            if (const int index = indexOfUID(pending, id); index >= 0) {
                pending.removeAt(index);
                m_box->setPhoneBookItemsNotYetDeletedInBox(pending);
            }
        }
        // Done before the notification, so that observers read the new positions.
        renumberPhoneBook();
        NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidChangeNotification, m_box.get());
        // Sent after the general notification, so the list is already up to date when the failure
        // is shown. The identity travels as text.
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

// Works out the positions the box's list should have now, without loading the page. The known
// entries are sorted in the box's order and numbered from 0: identities 7, 9 and 4 sorted as 9, 4,
// 7 get "0", "1" and "2". Shown entries the box does not have get the mark for new ones.
void QVXFritzBoxPhoneBook::renumberPhoneBook()
{
    QVariantList held;
    {
        QMutexLocker lock(&m_mutex);
        for (auto each = m_boxEntries.cbegin(); each != m_boxEntries.cend(); ++each)
            held.append(each.value());
    }
    const QVariantList sorted = QVXFritzBoxPhoneBookOrder::sortedAsBox(held, m_box->isNewPhoneBookFormat());
    QHash<quint64, int> positions;
    for (int i = 0; i < sorted.size(); ++i)
        positions.insert(uid(sorted.at(i).toMap()), i);
    {
        // The lock is held only for the two passes over m_boxEntries, not while sorting or while
        // the model tells its observers.
        QMutexLocker lock(&m_mutex);
        for (auto each = m_boxEntries.begin(); each != m_boxEntries.end(); ++each)
            each->insert(QVXPhoneBookFritzIDKey, QString::number(positions.value(each.key())));
    }
    for (int i = 0; i < m_box->countOfPhoneBook(); ++i) {
        QVariantMap entry = m_box->objectInPhoneBookAtIndex(i);
        const auto position = positions.constFind(uid(entry));
        const QString fritzId = position == positions.constEnd() ? QVXPhoneBookNewFritzID : QString::number(*position);
        // Entries whose position is unchanged are left alone, which spares the observers a
        // replacement for each row.
        if (entry.value(QVXPhoneBookFritzIDKey).toString() != fritzId) {
            entry.insert(QVXPhoneBookFritzIDKey, fritzId);
            m_box->replaceObjectInPhoneBookAtIndex(i, entry);
        }
    }
}

// Gathers reloads. Of five changes queued together the first to finish schedules one, and the
// other four return at the flag, which stays set until loadClassicPhoneBook clears it. Runs after
// failed changes too, so the list shows the box's real content again.
void QVXFritzBoxPhoneBook::notePhoneBookNeedsUpdate()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_reloadScheduled || m_closing)
            return;
        m_reloadScheduled = true;
    }
    m_box->setPhoneBookLoadScheduled(true);
    m_reloads.start([this] {
        // Waits for the queued changes, so that the page is loaded once they are done and does not
        // undo what the user sees with a half-finished state.
        waitForPhoneBookOperations();
        const std::weak_ptr<QVXFritzBoxPhoneBook> weak = weak_from_this();
        postToMainThread([weak] {
            if (const std::shared_ptr<QVXFritzBoxPhoneBook> self = weak.lock())
                self->loadClassicPhoneBook();
        });
    });
}

void QVXFritzBoxPhoneBook::waitForPhoneBookOperations()
{
    // The queued jobs need the main thread for parts of their work, so waiting for them there
    // would never end.
    Q_ASSERT(!QVXFritzBoxMainThread::isMainThread());
    m_queue.waitForDone();
}

// --- TR-064 upload

VoidResult QVXFritzBoxPhoneBook::savePhoneBook(int phonebookIdValue)
{
    QVariantMap record;
    for (const QVariant &each : m_box->availablePhonebooks().value_or(QVariantList())) {
        // The second test matters for id value 0: a record without the key also reads as 0 and
        // would be taken for that book.
        if (each.toMap().value(QVXContactPhonebookIDValue).toInt() == phonebookIdValue &&
            each.toMap().contains(QVXContactPhonebookIDValue)) {
            record = each.toMap();
            break;
        }
    }
    const QString name = record.value(QVXContactPhonebookName).toString();
    const QString phonebookId = record.value(QVXContactPhonebookID).toString();
    // A search without a match leaves the record empty, so this also catches an unknown id value.
    if (name.isEmpty() || phonebookId.isEmpty()) {
        Log::error(tag, QStringLiteral("savePhoneBook no phone book with id value %1 (name \"%2\", id \"%3\")")
                            .arg(phonebookIdValue)
                            .arg(name, phonebookId));
        return phoneBookError(QVXFritzBoxPhoneBookErrorUnknownPhonebook, QStringLiteral("The box has no such phone book."));
    }
    const QMap<QString, QVariantList> books = m_box->tr064Phonebook();
    // Tests for the key and not for content, so a book whose list is empty passes.
    if (!books.contains(phonebookId)) {
        Log::error(tag, QStringLiteral("savePhoneBook No phonebookArray"));
        return phoneBookError(QVXFritzBoxPhoneBookErrorUnknownPhonebook, QStringLiteral("The phone book holds no entries."));
    }
    bool loaded = false;
    FritzXmlPhoneBookFrame frame;
    {
        QMutexLocker lock(&m_mutex);
        // Flag and frame are read under one lock, so they stem from the same export.
        loaded = m_loadedPhonebooks.contains(phonebookId);
        frame = m_frames.value(phonebookId);
    }
    // An upload writes the book as a whole, so entries that were never read would be lost from it.
    // A later export that failed brings a book here as well, although its old entries are still
    // shown.
    if (!loaded) {
        Log::error(tag, QStringLiteral("savePhoneBook %1 was not read from the box").arg(recordName(record)));
        return phoneBookError(QVXFritzBoxPhoneBookErrorNotLoaded,
                              QStringLiteral("The phone book could not be read from the box, so it is not written back."));
    }
    // Converted before the login, so a book that cannot be written costs no session.
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray(books.value(phonebookId), phonebookId, name, frame);
    if (!document.ok()) {
        Log::error(tag, QStringLiteral("savePhoneBook converting phonebook %1: %2").arg(recordName(record), document.error().toString()));
        return phoneBookError(QVXFritzBoxPhoneBookErrorNotWritable, document.error().localizedDescription());
    }
    if (!m_box->loginValid())
        (void)m_box->login();
    if (!m_box->loginValid()) {
        Log::error(tag, QStringLiteral("savePhoneBook Not logged in"));
        return phoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("No session with the box."));
    }

    MultipartFormData form;
    form.addField(QStringLiteral("sid"), m_box->SID());
    form.addField(QStringLiteral("PhonebookId"), phonebookId);
    form.addFile(QStringLiteral("PhonebookImportFile"), name, "text/xml", *document);
    const URLRequest request = firmwareCfgRequest(form);

    URLResponse response;
    const Result<QByteArray> answer = NewURLConnection::dataWithContentsOfURLRequest(request, &response);
    // Starts as success and is overturned by the first check that fails: the transfer, the status,
    // then the content. The last one is needed because the login page can arrive with a success
    // status. Unlike an export, a refused session is not tried again here.
    VoidResult outcome;
    if (!answer.ok()) {
        outcome = answer.error();
    } else if (!isSuccessStatus(response.statusCode)) {
        outcome = phoneBookError(QVXFritzBoxPhoneBookErrorRefused,
                                 QStringLiteral("The box refused the phone book (status %1).").arg(response.statusCode));
    } else if (QVXFritzBoxLogin::isLoginPage(QString::fromLatin1(*answer))) {
        outcome = phoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("The box asks for its password."));
    }
    if (!outcome.ok()) {
        // The entries stay as the user left them, to be saved again.
        Log::error(tag, QStringLiteral("sending phonebook %1 error %2").arg(recordName(record), outcome.error().toString()));
        Log::error(tag, describeResponse(response));
        return outcome;
    }
    Log::info(tag, QStringLiteral("%1 uploaded: %2 entries, %3 bytes")
                       .arg(recordName(record))
                       .arg(books.value(phonebookId).size())
                       .arg(document->size()));
    // Only this book: the others keep what the user has not saved yet.
    loadTR064PhoneBooks(phonebookId);
    // The upload has succeeded even if reading the book back fails. In that case the book counts
    // as not read, and the next save is refused until an export works again.
    return {};
}
