/*
 * Loads a page in an offscreen Qt WebEngine page, waits until its document has stopped changing,
 * reads it into a snapshot and tells the delegate. A load starts in loadPageWithRequest and moves
 * through the phases Loading, Settling and Reading, driven by engine signals, script answers and
 * m_settleTimer; success and failure both end in finish. Answers arrive asynchronously, so they
 * are checked against m_serial and m_phase before they count. The page stays after a successful
 * load, and refreshSnapshot, evaluteScript and textForKeyPath then query it while blocking in a
 * nested event loop.
 */
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageProxy.h"

#include "Library/TalvorenTools/URLLoading/PinnedURLRequest.h"
#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/WebEngine/OffscreenWebPage.h"
#include "Platform/WebEngine/WebEngineSetup.h"
#include "Platform/WebEngine/WebOriginInterceptor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

const QString tag = QStringLiteral("WebPageProxy");
// The pause between one probe's answer and the next probe, not a fixed rate.
constexpr std::chrono::milliseconds pollInterval{50};

// Counts the document's changes from its creation on. It lives in a world of
// its own, so the page's scripts neither see it nor disturb it.
const char *const settleWatcherScript = R"JS((function () {
  var state = {changes: 0};
  window.__parlovoSettle = state;
  new MutationObserver(function (records) { state.changes += records.length; })
    .observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
})();)JS";

// Has to run in the same script world as the watcher, since window.__parlovoSettle does not exist
// in the others. A count of -1 means that the watcher was not found.
const char *const settleProbeScript = R"JS((function () {
  try {
    var state = window.__parlovoSettle;
    return JSON.stringify({ready: String(document.readyState), changes: state ? state.changes : -1});
  } catch (error) { return '{}'; }
})())JS";

// A text as a JavaScript string literal.
QString scriptLiteral(const QString &text)
{
    // Qt writes JSON documents, not single values, so the text is wrapped in an array and the
    // brackets are cut off again. For a"b the array is ["a\"b"], 8 bytes, and mid(1, 6) leaves
    // "a\"b" with its quotes and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The script travels as a string literal, so even its syntax errors are raised inside the try and
// come back as an answer. Calling eval indirectly runs it in the page's global scope rather than
// in this function's. "1 + 1" answers {"ok":true,"value":2}; undefined or a function answers
// without a value. The inner try is there because turning the error into text can itself raise.
QString evaluationScript(const QString &script)
{
    return QStringLiteral(R"JS((function () {
  try {
    var value = (0, eval)(%1);
    var answer = {ok: true};
    if (value !== undefined && typeof value !== 'function') answer.value = value;
    return JSON.stringify(answer);
  } catch (error) {
    try { return JSON.stringify({ok: false, error: String(error)}); } catch (ignored) { return '{"ok":false}'; }
  }
})())JS")
        .arg(scriptLiteral(script));
}

// Walks from window one key at a time, so "document.title" reads window.document.title. A null or
// undefined step ends the walk with ok but no value, which is not an error. Anything found is
// turned into text, so a number 5 arrives as "5".
QString keyPathScript(const QString &keyPath)
{
    return QStringLiteral(R"JS((function () {
  try {
    var value = window, keys = String(%1).split('.');
    for (var i = 0; i < keys.length; i++) {
      if (value === null || value === undefined) break;
      value = value[keys[i]];
    }
    if (value === null || value === undefined) return JSON.stringify({ok: true});
    return JSON.stringify({ok: true, value: String(value)});
  } catch (error) { return '{"ok":false}'; }
})())JS")
        .arg(scriptLiteral(keyPath));
}

// {"ok": ...} answers of our scripts; nothing for anything else.
std::optional<QJsonObject> scriptAnswer(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // runScriptAndWait turns an answer without a value into an empty text; that does not parse as
    // an object and counts as no answer.
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// An empty phrase makes errorForFailedLoad write the status number alone.
QString reasonPhrase(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 408: return QStringLiteral("Request Timeout");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return {};
    }
}

