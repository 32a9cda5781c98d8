/*
 * Gets the classic phone-book page through a plugged-in page loader, along two separate paths.
 * load() does not block: a worker builds the request, the gate brings it back to the main thread,
 * startLoad() gives it to a loader, and the completion hands the page to the caller. readNow()
 * blocks its own thread while a loader works on the main thread, then turns the page into entries.
 * Both take the request from pageRequest() and a new loader from makeLoader(). m_mutex guards the
 * factory; the loaders and the pending flag rely on the main thread instead.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPages.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Library/TalvorenTools/URLLoading/PinnedURLRequest.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox+PhoneBook");
// A page loader renders the page with its scripts; give it time, but not for ever.
constexpr std::chrono::seconds pageReadTimeout{90};

} // namespace

QVXFritzBoxPhoneBookPages::QVXFritzBoxPhoneBookPages(std::shared_ptr<QVXFritzBox> box, QVXFritzBoxMainThread::Gate &gate,
                                                     QThreadPool &workers)
    : m_box(std::move(box))
    , m_gate(gate)
    , m_workers(workers)
{
}

QVXFritzBoxPhoneBookPages::~QVXFritzBoxPhoneBookPages() = default;

void QVXFritzBoxPhoneBookPages::setLoaderFactory(QVXFritzBoxPhoneBookPageLoaderFactory factory)
{
    QMutexLocker lock(&m_mutex);
    m_factory = std::move(factory);
}

std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> QVXFritzBoxPhoneBookPages::makeLoader()
{
    // The factory is copied under the lock and called outside it: QMutex is not recursive, so a
    // factory that called setLoaderFactory() would otherwise block on itself.
    QVXFritzBoxPhoneBookPageLoaderFactory factory;
    {
        QMutexLocker lock(&m_mutex);
        factory = m_factory;
    }
    return factory ? factory() : nullptr;
}

// Building the request may log in (two round trips under the session lock),
// and pinning it looks the box's host up: never on the main thread.
Result<URLRequest> QVXFritzBoxPhoneBookPages::pageRequest()
{
    Result<URLRequest> request = m_box->boxURLRequestOfType(QVXFritzBoxRequestPhoneBookPage);
    if (request.ok())
        request = pinnedURLRequest(*request);
    return request;
}

bool QVXFritzBoxPhoneBookPages::isLoading() const
{
    // One load passes through two states: the flag holds while a worker builds the request,
    // m_loader from startLoad() until the loader has ended.
    return m_requestPending || m_loader != nullptr;
}

bool QVXFritzBoxPhoneBookPages::load(Loaded loaded)
{
    if (isLoading())
        return false;
    m_requestPending = true;
    // Taken here and not in the worker, so that a box change before the worker's turn does not
    // move this load to the new run.
    const quint64 generation = QVXFritzBoxRunScope::generationFor(m_box.get()).value_or(m_box->generation());
    m_workers.start([this, generation, loaded = std::move(loaded)] {
        const QVXFritzBoxRunScope scope(*m_box, generation);
        const Result<URLRequest> request = pageRequest();
        // Posted for a failed request too, because startLoad() is what clears m_requestPending;
        // without it every later load() would be refused.
        m_gate.post([this, request, generation, loaded] { startLoad(request, generation, loaded); });
    });
    return true;
}

void QVXFritzBoxPhoneBookPages::startLoad(const Result<URLRequest> &request, quint64 generation, const Loaded &loaded)
{
    m_requestPending = false;
    if (!request.ok()) {
        Log::error(tag, QStringLiteral("no phone-book page request: %1").arg(request.error().toString()));
        return;
    }
    std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> loader = makeLoader();
    if (!loader) {
        Log::error(tag, QStringLiteral("no page loader for the phone-book page"));
        return;
    }
    // After the move the raw pointer still reaches the loader, and it tells loadEnded() which load
    // has ended. m_loader is set before loadPage(), so the completion finds it there.
    QVXFritzBoxPhoneBookPageLoader *raw = loader.get();
    m_loader = std::move(loader);
    // The loader's completion comes on the main thread of its own accord: it
    // belongs to the box this load was started for.
    const bool started = raw->loadPage(*request, [this, raw, generation, loaded](const Result<QVXFritzBoxPhoneBookPage> &page) {
        const QVXFritzBoxRunScope scope(*m_box, generation);
        // Comes before `loaded` is called, so that the callback may itself start the next load.
        loadEnded(raw);
        if (!page.ok()) {
            Log::error(tag, QStringLiteral("phone-book page failed: %1").arg(page.error().toString()));
            return;
        }
        if (m_box->isCurrentRun())
            loaded(*page);
    });
    // No completion follows a load that did not start, so the loader is dropped here; otherwise
    // isLoading() would stay true.
    if (!started) {
        Log::error(tag, QStringLiteral("the phone-book page load did not start"));
        m_loader.reset();
    }
}

void QVXFritzBoxPhoneBookPages::loadEnded(QVXFritzBoxPhoneBookPageLoader *loader)
{
    if (m_loader.get() != loader)
        return;
    // Done with it, failed or not, so that the next load may start; it goes
    // once its own callback has returned.
    std::shared_ptr<QVXFritzBoxPhoneBookPageLoader> finished(m_loader.release());
    // The closure does nothing but hold the last reference; the loader is destroyed with it.
    m_gate.post([finished] {});
}

Result<QVXFritzBoxPhoneBookPageContents> QVXFritzBoxPhoneBookPages::readNow()
{
    const Result<URLRequest> request = pageRequest();
    if (!request.ok())
        return request.error();
    // Filled on the main thread by the loader's completion; read here once it came.
    auto page = std::make_shared<std::optional<Result<QVXFritzBoxPhoneBookPage>>>();
    // The completion shares the page and its mutex, so one that comes after the timeout still
    // writes to live memory.
    auto guard = std::make_shared<QMutex>();
    bool loaderMade = false;
    const bool came = m_gate.await(
        [&](std::function<void()> done) {
            std::unique_ptr<QVXFritzBoxPhoneBookPageLoader> loader = makeLoader();
            loaderMade = loader != nullptr;
            if (!loader)
                return false;
            QVXFritzBoxPhoneBookPageLoader *raw = loader.get();
            m_readers.push_back(std::move(loader));
            const bool started =
                raw->loadPage(*request, [this, raw, page, guard, done](const Result<QVXFritzBoxPhoneBookPage> &result) {
                    {
                        QMutexLocker lock(guard.get());
                        *page = result;
                    }
                    // Called after the result is stored, since the waiting thread then reads
                    // `page` without asking whether it is filled.
                    done();
                    // The loader goes once its own callback has returned.
                    m_gate.post([this, raw] { m_readers.remove_if([raw](const auto &each) { return each.get() == raw; }); });
                });
            if (!started)
                m_readers.pop_back();
            return started;
        },
        pageReadTimeout);
    // A closed gate also leaves loaderMade false, so it is asked for separately; it is reported
    // below, like a load that timed out or did not start.
    if (!came && !loaderMade && !m_gate.isClosed())
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorNoPageLoader, QStringLiteral("The phone-book page cannot be loaded."));
    if (!came)
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorPageUnreadable, QStringLiteral("The phone-book page did not load."));
    QMutexLocker lock(guard.get());
    const Result<QVXFritzBoxPhoneBookPage> &result = **page;
    if (!result.ok())
        return result.error();
    const QVXFritzBoxPhoneBookPageContents contents = QVXFritzBoxPhoneBookPageReader::read(*result);
    // An empty table is a valid answer with zero entries; only a missing table fails. Callers may
    // therefore use `entries` without a check.
    if (!contents.entries)
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorPageUnreadable, QStringLiteral("The phone-book page shows no entries."));
    return contents;
}
