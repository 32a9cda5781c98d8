/*
 * Queues phone-book uploads and runs them one at a time on a single worker thread. upload() files
 * a job, startNext() hands the first waiting one to the worker, and the worker posts its outcome
 * to the main thread, where finished() reports it and moves on. The running book and the waiting
 * jobs together decide whether the object is busy.
 */
#include "Parlovo/PhoneBook/PhoneBookUploads.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Parlovo/PhoneBook/PhoneBookContent.h"

#include <QCoreApplication>
#include <QPointer>

PhoneBookUploads::PhoneBookUploads(std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook, QObject *parent)
    : QObject(parent)
    , m_phoneBook(std::move(phoneBook))
{
    m_worker.setMaxThreadCount(1);
}

PhoneBookUploads::~PhoneBookUploads()
{
    // Set before the loop below processes events, so that a finished() delivered there neither
    // emits a signal nor starts another job.
    m_closing = true;
    m_waiting.clear();
    // The upload's reload hands its results to the main thread and waits for them.
    while (!m_worker.waitForDone(20))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The running book comes first, then the waiting ones in their order. A book is listed twice when
// newer entries for it arrived during its own upload.
QList<int> PhoneBookUploads::pending() const
{
    QList<int> books;
    if (m_running)
        books.append(*m_running);
    for (const Job &job : m_waiting)
        books.append(job.bookIdValue);
    return books;
}

void PhoneBookUploads::upload(int bookIdValue, QVariantList entries)
{
    // Read before the queue changes, so that busyChanged(true) goes out only on the step from idle
    // to busy.
    const bool wasBusy = isBusy();
    bool replaced = false;
    // Only waiting jobs are searched: entries for the book now uploading become a new job behind
    // it.
    for (Job &job : m_waiting) {
        if (job.bookIdValue == bookIdValue) {
            job.entries = std::move(entries);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_waiting.append({bookIdValue, std::move(entries)});
    if (!wasBusy)
        emit busyChanged(true);
    if (!m_running)
        startNext();
}

void PhoneBookUploads::startNext()
{
    if (m_waiting.isEmpty()) {
        emit busyChanged(false);
        return;
    }
    const Job job = m_waiting.takeFirst();
    const std::shared_ptr<QVXFritzBox> box = m_phoneBook->fritzBox();
    const std::optional<QVariantMap> record =
        PhoneBookRecords::withIdValue(box->availablePhonebooks().value_or(QVariantList()), job.bookIdValue);
    // An empty id means no record has this id value. The worker then leaves the box's entries
    // alone but still calls savePhoneBook, whose result decides the signal.
    const QString phonebookId = record ? PhoneBookRecords::phonebookId(*record) : QString();
    m_running = job.bookIdValue;
    // The queued call may run after this object is gone, hence the guarded pointer; the shared
    // pointers keep the models alive for the worker.
    const QPointer<PhoneBookUploads> self(this);
    const std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook = m_phoneBook;
    m_worker.start([self, phoneBook, box, phonebookId, job] {
        // The entries take their place right before the upload reads them, so a
        // reload that ran meanwhile cannot slip older ones in.
        if (!phonebookId.isEmpty()) {
            QMap<QString, QVariantList> books = box->tr064Phonebook();
            books.insert(phonebookId, job.entries);
            box->setTr064Phonebook(books);
        }
        const VoidResult saved = phoneBook->savePhoneBook(job.bookIdValue);
        std::optional<QVXError> error;
        if (!saved.ok())
            error = saved.error();
        QMetaObject::invokeMethod(
            qApp,
            [self, bookIdValue = job.bookIdValue, error] {
                if (self)
                    self->finished(bookIdValue, error);
            },
            Qt::QueuedConnection);
    });
}

void PhoneBookUploads::finished(int bookIdValue, std::optional<QVXError> error)
{
    m_running.reset();
    if (m_closing)
        return;
    if (error)
        emit failed(bookIdValue, *error);
    else
        emit uploaded(bookIdValue);
    startNext();
}