// Chromium's network error numbers (net/base/net_error_list.h) that callers tell apart.
QVXURLErrorCode codeForNetError(int netError)
{
    switch (netError) {
    case -7:   // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return QVXURLErrorTimedOut;
    case -105: // NAME_NOT_RESOLVED
    case -137: // NAME_RESOLUTION_FAILED
        return QVXURLErrorCannotFindHost;
    case -102: // CONNECTION_REFUSED
    case -104: // CONNECTION_FAILED
    case -106: // INTERNET_DISCONNECTED
    case -109: // ADDRESS_UNREACHABLE
        return QVXURLErrorCannotConnectToHost;
    case -100: // CONNECTION_CLOSED
    case -101: // CONNECTION_RESET
    case -103: // CONNECTION_ABORTED
        return QVXURLErrorNetworkConnectionLost;
    case -310: // TOO_MANY_REDIRECTS
        return QVXURLErrorHTTPTooManyRedirects;
    case -324: // EMPTY_RESPONSE
        return QVXURLErrorZeroByteResource;
    case -320: // INVALID_RESPONSE
        return QVXURLErrorBadServerResponse;
    default:
        return QVXURLErrorUnknown;
    }
}

// An HTTP error status is kept twice: as a number in userInfo for callers that test it, and as
// text such as "(HTTP status 404 Not Found)" in the description.
QVXError errorForFailedLoad(const QWebEngineLoadingInfo &info)
{
    const QUrl url = info.url();
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: {
        const int status = info.errorCode();
        const QString phrase = reasonPhrase(status);
        return URLLoadingErrors::make(QVXURLErrorBadServerResponse, url,
                                      phrase.isEmpty() ? QStringLiteral("(HTTP status %1)").arg(status)
                                                       : QStringLiteral("(HTTP status %1 %2)").arg(status).arg(phrase),
                                      {{QVXURLErrorStatusCodeKey, status}});
    }
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
        // Tested before codeForNetError, which does not know this number and would turn it into
        // the unknown error.
        if (info.errorCode() == -20) // BLOCKED_BY_CLIENT: our own interceptor
            return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorBlocked,
                            QStringLiteral("The page went to another host or port than its own; that was blocked."),
                            {{QVXURLErrorFailingURLKey, url}});
        return URLLoadingErrors::make(codeForNetError(info.errorCode()), url,
                                      QStringLiteral("(%1)").arg(Log::excerpt(info.errorString(), 80)));
    default:
        return URLLoadingErrors::make(QVXURLErrorUnknown, url,
                                      QStringLiteral("(%1)").arg(Log::excerpt(info.errorString(), 80)));
    }
}

} // namespace

// The object has to be owned by a shared_ptr, because loadPageWithRequest calls shared_from_this,
// which throws when there is no such owner.
std::shared_ptr<QVXWebPageProxy> QVXWebPageProxy::create(std::weak_ptr<QVXWebPageProxyDelegate> delegate)
{
    return std::shared_ptr<QVXWebPageProxy>(new QVXWebPageProxy(std::move(delegate)));
}

QVXWebPageProxy::QVXWebPageProxy(std::weak_ptr<QVXWebPageProxyDelegate> delegate)
    : m_delegate(std::move(delegate))
    , m_settleTimer(new QTimer(this))
{
    // Single shot, because settleAnswered starts it again only after an answer has come. A slow
    // page therefore never has probes piling up.
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, &QVXWebPageProxy::pollSettled);
}

// Pages go before their profile; the engine finishes closing them on the event
// loop, so the profile (with its interceptor) follows from there, unless the
// application is ending and no loop will run again.
QVXWebPageProxy::~QVXWebPageProxy()
{
    deleteRetiredPages();
    delete m_page;
    if (m_profile && !QCoreApplication::closingDown()) {
        // As the profile's child the interceptor lives until the profile is deleted, which still
        // refers to it until then.
        m_interceptor.release()->setParent(m_profile.get());
        m_profile.release()->deleteLater();
    }
    // Both are empty already when they were handed over above. Otherwise the order matters: the
    // profile goes before the interceptor it uses.
    m_profile.reset();
    m_interceptor.reset();
}

