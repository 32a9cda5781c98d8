/*
 * Takes one box through four of its web pages in a fixed order and passes each loaded snapshot to
 * that page's reader. For each page, requestPage() builds the request on a worker thread,
 * requestBuilt() starts the loader back on the main thread, and the loader's callback leads to
 * readPage(), which requests the next page or finishes. Each of these steps on the main thread
 * first gets the box through the generation check, so a replaced box ends the run. A login page is
 * answered by one repeated request; a failed request or page ends the run and sets the box's
 * update interval for a retry.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageChainRun.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageReaders.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebPageChain.h"
#include "Platform/Log.h"

#include <array>
#include <thread>

namespace {

const QString tag = QStringLiteral("FritzBox");

// One page of the chain: the context that marks its load, the request type, and the reader that
// returns false for a foreign page. The context is held by reference, so it must be bound to a
// constant that outlives the table.
struct Step
{
    const QString &context;
    int requestType;
    bool (*read)(QVXFritzBox &, const QVXWebPageSnapshot &);
};

// The phone-book page that follows is the phone book's own.
const std::array<Step, 4> &steps()
{
    // The order matters: the PSTN reader replaces the list of lines, and the two readers after it
    // add to that list.
    static const std::array<Step, 4> chain{{
        {QVXFritzBoxUSBStoragePageContext, QVXFritzBoxRequestUSBStoragePage, QVXFritzBoxPageReaders::usbStorageDidLoad},
        {QVXFritzBoxPSTNPageContext, QVXFritzBoxRequestMSNPage, QVXFritzBoxPageReaders::pstnPageDidLoad},
        {QVXFritzBoxSiplistPageContext, QVXFritzBoxRequestSIPListPage, QVXFritzBoxPageReaders::siplistPageDidLoad},
        {QVXFritzBoxDevicesPageContext, QVXFritzBoxRequestDevicesPage, QVXFritzBoxPageReaders::devicesPageDidLoad},
    }};
    return chain;
}

int stepOfContext(const QString &context)
{
    for (int i = 0; i < int(steps().size()); ++i) {
        if (steps()[i].context == context)
            return i;
    }
    // No step has this context; readPage() then ends the run.
    return -1;
}

} // namespace

QVXFritzBoxPageChainRun::QVXFritzBoxPageChainRun(const std::shared_ptr<QVXFritzBox> &box, quint64 generation,
                                                 QVXWebPageProxy::Limits limits, PhoneBookLoad loadPhoneBook)
    : m_box(box)
    , m_boxAddress(box.get())
    , m_generation(generation)
    , m_limits(limits)
    , m_loadPhoneBook(std::move(loadPhoneBook))
{
}

QVXFritzBoxPageChainRun::~QVXFritzBoxPageChainRun()
{
    // The loader may outlive the run if somebody copied the pointer from webLoader().
    if (m_loader)
        m_loader->setDelegate({});
}

bool QVXFritzBoxPageChainRun::isFor(const QVXFritzBox &box) const
{
    // The address alone is not enough: once the run's box is gone, a new box may be created at the
    // same address.
    return !m_box.expired() && m_boxAddress == &box;
}

std::shared_ptr<QVXFritzBox> QVXFritzBoxPageChainRun::currentBox()
{
    std::shared_ptr<QVXFritzBox> box = m_box.lock();
    if (box && box->isCurrentGeneration(m_generation))
        return box;
    // Logged once only, since later calls find the run already ended.
    if (box && !m_ended)
        Log::info(tag, QStringLiteral("the box was replaced during the web page chain; the chain ends"));
    end();
    return nullptr;
}

void QVXFritzBoxPageChainRun::start()
{
    const std::shared_ptr<QVXFritzBox> box = currentBox();
    if (!box || box->isInvalidated()) {
        end();
        return;
    }
    // weak_from_this() needs a run that is already owned by a shared_ptr, so this cannot move into
    // the constructor.
    m_loader = QVXWebPageProxy::create(weak_from_this());
    m_loader->setLimits(m_limits);
    requestPage(0);
}

void QVXFritzBoxPageChainRun::cancel()
{
    end();
}

// Building a request may log in, which waits for the box: not on the main thread.
void QVXFritzBoxPageChainRun::requestPage(int step)
{
    const std::shared_ptr<QVXFritzBox> box = currentBox();
    if (!box)
        return;
    // Marks the page now awaited; requestBuilt() and readPage() drop or reject what belongs to
    // another step.
    m_step = step;
    // Otherwise a failure of this page could be logged with the previous page's request.
    m_request.reset();
    const std::weak_ptr<QVXFritzBoxPageChainRun> weakRun = weak_from_this();
    const int type = steps()[step].requestType;
    // The thread keeps the box alive while it builds the request but holds the run only weakly, so
    // a run dropped in the meantime is not revived and its result goes nowhere.
    std::thread([weakRun, box, step, type, generation = m_generation] {
        const QVXFritzBoxRunScope scope(*box, generation);
        Result<URLRequest> request = box->boxURLRequestOfType(type);
        if (request.ok())
            request = QVXWebPageProxy::pinnedRequest(*request);
        QVXFritzBoxMainThread::post([weakRun, step, request] {
            if (const std::shared_ptr<QVXFritzBoxPageChainRun> run = weakRun.lock())
                run->requestBuilt(step, request);
        });
    }).detach();
}

void QVXFritzBoxPageChainRun::requestBuilt(int step, const Result<URLRequest> &request)
{
    // The run may have been cancelled while the worker was still building the request.
    if (m_ended || step != m_step)
        return;
    const std::shared_ptr<QVXFritzBox> box = currentBox();
    if (!box)
        return;
    const QVXFritzBoxRunScope scope(*box, m_generation);
    const QString &context = steps()[step].context;
    if (!request.ok()) {
        Log::error(tag, QStringLiteral("no request for the page %1 of the web page chain: %2")
                            .arg(context, request.error().localizedDescription()));
        failAndRetryLater(*box);
        return;
    }
    // Kept for the log line of a failed page.
    m_request = *request;
    m_loader->setContext(context);
    if (!m_loader->loadPageWithRequest(*request)) {
        Log::error(tag, QStringLiteral("the page loader refused the page %1").arg(context));
        failAndRetryLater(*box);
    }
}

std::shared_ptr<QVXFritzBox> QVXFritzBoxPageChainRun::boxOfAnswer(const QVXWebPageProxy &proxy)
{
    if (m_ended || &proxy != m_loader.get())
        return nullptr;
    return currentBox();
}

// The box answers its login page when it forgot the session (a reboot, its own time-out).
bool QVXFritzBoxPageChainRun::isLoginPage(const QVXWebPageProxy &proxy) const
{
    return QVXFritzBoxLogin::isLoginPage(proxy.pageSource(), proxy.context() == QVXFritzBoxUSBStoragePageContext);
}

void QVXFritzBoxPageChainRun::webPageProxyDidLoad(QVXWebPageProxy &proxy)
{
    const std::shared_ptr<QVXFritzBox> box = boxOfAnswer(proxy);
    if (!box)
        return;
    const QVXFritzBoxRunScope scope(*box, m_generation);
    if (isLoginPage(proxy)) {
        // The box has forgotten the session, so the model must forget it too before the next
        // request is built.
        box->setSID(QVXFritzBoxLogin::noSession);
        box->setLastAccess(QVXFritzBox::distantPast());
        // One repeat for each page: the flag is cleared as soon as a page that is no login page
        // arrives. Two login pages in a row for the same step end the run.
        if (!m_loggedInAgain) {
            m_loggedInAgain = true;
            Log::info(tag, QStringLiteral("the box asked for a login again on the page %1").arg(proxy.context()));
            requestPage(m_step);
            return;
        }
        logFailedPageOf(proxy, QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorLoginRequired,
                                        QStringLiteral("The box answered its login page again.")));
        failAndRetryLater(*box);
        return;
    }
    readPage(box, proxy);
}

void QVXFritzBoxPageChainRun::readPage(const std::shared_ptr<QVXFritzBox> &box, const QVXWebPageProxy &proxy)
{
    const int step = stepOfContext(proxy.context());
    // The answer is for a page the run is not waiting for. The run ends here without setting a
    // retry interval.
    if (step < 0 || step != m_step) {
        Log::info(tag, QStringLiteral("unexpected context for webpageproxy: %1").arg(Log::excerpt(proxy.context(), 40)));
        end();
        return;
    }
    // The session works again, so the following page gets its own repeat.
    m_loggedInAgain = false;
    if (!steps()[step].read(*box, proxy.snapshot())) {
        // What was read before stays; the next analysis tries again.
        logFailedPageOf(proxy, QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorUnexpectedAnswer,
                                        QStringLiteral("The box answered another page.")));
        failAndRetryLater(*box);
        return;
    }
    // With four steps, 0 to 2 lead to the next page and 3 finishes.
    if (step + 1 < int(steps().size()))
        requestPage(step + 1);
    else
        finish(box);
}

void QVXFritzBoxPageChainRun::finish(const std::shared_ptr<QVXFritzBox> &box)
{
    // Ends first, so the run already counts as ended when the box is marked ready and the phone
    // book load begins.
    end();
    // A failed save is only logged; the box still becomes ready with the values in memory.
    if (const VoidResult saved = box->saveBoxInfo(); !saved.ok())
        Log::error(tag, QStringLiteral("box information not saved: %1").arg(saved.error().localizedDescription()));
    box->setAnalyzationReady(true);
    // The callback may be empty, and calling an empty std::function throws.
    if (m_loadPhoneBook)
        m_loadPhoneBook(box);
}

void QVXFritzBoxPageChainRun::webPageProxyDidFailWithError(QVXWebPageProxy &proxy, const QVXError &error)
{
    const std::shared_ptr<QVXFritzBox> box = boxOfAnswer(proxy);
    if (!box)
        return;
    const QVXFritzBoxRunScope scope(*box, m_generation);
    // Logged before the run ends, because ending releases the loader, and the proxy may go with
    // it.
    logFailedPageOf(proxy, error);
    failAndRetryLater(*box);
}

void QVXFritzBoxPageChainRun::logFailedPageOf(const QVXWebPageProxy &proxy, const QVXError &error) const
{
    QVXFritzBoxWebPageChain::logFailedPage("webPageProxyDidFailWithError", proxy.context(), error, m_request);
}

void QVXFritzBoxPageChainRun::failAndRetryLater(QVXFritzBox &box)
{
    // The box is neither saved nor marked ready on this path.
    end();
    box.setUpdateInterval(QVXFritzBoxWebPageChain::retryAfterFailedPage);
}

void QVXFritzBoxPageChainRun::end()
{
    // Can be called repeatedly. The delegate is taken off before the pointer is released, so a
    // loader that somebody else still holds no longer reports to this run.
    m_ended = true;
    if (m_loader) {
        m_loader->setDelegate({});
        m_loader.reset();
    }
}
