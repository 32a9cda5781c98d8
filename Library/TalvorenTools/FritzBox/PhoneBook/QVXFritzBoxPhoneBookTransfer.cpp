/*
 * Moves whole phone books between the box and the model as XML documents, sent as multipart forms.
 * load() exports the named books, or a single one, and store() puts their entries into the model
 * on the main thread. For each book read, it also remembers the id in m_loaded and the document's
 * frame in m_frames. save() turns the model's entries back into a document with that frame,
 * uploads it and loads the book again. A book must have been loaded in the current generation
 * before it can be saved. m_mutex guards what is remembered, as load and save may use it from
 * different threads.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookTransfer.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Library/TalvorenTools/URLLoading/MultipartFormData.h"
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox+PhoneBook");
const QByteArray boundary = "----Parlovo_Suite";
constexpr std::chrono::seconds transferTimeout{30};

bool isSuccessStatus(int status)
{
    // Accepts 200 to 299; a redirect such as 302 counts as a failure.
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

} // namespace

QVXFritzBoxPhoneBookTransfer::QVXFritzBoxPhoneBookTransfer(std::shared_ptr<QVXFritzBox> box,
                                                           QVXFritzBoxMainThread::Gate &gate)
    : m_box(std::move(box))
    , m_gate(gate)
{
}

// The caller must hold m_mutex. What was read belongs to one generation: if book "0" was loaded in
// generation 4 and the box is now at 5, both collections are emptied, so save() refuses "0" until
// it is read again.
void QVXFritzBoxPhoneBookTransfer::followGenerationLocked()
{
    const quint64 generation = QVXFritzBoxRunScope::generationFor(m_box.get()).value_or(m_box->generation());
    if (generation == m_generation)
        return;
    m_generation = generation;
    m_loaded.clear();
    m_frames.clear();
}

QString QVXFritzBoxPhoneBookTransfer::firmwareURLString()
{
    QUrl url = m_box->cgiURL();
    // Only the path is replaced; scheme, host and port stay those of the box's cgi address.
    url.setPath(QStringLiteral("/cgi-bin/firmwarecfg"));
    return QString::fromLatin1(url.toEncoded());
}

std::optional<URLRequest> QVXFritzBoxPhoneBookTransfer::loadRequestForPhonebook(const QVariantMap &record)
{
    // The result of login() is ignored because the second loginValid() decides. Without a session
    // the caller gets no request at all.
    if (!m_box->loginValid())
        (void)m_box->login();
    if (!m_box->loginValid())
        return std::nullopt;
    MultipartFormData form;
    form.addField(QStringLiteral("sid"), m_box->SID());
    form.addField(QStringLiteral("PhonebookId"), record.value(QVXContactPhonebookID).toString());
    form.addField(QStringLiteral("PhonebookExportName"), record.value(QVXContactPhonebookName).toString());
    // The field has no value; its presence asks for an export, where save() sends
    // "PhonebookImportFile" instead.
    form.addField(QStringLiteral("PhonebookExport"), QString());
    return firmwareCfgRequest(form);
}

URLRequest QVXFritzBoxPhoneBookTransfer::firmwareCfgRequest(const MultipartFormData &form)
{
    // The encoder returns the content type along with the body, so the boundary in the header
    // matches the one between the parts.
    const MultipartFormData::Encoded encoded = form.encode(boundary);
    URLRequest request(QUrl(firmwareURLString()), transferTimeout);
    request.method = "POST";
    request.setHeader("Content-Type", encoded.contentType);
    request.body = encoded.body;
    return request;
}

void QVXFritzBoxPhoneBookTransfer::load(const std::optional<QString> &onlyPhonebookId)
{
    (void)m_box->login();
    // Without a list from the box the loop has nothing to do, but the notification below is still
    // posted, so a receiver does not wait in vain.
    const QVariantList records = m_box->availablePhonebooks().value_or(QVariantList());
    for (const QVariant &each : records) {
        const QVariantMap record = each.toMap();
        // A book without a name is not loaded; save() refuses one too.
        if (record.value(QVXContactPhonebookName).toString().isEmpty())
            continue;
        const QString phonebookId = record.value(QVXContactPhonebookID).toString();
        if (onlyPhonebookId && phonebookId != *onlyPhonebookId)
            continue;
        const Result<FritzXml::PhoneBookDocument> book = exportPhoneBook(record);
        // A failed export is passed on as nothing, so that store() can withdraw the book's
        // permission to be saved. The remaining books are still tried.
        store(phonebookId, book.ok() ? std::optional<FritzXml::PhoneBookDocument>(*book) : std::nullopt);
    }
    if (m_box->isCurrentRun())
        NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidLoadNotification, m_box.get());
}

Result<FritzXml::PhoneBookDocument> QVXFritzBoxPhoneBookTransfer::exportPhoneBook(const QVariantMap &record)
{
    const QString name = recordName(record);
    // The loop has no bound of its own: every path returns except the `continue` at attempt 0, so
    // there are at most two requests.
    for (int attempt = 0;; ++attempt) {
        const std::optional<URLRequest> request = loadRequestForPhonebook(record);
        if (!request) {
            Log::error(tag, QStringLiteral("No request for %1").arg(name));
            return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("No session with the box."));
        }
        URLResponse response;
        const Result<QByteArray> data = NewURLConnection::dataWithContentsOfURLRequest(*request, &response);
        if (!data.ok()) {
            Log::error(tag, QStringLiteral("loading phonebook %1 error %2").arg(name, data.error().toString()));
            Log::error(tag, describeResponse(response));
            return data.error();
        }
        // An empty body fails even with status 200, before it could reach the XML reader as a
        // broken document.
        if (!isSuccessStatus(response.statusCode) || data->isEmpty()) {
            Log::error(tag, QStringLiteral("No phonebook data received for %1 error status %2").arg(name).arg(response.statusCode));
            Log::error(tag, describeResponse(response));
            return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorRefused, QStringLiteral("The box sent no phone book."));
        }
        // An answer that starts as XML is not tested for a login page, so text inside an entry
        // cannot be mistaken for one. Trimming allows for blank lines before the declaration.
        if (!data->trimmed().startsWith("<?xml") && QVXFritzBoxLogin::isLoginPage(QString::fromLatin1(*data))) {
            // The box forgot the session: once more after a new login.
            m_box->setSID(QVXFritzBoxLogin::noSession);
            // On the first login page the loop goes round again, and the cleared session makes
            // loadRequestForPhonebook() log in anew. A second one ends the export with an error.
            if (attempt == 0)
                continue;
            Log::error(tag, QStringLiteral("No phonebook data received for %1: the box asks for its password").arg(name));
            return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("The box asks for its password."));
        }
        Result<FritzXml::PhoneBookDocument> book = FritzXml::readPhonebookDocument(*data);
        if (!book.ok()) {
            Log::error(tag, QStringLiteral("creating xml-document %1 error %2 (%3 bytes)")
                                .arg(name, book.error().toString())
                                .arg(data->size()));
            // The query is left out, so that nothing passed in it reaches the log.
            Log::error(tag, request->url.toString(QUrl::RemoveQuery));
            return book.error();
        }
        Log::info(tag, QStringLiteral("%1: %2 entries").arg(name).arg(book->entries.size()));
        return book;
    }
}

void QVXFritzBoxPhoneBookTransfer::store(const QString &phonebookId, const std::optional<FritzXml::PhoneBookDocument> &book)
{
    (void)m_gate.run([&] {
        // An export can take many seconds, so the run is checked here, right before the model
        // changes. A book from an earlier run is dropped whole.
        if (!m_box->isCurrentRun())
            return;
        {
            // The inner block frees the mutex before the model is changed, so code that reacts to
            // the change does not run under it.
            QMutexLocker lock(&m_mutex);
            followGenerationLocked();
            if (book) {
                m_loaded.insert(phonebookId);
                // A document without a frame is stored with a default one and can be saved like
                // the others.
                m_frames.insert(phonebookId, book->frame.value_or(FritzXmlPhoneBookFrame()));
            } else {
                // After a failed read the model may no longer match the box, so save() refuses
                // this book until a later load succeeds.
                m_loaded.remove(phonebookId);
            }
        }
        if (!book)
            return; // what was stored stays
        QVariantList identified;
        identified.reserve(book->entries.size());
        for (const QVariant &entry : book->entries)
            identified.append(QVXFritzBoxPhoneBookEntry::withUID(entry.toMap()));
        // The map is read, changed in one place and set again: this book is replaced as a whole,
        // while the other books keep their entries.
        QMap<QString, QVariantList> books = m_box->tr064Phonebook();
        books.insert(phonebookId, identified);
        m_box->setTr064Phonebook(books);
    });
}

VoidResult QVXFritzBoxPhoneBookTransfer::save(int phonebookIdValue)
{
    QVariantMap record;
    for (const QVariant &each : m_box->availablePhonebooks().value_or(QVariantList())) {
        // A missing value would read as 0 through toInt() and match a request for book 0, so its
        // presence is checked first.
        if (each.toMap().contains(QVXContactPhonebookIDValue) &&
            each.toMap().value(QVXContactPhonebookIDValue).toInt() == phonebookIdValue) {
            record = each.toMap();
            break;
        }
    }
    const QString name = record.value(QVXContactPhonebookName).toString();
    const QString phonebookId = record.value(QVXContactPhonebookID).toString();
    // When no record matched, both strings are empty, so this check covers an unknown book as well
    // as an incomplete record.
    if (name.isEmpty() || phonebookId.isEmpty()) {
        Log::error(tag, QStringLiteral("savePhoneBook no phone book with id value %1 (name \"%2\", id \"%3\")")
                            .arg(phonebookIdValue)
                            .arg(name, phonebookId));
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorUnknownPhonebook, QStringLiteral("The box has no such phone book."));
    }
    const QMap<QString, QVariantList> books = m_box->tr064Phonebook();
    // Asks whether the book is there, not whether it has entries: a book the user has emptied can
    // still be saved.
    if (!books.contains(phonebookId)) {
        Log::error(tag, QStringLiteral("savePhoneBook No phonebookArray"));
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorUnknownPhonebook, QStringLiteral("The phone book holds no entries."));
    }
    bool loaded = false;
    FritzXmlPhoneBookFrame frame;
    {
        QMutexLocker lock(&m_mutex);
        // Must come before the lookups, so that a book read in an earlier generation does not
        // count as loaded.
        followGenerationLocked();
        loaded = m_loaded.contains(phonebookId);
        frame = m_frames.value(phonebookId);
    }
    // The upload carries the whole book, so entries that are in the box but were never read would
    // be missing from it.
    if (!loaded) {
        Log::error(tag, QStringLiteral("savePhoneBook %1 was not read from the box").arg(recordName(record)));
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNotLoaded,
                                         QStringLiteral("The phone book could not be read from the box, so it is not written back."));
    }
    // Converted before the login, so entries that cannot be written fail without a request to the
    // box.
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray(books.value(phonebookId), phonebookId, name, frame);
    if (!document.ok()) {
        Log::error(tag, QStringLiteral("savePhoneBook converting phonebook %1: %2").arg(recordName(record), document.error().toString()));
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNotWritable, document.error().localizedDescription());
    }
    if (!m_box->loginValid())
        (void)m_box->login();
    if (!m_box->loginValid()) {
        Log::error(tag, QStringLiteral("savePhoneBook Not logged in"));
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("No session with the box."));
    }

    MultipartFormData form;
    form.addField(QStringLiteral("sid"), m_box->SID());
    form.addField(QStringLiteral("PhonebookId"), phonebookId);
    form.addFile(QStringLiteral("PhonebookImportFile"), name, "text/xml", *document);
    const URLRequest request = firmwareCfgRequest(form);

    URLResponse response;
    const Result<QByteArray> answer = NewURLConnection::dataWithContentsOfURLRequest(request, &response);
    VoidResult outcome;
    // `outcome` starts as success, and the three checks go from the outside in: transport, status,
    // then body. The body matters because a login page can arrive with status 200. Unlike the
    // export, the upload is not tried a second time.
    if (!answer.ok()) {
        outcome = answer.error();
    } else if (!isSuccessStatus(response.statusCode)) {
        outcome = QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorRefused,
                                            QStringLiteral("The box refused the phone book (status %1).").arg(response.statusCode));
    } else if (QVXFritzBoxLogin::isLoginPage(QString::fromLatin1(*answer))) {
        outcome = QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNoSession, QStringLiteral("The box asks for its password."));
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
    load(phonebookId);
    // The upload counts as done even if the reload failed; in that case store() has taken the book
    // out of m_loaded, and the next save() needs a successful load first.
    return {};
}