bool QVXWebPageProxy::loadPageWithURL(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    return loadPageWithRequest(URLRequest(url));
}

bool QVXWebPageProxy::loadPageWithString(const QString &urlText)
{
    // Strict parsing makes malformed text an invalid URL, which loadPageWithURL refuses, where the
    // tolerant mode would try to repair it.
    return loadPageWithURL(QUrl(urlText, QUrl::StrictMode));
}

Result<URLRequest> QVXWebPageProxy::pinnedRequest(const URLRequest &request)
{
    return pinnedURLRequest(request);
}

// False means that the load was refused and the delegate hears nothing of it. True means that the
// load was accepted and its outcome goes to the delegate through finish, pinning failures
// included.
bool QVXWebPageProxy::loadPageWithRequest(const std::optional<URLRequest> &request)
{
    if (!request)
        return false;
    if (m_loading) {
        Log::info(tag, QStringLiteral("a page is still loading; another load was refused"));
        return false;
    }
    if (const VoidResult ready = WebEngineSetup::ensureReady(); !ready.ok()) {
        Log::error(tag, ready.error().localizedDescription());
        return false;
    }
    if ((request->method != "GET" && request->method != "POST") || request->url.scheme() != QLatin1String("http") ||
        !request->url.isValid()) {
        Log::error(tag, QStringLiteral("refused to load a %1 request for a %2 URL")
                            .arg(QString::fromLatin1(request->method.left(16)), request->url.scheme().left(16)));
        return false;
    }

    m_loading = true;
    m_phase = Phase::Loading;
    // From here on, script answers and queued calls that belong to an earlier load no longer match
    // and are dropped.
    ++m_serial;
    m_url = request->url;
    m_snapshot = {};
    // Keeps the proxy alive until finish, even if the caller lets go of its pointer during the
    // load.
    m_selfDuringLoad = shared_from_this();
    if (!m_loadTimer) {
        // The timer is made once and reused. Its callback holds a weak pointer, since a shared one
        // stored in the proxy's own timer would keep the proxy alive forever.
        const std::weak_ptr<QVXWebPageProxy> weakSelf = weak_from_this();
        m_loadTimer = Clock::current()->createTimer([weakSelf] {
            if (const std::shared_ptr<QVXWebPageProxy> self = weakSelf.lock())
                self->timedOut();
        });
    }
    // One limit spans the whole load, from pinning to reading the page; finish stops it.
    m_loadTimer->start(m_limits.load, false);

    const Result<URLRequest> pinned = pinnedRequest(*request);
    if (!pinned.ok()) {
        // Reported from the event loop, as every other end of a load.
        const std::weak_ptr<QVXWebPageProxy> weakSelf = weak_from_this();
        const quint64 serial = m_serial;
        const QVXError error = pinned.error();
        QMetaObject::invokeMethod(
            this,
            [weakSelf, serial, error] {
                const std::shared_ptr<QVXWebPageProxy> self = weakSelf.lock();
                // By the time this runs, the load may have timed out and the delegate may have
                // started another, which must not receive this error.
                if (self && self->m_serial == serial && self->m_loading)
                    self->finish(error);
            },
            Qt::QueuedConnection);
        return true;
    }
    startPage(*pinned);
    return true;
}

