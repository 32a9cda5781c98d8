#pragma once

#include "Library/TalvorenTools/URLLoading/URLRequest.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageProxyDelegate.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageSnapshot.h"
#include "Platform/Result.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

class ClockTimer;
class QTimer;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class WebOriginInterceptor;

inline const QString QVXWebPageProxyErrorDomain = QStringLiteral("QVXWebPageProxyErrorDomain");

enum QVXWebPageProxyErrorCode {
    QVXWebPageProxyErrorPageUnreadable = 1, // the loaded page could not be read
    QVXWebPageProxyErrorRendererEnded = 2,  // the engine's page process ended
    QVXWebPageProxyErrorBlocked = 3,        // the page went somewhere other than its own host
    QVXWebPageProxyErrorNoPage = 4,         // nothing is loaded to be asked
    QVXWebPageProxyErrorScriptFailed = 5,   // a script on the page raised or did not answer
    QVXWebPageProxyErrorStopped = 6,        // the engine stopped the load
};

// Loads one web page at a time into an engine page that is never shown, lets
// the page's scripts run, waits until the page has settled (document complete
// and no change for a short while, bounded) and takes a snapshot of it, then
// tells its delegate. The delegate reads the page through the snapshot, in and
// after the callback, until the next load.
//
// The page comes from a peer nobody vouches for: it may reach only the host and
// port it was loaded from (see WebOriginInterceptor and WebEngineSetup), opens
// no windows, keeps nothing on disk and runs no plug-ins.
//
// Main thread only. A loader keeps itself alive while a load runs, so dropping
// it does not end the load; an owner that is done with it clears the delegate.
class QVXWebPageProxy : public QObject, public std::enable_shared_from_this<QVXWebPageProxy>
{
    Q_OBJECT

public:
    struct Limits
    {
        // A load that has not ended by then fails with a time-out (QVXURLErrorTimedOut).
        std::chrono::milliseconds load{30000};
        // The page counts as settled after this long without a change...
        std::chrono::milliseconds settleQuiet{200};
        // ...or, changing still, this long after it loaded.
        std::chrono::milliseconds settleLimit{3000};
        // How long evaluteScript and textForKeyPath wait for the page's answer.
        std::chrono::milliseconds script{5000};
    };

    static std::shared_ptr<QVXWebPageProxy> create(std::weak_ptr<QVXWebPageProxyDelegate> delegate = {});
    ~QVXWebPageProxy() override;

    std::weak_ptr<QVXWebPageProxyDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<QVXWebPageProxyDelegate> delegate) { m_delegate = std::move(delegate); }
    // From the start of a load until its one callback.
    bool isLoading() const { return m_loading; }
    // A tag the owner sets to tell its loads apart.
    QString context() const { return m_context; }
    void setContext(const QString &context) { m_context = context; }
    Limits limits() const { return m_limits; }
    void setLimits(const Limits &limits) { m_limits = limits; }

    // Starts a load and answers true; exactly one delegate callback follows, from
    // the event loop. Answers false, and nothing follows, for no request, a load
    // already running, a method other than GET and POST, a URL that is not plain
    // HTTP, or a program that cannot run the engine. The host is connected to by
    // the address NetworkTargets resolves; a host it cannot resolve or refuses
    // fails through the delegate.
    bool loadPageWithRequest(const std::optional<URLRequest> &request);
    bool loadPageWithURL(const QUrl &url);
    bool loadPageWithString(const QString &urlText);

    // The request with its host replaced by the address NetworkTargets resolves
    // for it (it may block on a name lookup: any thread may call it beforehand).
    static Result<URLRequest> pinnedRequest(const URLRequest &request);

    // --- The loaded page, as it stood when it settled (empty after a failure).
    const QVXWebPageSnapshot &snapshot() const { return m_snapshot; }
    const QVXWebPageElement *elementWithId(const QString &id) const { return m_snapshot.elementWithId(id); }
    std::optional<QString> textForElementId(const QString &id) const { return m_snapshot.textForElementId(id); }
    QString pageSource() const { return m_snapshot.pageSource(); }
    // Takes the snapshot again, now. Waits in a local event loop.
    VoidResult refreshSnapshot();

    // --- The live page's window, in the main world; each waits in a local event
    // loop for the page's answer, at most Limits::script.
    // The value of the script's last statement, as JSON gives it.
    Result<QVariant> evaluteScript(const QString &script);
    // The value at that key path of the page's window as text; nothing when the
    // path is missing, its value is null, or the lookup raises.
    std::optional<QString> textForKeyPath(const QString &keyPath);

    // The engine page of the last load; nothing before the first.
    QWebEnginePage *webView() const { return m_page; }
    // Requests of the pages of this loader that were blocked, oldest first.
    QList<QUrl> blockedRequests() const;

private:
    enum class Phase { Idle, Loading, Settling, Reading };

    explicit QVXWebPageProxy(std::weak_ptr<QVXWebPageProxyDelegate> delegate);

    void startPage(const URLRequest &pinned);
    void retirePage();
    void deleteRetiredPages();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void runForThisLoad(const QString &script, quint32 world, void (QVXWebPageProxy::*answered)(const QVariant &));
    void pollSettled();
    void settleAnswered(const QVariant &answer);
    void capture();
    void captured(const QVariant &answer);
    void timedOut();
    void finish(std::optional<QVXError> error);
    std::optional<QString> runScriptAndWait(const QString &script, quint32 world);

    std::weak_ptr<QVXWebPageProxyDelegate> m_delegate;
    QString m_context;
    Limits m_limits;
    bool m_loading = false;
    Phase m_phase = Phase::Idle;
    quint64 m_serial = 0; // tells the engine's answers of one load from those of an older one
    QUrl m_url;
    QVXWebPageSnapshot m_snapshot;
    std::shared_ptr<QVXWebPageProxy> m_selfDuringLoad;

    std::unique_ptr<WebOriginInterceptor> m_interceptor;
    std::unique_ptr<QWebEngineProfile> m_profile;
    QWebEnginePage *m_page = nullptr;
    QList<QWebEnginePage *> m_retiredPages;
    std::unique_ptr<ClockTimer> m_loadTimer;
    QTimer *m_settleTimer = nullptr;
    QElapsedTimer m_settlingFor;
    QElapsedTimer m_quietFor;
    qint64 m_changesSeen = -1;
};