void QVXWebPageProxy::startPage(const URLRequest &pinned)
{
    // Created for the first load and reused by later ones; only the allowed origin changes.
    if (!m_interceptor) {
        m_interceptor = std::make_unique<WebOriginInterceptor>();
        m_profile = WebEngineSetup::restrictedProfile(m_interceptor.get());
    }
    // QHostAddress understands numeric addresses only, so this depends on the pinned URL carrying
    // an address instead of a host name. A URL without a port counts as port 80. The origin must
    // be set before the page starts loading.
    m_interceptor->setAllowedOrigin(QHostAddress(pinned.url.host()), quint16(pinned.url.port(80)));

    retirePage();
    m_page = new OffscreenWebPage(m_profile.get());
    QWebEngineScript watcher;
    watcher.setName(QStringLiteral("parlovo-settle-watcher"));
    // Inserted before load is called and run at document creation, so that the count also covers
    // changes made while the document is being built.
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watcher.setWorldId(QWebEngineScript::ApplicationWorld);
    watcher.setRunsOnSubFrames(false);
    watcher.setSourceCode(QString::fromUtf8(settleWatcherScript));
    m_page->scripts().insert(watcher);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &QVXWebPageProxy::loadingChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
                if (m_loading)
                    finish(QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorRendererEnded,
                                    QStringLiteral("The engine's page process ended (%1).").arg(exitCode)));
            });

    QWebEngineHttpRequest engineRequest(pinned.url, pinned.method == "POST" ? QWebEngineHttpRequest::Post
                                                                           : QWebEngineHttpRequest::Get);
    for (const auto &[name, value] : pinned.headerFields) {
        // The engine writes these itself.
        if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            engineRequest.setHeader(name, value);
    }
    if (pinned.method == "POST")
        engineRequest.setPostData(pinned.body);
    m_page->load(engineRequest);
    // A page nobody sees counts as a background tab, whose timers the engine
    // holds back; the box's scripts should run as in a window. (Only a page
    // that has begun loading takes this.)
    m_page->setVisible(true);
}

// The old page may be inside one of its own calls: it goes from the event loop.
void QVXWebPageProxy::retirePage()
{
    if (!m_page)
        return;
    // Must come before Stop. Both callers arrive with m_loading set, so a stop reported by the old
    // page would end the new load, or replace the timeout error with a "stopped" one.
    disconnect(m_page, nullptr, this, nullptr);
    m_page->triggerAction(QWebEnginePage::Stop);
    m_retiredPages.append(m_page);
    m_page = nullptr;
    QTimer::singleShot(0, this, &QVXWebPageProxy::deleteRetiredPages);
}

void QVXWebPageProxy::deleteRetiredPages()
{
    // Runs from the timer and from the destructor. Clearing the list makes a second run harmless.
    qDeleteAll(m_retiredPages);
    m_retiredPages.clear();
}

void QVXWebPageProxy::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // A page can navigate again after its load has ended; those signals must not reach the
    // delegate.
    if (!m_loading)
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // A page that sends itself elsewhere (a script, a refresh) is waited for anew.
        m_phase = Phase::Loading;
        // The serial stays the same, so it is the phase that makes settleAnswered and captured
        // drop answers still on their way from the previous document.
        m_settleTimer->stop();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_phase = Phase::Settling;
        // No real count is negative, so the first answer of a working watcher differs and restarts
        // the quiet time.
        m_changesSeen = -1;
        // Two clocks run: m_settlingFor measures the whole wait and is not restarted by changes,
        // while m_quietFor starts over whenever the count moves.
        m_settlingFor.start();
        m_quietFor.start();
        m_settleTimer->start(pollInterval);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        finish(errorForFailedLoad(info));
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        finish(QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorStopped,
                        QStringLiteral("The engine stopped loading the page."), {{QVXURLErrorFailingURLKey, info.url()}}));
        break;
    }
}

// The answer reaches `answered` only while the load that asked is the current one.
void QVXWebPageProxy::runForThisLoad(const QString &script, quint32 world, void (QVXWebPageProxy::*answered)(const QVariant &))
{
    // The serial only tells loads apart, not the steps within one, so the handlers check the phase
    // themselves. The weak pointer lets the proxy go while an answer is outstanding.
    const std::weak_ptr<QVXWebPageProxy> weakSelf = weak_from_this();
    const quint64 serial = m_serial;
    m_page->runJavaScript(script, world, [weakSelf, serial, answered](const QVariant &answer) {
        const std::shared_ptr<QVXWebPageProxy> self = weakSelf.lock();
        if (self && self->m_serial == serial)
            ((*self).*answered)(answer);
    });
}

void QVXWebPageProxy::pollSettled()
{
    if (m_phase != Phase::Settling || !m_page)
        return;
    runForThisLoad(QString::fromUtf8(settleProbeScript), QWebEngineScript::ApplicationWorld,
                   &QVXWebPageProxy::settleAnswered);
}

// Decides after each probe whether to read the page or poll again. With a settleQuiet of 300 ms, a
// first probe at 50 ms reporting 12 changes restarts the quiet time; if the count stays 12 and the
// document is complete, the page is read at the first probe from about 350 ms on.
void QVXWebPageProxy::settleAnswered(const QVariant &answer)
{
    if (m_phase != Phase::Settling)
        return;
    // An answer that is not JSON gives an empty object: count -1 and not complete. Polling then
    // goes on until settleLimit.
    const QJsonObject state = QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    const qint64 changes = state.value(QLatin1String("changes")).toInteger(-1);
    const bool complete = state.value(QLatin1String("ready")).toString() == QLatin1String("complete");
    if (changes != m_changesSeen) {
        m_changesSeen = changes;
        m_quietFor.start();
    }
    if (complete && m_quietFor.elapsed() >= m_limits.settleQuiet.count()) {
        capture();
        return;
    }
    // Reaching this limit is no failure. It also covers a document that never becomes complete.
    if (m_settlingFor.elapsed() >= m_limits.settleLimit.count()) {
        Log::info(tag, QStringLiteral("the page kept changing for %1 ms; it is read as it stands")
                           .arg(m_limits.settleLimit.count()));
        capture();
        return;
    }
    m_settleTimer->start(pollInterval);
}

void QVXWebPageProxy::capture()
{
    // Set before the script runs, because captured ignores an answer that finds another phase.
    m_phase = Phase::Reading;
    runForThisLoad(QVXWebPageSnapshot::captureScript(), QWebEngineScript::MainWorld, &QVXWebPageProxy::captured);
}

void QVXWebPageProxy::captured(const QVariant &answer)
{
    if (m_phase != Phase::Reading)
        return;
    Result<QVXWebPageSnapshot> snapshot = QVXWebPageSnapshot::fromJson(answer.toString().toUtf8());
    if (!snapshot.ok()) {
        finish(QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorPageUnreadable,
                        snapshot.error().localizedDescription(), {{QVXURLErrorFailingURLKey, m_url}}));
        return;
    }
    // Stored before finish, so the delegate already finds the new snapshot when it is called.
    m_snapshot = std::move(*snapshot);
    finish(std::nullopt);
}

void QVXWebPageProxy::timedOut()
{
    if (!m_loading)
        return;
    // The page has to go before finish: the delegate may start the next load from there, and
    // retiring afterwards would throw away the new page. It also leaves m_page null, so script
    // calls after a timeout report that no page is loaded.
    retirePage();
    finish(URLLoadingErrors::make(QVXURLErrorTimedOut, m_url,
                                  QStringLiteral("(the page had not finished loading after %1 s)")
                                      .arg(double(m_limits.load.count()) / 1000.0)));
}

// Idle before the delegate hears of it, so that it may start the next load
// right away. The loader lets go of itself from the event loop, never inside
// one of the engine's calls.
void QVXWebPageProxy::finish(std::optional<QVXError> error)
{
    m_phase = Phase::Idle;
    m_loading = false;
    m_settleTimer->stop();
    if (m_loadTimer)
        m_loadTimer->stop();
    // A failed load leaves an empty snapshot, not a partly filled or older one.
    if (error)
        m_snapshot = {};
    // Moved out before the delegate is called, since a load started there sets m_selfDuringLoad
    // anew. The local pointer keeps the proxy alive if the delegate drops its own.
    std::shared_ptr<QVXWebPageProxy> self = std::move(m_selfDuringLoad);
    if (const std::shared_ptr<QVXWebPageProxyDelegate> delegate = m_delegate.lock()) {
        if (error)
            delegate->webPageProxyDidFailWithError(*this, *error);
        else
            delegate->webPageProxyDidLoad(*this);
    }
    // The empty function matters only for its capture: the queued copy of self holds the proxy
    // until the event loop gets to it.
    if (self)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {}, Qt::QueuedConnection);
}

// Blocks in a nested event loop until the page answers or m_limits.script has passed. Other events
// are handled meanwhile, so m_page may have changed by the time this returns and is not touched
// again here. No value means that there was no page or no answer in time; an empty text is an
// answer.
std::optional<QString> QVXWebPageProxy::runScriptAndWait(const QString &script, quint32 world)
{
    if (!m_page)
        return std::nullopt;
    struct Wait
    {
        QEventLoop loop;
        std::optional<QString> answer;
        bool done = false;
    };
    // Shared with the callback, which may be called after the wait has given up and this function
    // has returned.
    const auto wait = std::make_shared<Wait>();
    m_page->runJavaScript(script, world, [wait](const QVariant &answer) {
        if (wait->done)
            return;
        wait->done = true;
        wait->answer = answer.toString();
        wait->loop.quit();
    });
    // If the callback has already run, its quit came before exec and would have no effect, so the
    // loop must not be entered.
    if (!wait->done) {
        QTimer::singleShot(m_limits.script, &wait->loop, &QEventLoop::quit);
        wait->loop.exec();
    }
    // After a time-out this makes a late answer return at once instead of quitting a loop that no
    // longer runs.
    wait->done = true;
    return wait->answer;
}

// Reads the loaded page again, for instance after a script has changed it. On failure the previous
// snapshot stays, unlike in finish, which clears it.
VoidResult QVXWebPageProxy::refreshSnapshot()
{
    if (m_loading || !m_page)
        return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorNoPage, QStringLiteral("No page is loaded."));
    const std::optional<QString> answer = runScriptAndWait(QVXWebPageSnapshot::captureScript(), QWebEngineScript::MainWorld);
    if (!answer)
        return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorScriptFailed,
                        QStringLiteral("The page did not answer."));
    Result<QVXWebPageSnapshot> snapshot = QVXWebPageSnapshot::fromJson(answer->toUtf8());
    if (!snapshot.ok())
        return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorPageUnreadable,
                        snapshot.error().localizedDescription());
    m_snapshot = std::move(*snapshot);
    return {};
}

// Success can carry an invalid QVariant: that is a script whose result was undefined or a
// function. A script that raises and a page that does not answer share one error code and differ
// only in the description.
Result<QVariant> QVXWebPageProxy::evaluteScript(const QString &script)
{
    if (m_loading || !m_page)
        return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorNoPage, QStringLiteral("No page is loaded."));
    const std::optional<QJsonObject> answer = scriptAnswer(runScriptAndWait(evaluationScript(script), QWebEngineScript::MainWorld));
    if (!answer)
        return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorScriptFailed,
                        QStringLiteral("The page did not answer the script."));
    if (answer->value(QLatin1String("ok")) != QJsonValue(true))
        return QVXError(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorScriptFailed,
                        QStringLiteral("The script raised: %1")
                            .arg(Log::excerpt(answer->value(QLatin1String("error")).toString(), 200)));
    return answer->value(QLatin1String("value")).toVariant();
}

// No value covers a missing page, a page that does not answer, a getter that raises and a path
// ending in null or undefined; callers cannot tell these apart. An empty text is a real result.
std::optional<QString> QVXWebPageProxy::textForKeyPath(const QString &keyPath)
{
    if (m_loading || !m_page)
        return std::nullopt;
    const std::optional<QJsonObject> answer = scriptAnswer(runScriptAndWait(keyPathScript(keyPath), QWebEngineScript::MainWorld));
    if (!answer || answer->value(QLatin1String("ok")) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue value = answer->value(QLatin1String("value"));
    // The script converts what it finds to text, so anything but a string here means that value
    // was absent.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QList<QUrl> QVXWebPageProxy::blockedRequests() const
{
    // The interceptor does not exist before the first page is started.
    return m_interceptor ? m_interceptor->blockedRequests() : QList<QUrl>();
}
