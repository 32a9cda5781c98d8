/*
 * Loads pages through QVXWebPageProxy from simulated boxes and compares two sides: what the proxy
 * and its delegate report, and what the boxes received. The fixture adds one box and points
 * NetworkTargets at it, so the address that url() builds leads there. A test then creates a proxy
 * with a delegate, starts a load and runs the event loop until the end has been noted; only after
 * that are the snapshot, the errors and the blocked requests worth reading. Clock and
 * NetworkTargets are shared by the whole process, which is why the fixture puts them back after a
 * test.
 */
#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageProxy.h"
#include "Platform/NetworkTargets.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/web/WebInterfaceService.h"
#include "tests/Library/TalvorenTools/WebPageProxy/EventLoopWait.h"
#include "tests/support/ManualClock.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Keeps successes and failures apart but also adds them up, so a test can wait for whichever end
// comes and still notice a second one.
class RecordingDelegate final : public QVXWebPageProxyDelegate
{
public:
    void webPageProxyDidLoad(QVXWebPageProxy &proxy) override
    {
        ++loads;
        // The field starts as true, so a later check for false passes only if the callback ran and
        // the proxy had already left its loading state by then.
        loadingDuringCallback = proxy.isLoading();
        // The hook runs after the counter was raised: during the first callback it sees loads ==
        // 1. An unset hook is skipped.
        if (onLoad)
            onLoad(proxy);
    }
    void webPageProxyDidFailWithError(QVXWebPageProxy &, const QVXError &error) override { errors.append(error); }

    // One load and one error make 2, so a test that expects exactly 1 also catches a success
    // followed by a failure.
    int ends() const { return loads + int(errors.size()); }

    int loads = 0;
    QList<QVXError> errors;
    bool loadingDuringCallback = true;
    std::function<void(QVXWebPageProxy &)> onLoad;
};

// Hears only of pages that loaded.
class LoadOnlyDelegate final : public QVXWebPageProxyDelegate
{
public:
    void webPageProxyDidLoad(QVXWebPageProxy &) override { ++loads; }
    int loads = 0;
};

class QVXWebPageProxyTest : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs with m_box
    // still null.
    void SetUp() override
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(QStringLiteral("pageloader"));
        ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        m_box = *added;
        m_network.applyToNetworkTargets();
    }

    void TearDown() override
    {
        // A test that installs a ManualClock does not remove it itself. Left in place, it would
        // stop time for the tests that follow in this process.
        Clock::install(nullptr);
        NetworkTargets::reset();
        // Set after reset(), so that the reset cannot undo it.
        NetworkTargets::setLoopbackOnly(true);
    }

    // By the box's standard host name, which only NetworkTargets' host table
    // knows: a page that arrives was fetched where NetworkTargets resolved.
    QUrl url(const QString &path, FakeBox *box = nullptr) const
    {
        // With a box given, its numeric address is used and the host table is not needed. The port
        // is that of m_box in both cases.
        const QString host = box ? box->address().toString() : NetworkTargets::standardBoxHostName();
        // The path follows the port directly and so has to begin with a slash. It is filled in
        // last, so a percent sequence inside it is not taken for a placeholder.
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_box->port(NetworkTargets::Port::Http)).arg(path));
    }

    // Replaces only the load limit and leaves the other limits at their defaults. Tests that need
    // the default load limit create their proxy directly.
    std::shared_ptr<QVXWebPageProxy> loaderFor(const std::shared_ptr<QVXWebPageProxyDelegate> &delegate)
    {
        std::shared_ptr<QVXWebPageProxy> proxy = QVXWebPageProxy::create(delegate);
        QVXWebPageProxy::Limits limits;
        limits.load = 20s;
        proxy->setLimits(limits);
        return proxy;
    }

    // A failure counts as an end too, so a broken load stops the wait at once instead of using up
    // the timeout. Callers therefore still check which kind of end it was.
    static bool waitForEnd(const RecordingDelegate &delegate, int ends = 1)
    {
        return waitInEventLoop([&] { return delegate.ends() >= ends; });
    }

    // Asks the box anew at each call, which lets a wait condition poll it while requests are still
    // coming in.
    QStringList receivedPaths(FakeBox *box) const
    {
        QStringList paths;
        for (const HttpRequest &request : box->service<WebInterfaceService>()->receivedRequests())
            paths.append(request.path);
        return paths;
    }

    FakeBoxNetwork m_network;
    FakeBox *m_box = nullptr;
};

TEST_F(QVXWebPageProxyTest, PageScriptsRunAndTheSettledPageIsRead)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto proxy = loaderFor(delegate);
    // Starts from the limits already set, so the 20 s from loaderFor stay in force and only the
    // quiet time changes.
    QVXWebPageProxy::Limits limits = proxy->limits();
    limits.settleQuiet = 600ms; // well past the page's own 150 ms pause
    proxy->setLimits(limits);
    proxy->setContext(QStringLiteral("ScriptedPage"));

    ASSERT_TRUE(proxy->loadPageWithURL(url(QStringLiteral("/html/scripted.html"))));
    // The load goes on in the event loop, which has not run since the call, so the proxy must
    // still be busy here.
    EXPECT_TRUE(proxy->isLoading());
    ASSERT_TRUE(waitForEnd(*delegate));
    // If the assertion fails, its message shows the first error; value(0) gives a default error
    // when the list is empty, where first() would not be allowed.
    ASSERT_EQ(delegate->loads, 1) << qPrintable(delegate->errors.value(0).toString());
    EXPECT_FALSE(delegate->loadingDuringCallback);
    EXPECT_FALSE(proxy->isLoading());
    EXPECT_EQ(proxy->context(), QStringLiteral("ScriptedPage"));
    EXPECT_NE(proxy->webView(), nullptr);

    // Built by the page's scripts: at once, after a pause, and from a request of its own.
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiPostPstn")), QStringLiteral("1"));
    // This field appears only after the page's pause. A snapshot taken as soon as the document had
    // loaded would lack it.
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiPostLate")), QStringLiteral("after a pause"));
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiPostFetched")), QStringLiteral("über XHR"));
    // Present but empty, and a field a script filled without a value attribute.
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiPostEmpty")), QString());
    // The script set the element's value but wrote no attribute, so the two readings differ: value
    // holds "from script" while the attribute lookup finds nothing.
    const QVXWebPageElement *live = proxy->elementWithId(QStringLiteral("uiPostLive"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->value, QStringLiteral("from script"));
    EXPECT_EQ(live->attribute(QStringLiteral("value")), std::nullopt);
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiSelect")), QStringLiteral("b"));

    ASSERT_NE(proxy->elementWithId(QStringLiteral("uiViewAnalog")), nullptr);
    // The checked state has three values: true, false, and nullopt for an element such as the
    // hidden field, which cannot be checked at all.
    EXPECT_EQ(proxy->elementWithId(QStringLiteral("uiViewAnalog"))->checked, true);
    EXPECT_EQ(proxy->elementWithId(QStringLiteral("uiViewIsdn"))->checked, false);
    EXPECT_EQ(proxy->elementWithId(QStringLiteral("uiPostPstn"))->checked, std::nullopt);

    // The first element of an id, its attributes and inner text (also when hidden).
    EXPECT_EQ(proxy->textForElementId(QStringLiteral("uiStatic")), QStringLiteral("Grüße aus der Box"));
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiStatic")), QStringLiteral("plain"));
    EXPECT_EQ(proxy->textForElementId(QStringLiteral("uiHidden")), QStringLiteral("hidden text"));
    EXPECT_EQ(proxy->elementWithId(QStringLiteral("nowhere")), nullptr);
    EXPECT_EQ(proxy->textForElementId(QStringLiteral("nowhere")), std::nullopt);

    const QVXWebPageElement *row = proxy->elementWithId(QStringLiteral("uiViewRow0"));
    ASSERT_NE(row, nullptr);
    // Fatal, because at() below must not be called with an index past the end.
    ASSERT_EQ(row->cells.size(), 3);
    EXPECT_EQ(row->cells.at(0).className, QStringLiteral("c1"));
    EXPECT_EQ(row->cells.at(0).firstChildId, QStringLiteral("uiEntry17"));
    // In order: class name, text, row span and the id of the first child. This cell spans 2 rows
    // and has no child with an id.
    EXPECT_EQ(row->cells.at(1), (QVXWebPageCell{QStringLiteral("c2"), QStringLiteral("0301234567"), 2, QString()}));
    const QVXWebPageElement *table = proxy->elementWithId(QStringLiteral("uiTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows.size(), 2);
    EXPECT_EQ(table->rows.at(0).at(1).text, QStringLiteral("Rufnummer"));

    EXPECT_TRUE(proxy->pageSource().startsWith(QLatin1String("<html>")));
    // A script created this element, so the source is written out from the page as it stands after
    // settling and is not the text the box sent.
    EXPECT_TRUE(proxy->pageSource().contains(QLatin1String("id=\"uiPostFetched\"")));

    // The page's window, live.
    EXPECT_EQ(proxy->textForKeyPath(QStringLiteral("boxConfig.language")), QStringLiteral("de"));
    EXPECT_EQ(proxy->textForKeyPath(QStringLiteral("boxConfig.firmware.minor")), QStringLiteral("86"));
    // A missing member, a missing root and a getter that throws all give nullopt, so callers of
    // textForKeyPath need no separate error path.
    EXPECT_EQ(proxy->textForKeyPath(QStringLiteral("boxConfig.nothing")), std::nullopt);
    EXPECT_EQ(proxy->textForKeyPath(QStringLiteral("no.such.path")), std::nullopt);
    EXPECT_EQ(proxy->textForKeyPath(QStringLiteral("throwing.value")), std::nullopt);
    // The result is the value of the last expression: a is 1, so a + 2 gives 3.
    const Result<QVariant> sum = proxy->evaluteScript(QStringLiteral("var a = 1; a + 2"));
    ASSERT_TRUE(sum.ok()) << qPrintable(sum.error().toString());
    EXPECT_EQ(sum->toInt(), 3);
    const Result<QVariant> title = proxy->evaluteScript(QStringLiteral("document.title"));
    ASSERT_TRUE(title.ok());
    EXPECT_EQ(title->toString(), QStringLiteral("Scripted page"));
    const Result<QVariant> raised = proxy->evaluteScript(QStringLiteral("throw new Error('broken')"));
    ASSERT_FALSE(raised.ok());
    EXPECT_TRUE(raised.error().is(QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorScriptFailed));
    EXPECT_TRUE(raised.error().localizedDescription().contains(QLatin1String("broken")));

    // On demand: the page changed after it settled.
    ASSERT_TRUE(proxy->evaluteScript(QStringLiteral("builder.hidden('uiPostAfterwards', 'x'); 0")).ok());
    // The snapshot is a copy from the moment the page settled. The element exists in the live page
    // by now but is not found until refreshSnapshot() reads the page again.
    EXPECT_EQ(proxy->elementWithId(QStringLiteral("uiPostAfterwards")), nullptr);
    ASSERT_TRUE(proxy->refreshSnapshot().ok());
    EXPECT_EQ(proxy->snapshot().valueForElementId(QStringLiteral("uiPostAfterwards")), QStringLiteral("x"));
    EXPECT_TRUE(proxy->blockedRequests().isEmpty());
}

// For these loads the false return value is the only signal. A caller that waited for the delegate
// would wait forever.
TEST_F(QVXWebPageProxyTest, RefusedLoadsTellTheDelegateNothing)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto proxy = loaderFor(delegate);

    EXPECT_FALSE(proxy->loadPageWithRequest(std::nullopt));
    EXPECT_FALSE(proxy->loadPageWithString(QString()));
    EXPECT_FALSE(proxy->loadPageWithURL(QUrl(QStringLiteral("file:///etc/hostname"))));
    EXPECT_FALSE(proxy->loadPageWithURL(QUrl(QStringLiteral("https://127.0.0.1/"))));
    URLRequest put(url(QStringLiteral("/html/scripted.html")));
    put.method = "PUT";
    EXPECT_FALSE(proxy->loadPageWithRequest(put));
    // A refusal must not leave the proxy marked as busy, or the valid load below would be refused
    // as well.
    EXPECT_FALSE(proxy->isLoading());

    // A second load while one runs.
    ASSERT_TRUE(proxy->loadPageWithString(url(QStringLiteral("/html/frames.html")).toString()));
    EXPECT_FALSE(proxy->loadPageWithURL(url(QStringLiteral("/html/scripted.html"))));
    ASSERT_TRUE(waitForEnd(*delegate));
    // Gives a wrongly started second load time to show up as another callback or as a request at
    // the box.
    runEventLoopFor(100ms);
    EXPECT_EQ(delegate->ends(), 1);
    EXPECT_EQ(delegate->loads, 1);
    EXPECT_FALSE(receivedPaths(m_box).contains(QStringLiteral("/html/scripted.html")));
}

TEST_F(QVXWebPageProxyTest, ADelegateMayStartTheNextLoadInItsCallback)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto proxy = loaderFor(delegate);
    // Captures by reference: a copy of the shared pointer would make the delegate own itself
    // through its own hook and never be freed.
    delegate->onLoad = [&](QVXWebPageProxy &loader) {
        // Without this condition the second callback would start a third load, and so on.
        if (delegate->loads == 1) {
            EXPECT_TRUE(loader.loadPageWithURL(url(QStringLiteral("/html/scripted.html"))));
        }
    };
    ASSERT_TRUE(proxy->loadPageWithURL(url(QStringLiteral("/html/frames.html"))));
    ASSERT_TRUE(waitForEnd(*delegate, 2));
    EXPECT_EQ(delegate->loads, 2);
    // The second page replaces the first one's snapshot completely: its own field is there and
    // uiMain of the frames page is gone.
    EXPECT_NE(proxy->elementWithId(QStringLiteral("uiPostPstn")), nullptr);
    EXPECT_EQ(proxy->elementWithId(QStringLiteral("uiMain")), nullptr);
}

TEST_F(QVXWebPageProxyTest, FailingSubFramesAreIgnored)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto proxy = loaderFor(delegate);
    ASSERT_TRUE(proxy->loadPageWithURL(url(QStringLiteral("/html/frames.html"))));
    ASSERT_TRUE(waitForEnd(*delegate));
    ASSERT_EQ(delegate->loads, 1) << qPrintable(delegate->errors.value(0).toString());
    EXPECT_EQ(proxy->textForElementId(QStringLiteral("uiMain")), QStringLiteral("main frame"));
    // Shows that the frame was really asked for, so its failure did occur and was ignored rather
    // than never tried.
    EXPECT_TRUE(receivedPaths(m_box).contains(QStringLiteral("/html/missing-frame.html")));
    const QList<QUrl> blocked = proxy->blockedRequests();
    // The frame of a local file the engine refuses by itself, before asking.
    EXPECT_TRUE(blocked.contains(QUrl(QStringLiteral("http://127.0.0.1:9/frame.html"))));
}

TEST_F(QVXWebPageProxyTest, MainFrameFailuresAreReported)
{
    // The system picks a free port for the listening server. Once it is closed nothing listens
    // there, and a connection is refused at once instead of timing out.
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(m_box->address()));
    const quint16 closedPort = unused.serverPort();
    unused.close();

    // A status of 0 marks a case that has no HTTP status to compare.
    struct Case
    {
        QUrl url;
        QString domain;
        int code;
        int status;
    };
    const QList<Case> cases = {
        {url(QStringLiteral("/html/missing.html")), QVXURLErrorDomain, QVXURLErrorBadServerResponse, 404},
        {url(QStringLiteral("/html/failing.html")), QVXURLErrorDomain, QVXURLErrorBadServerResponse, 500},
        {QUrl(QStringLiteral("http://%1:%2/").arg(m_box->address().toString()).arg(closedPort)), QVXURLErrorDomain,
         QVXURLErrorCannotConnectToHost, 0},
        {url(QStringLiteral("/html/redirect-away.html")), QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorBlocked, 0},
        {url(QStringLiteral("/html/leaves.html")), QVXWebPageProxyErrorDomain, QVXWebPageProxyErrorBlocked, 0},
        // A name no host table has: refused before anything is sent.
        {QUrl(QStringLiteral("http://nosuchbox.invalid/")), QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // A new delegate and proxy for each case, so the counts start at 0 and no earlier snapshot
        // can be mistaken for a result.
        const auto delegate = std::make_shared<RecordingDelegate>();
        const auto proxy = loaderFor(delegate);
        // Unlike the refused loads above, these are all accepted first, and the failure comes
        // later through the delegate. That holds even for the host name that cannot be resolved.
        ASSERT_TRUE(proxy->loadPageWithURL(c.url));
        ASSERT_TRUE(waitForEnd(*delegate));
        ASSERT_EQ(delegate->errors.size(), 1);
        EXPECT_EQ(delegate->loads, 0);
        const QVXError &error = delegate->errors.first();
        EXPECT_TRUE(error.is(c.domain, c.code)) << qPrintable(error.toString());
        if (c.status != 0) {
            EXPECT_EQ(error.userInfoValue(QVXURLErrorStatusCodeKey).toInt(), c.status);
        }
        EXPECT_FALSE(proxy->isLoading());
        // After a failed main frame no elements may remain, not even those of an error page the
        // server sent along.
        EXPECT_EQ(proxy->snapshot().elementCount(), 0);
    }
}

TEST_F(QVXWebPageProxyTest, PagesReachNoOtherHostOrPort)
{
    const Result<FakeBox *> other = m_network.addFixtureBox(QStringLiteral("pageloader"));
    ASSERT_TRUE(other.ok());
    // Written as host:port, the same form in which the blocked requests are listed below, so the
    // strings can be compared directly.
    const QString otherWeb = QStringLiteral("%1:%2").arg((*other)->address().toString()).arg(m_box->port(NetworkTargets::Port::Http));
    const QString ownCallMonitor =
        QStringLiteral("%1:%2").arg(m_box->address().toString()).arg(m_box->port(NetworkTargets::Port::CallMonitor));
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto proxy = loaderFor(delegate);

    QUrl page = url(QStringLiteral("/html/elsewhere.html"), m_box);
    // The two targets reach the page's script in the fragment, separated by a comma. Browsers do
    // not send a fragment to the server.
    page.setFragment(otherWeb + u',' + ownCallMonitor);
    ASSERT_TRUE(proxy->loadPageWithURL(page));
    ASSERT_TRUE(waitForEnd(*delegate));
    ASSERT_EQ(delegate->loads, 1) << qPrintable(delegate->errors.value(0).toString());
    // Proves that the script tried both targets. Without this the zero counts below would also
    // hold for a page whose script never ran.
    EXPECT_EQ(proxy->textForElementId(QStringLiteral("uiDone")), QStringLiteral("tried 2"));
    runEventLoopFor(300ms);

    EXPECT_EQ(receivedPaths(*other), QStringList());
    EXPECT_EQ(m_box->service<CallMonitorService>()->acceptedCount(), 0);
    QStringList blockedHosts;
    for (const QUrl &blocked : proxy->blockedRequests())
        blockedHosts.append(QStringLiteral("%1:%2").arg(blocked.host()).arg(blocked.port()));
    EXPECT_TRUE(blockedHosts.contains(otherWeb)) << qPrintable(blockedHosts.join(u' '));
    EXPECT_TRUE(blockedHosts.contains(ownCallMonitor)) << qPrintable(blockedHosts.join(u' '));
}

TEST_F(QVXWebPageProxyTest, ALoadThatDoesNotEndInThirtySecondsTimesOut)
{
    const auto clock = std::make_shared<ManualClock>();
    // Installed before the proxy exists, so that the load's time limit is measured on this clock
    // from the start.
    Clock::install(clock);
    const auto delegate = std::make_shared<RecordingDelegate>();
    // Created directly, because the 20 s limit of loaderFor would end the load before the 29 s
    // checked below.
    const auto proxy = QVXWebPageProxy::create(delegate);
    ASSERT_TRUE(proxy->loadPageWithURL(url(QStringLiteral("/html/slow.html"))));
    // The box holds its answer back for 2 s of real time.
    ASSERT_TRUE(waitInEventLoop([&] { return receivedPaths(m_box).contains(QStringLiteral("/html/slow.html")); }));

    clock->advance(29s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(proxy->isLoading());
    EXPECT_EQ(delegate->ends(), 0);
    clock->advance(1s);
    // No event loop runs between the last advance and this check: 29 s + 1 s reach the limit, and
    // the timeout is reported from within advance() itself.
    ASSERT_EQ(delegate->errors.size(), 1);
    EXPECT_TRUE(delegate->errors.first().is(QVXURLErrorDomain, QVXURLErrorTimedOut)) << qPrintable(delegate->errors.first().toString());
    EXPECT_FALSE(proxy->isLoading());

    // The late answer changes nothing.
    runEventLoopFor(2500ms);
    // The 2.5 s of waiting outlast the 2 s the box holds back, so its answer has had time to
    // arrive and must not count as a second end.
    EXPECT_EQ(delegate->ends(), 1);
}

TEST_F(QVXWebPageProxyTest, RequestsArePostedWithTheirBodyAndFields)
{
    const auto delegate = std::make_shared<RecordingDelegate>();
    const auto proxy = loaderFor(delegate);
    URLRequest request(url(QStringLiteral("/html/posted.html")));
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    // Contains an escaped colon, so the comparison of the bodies below would notice if the proxy
    // decoded or encoded the bytes again.
    request.body = "var%3Apagename=msn&sid=0123456789abcdef";
    ASSERT_TRUE(proxy->loadPageWithRequest(request));
    ASSERT_TRUE(waitForEnd(*delegate));
    ASSERT_EQ(delegate->loads, 1) << qPrintable(delegate->errors.value(0).toString());
    EXPECT_EQ(proxy->textForElementId(QStringLiteral("uiPosted")), QStringLiteral("posted"));

    // Kept in a variable because posted is an iterator into this list and must not outlive it.
    const QList<HttpRequest> received = m_box->service<WebInterfaceService>()->receivedRequests();
    const auto posted = std::find_if(received.cbegin(), received.cend(),
                                     [](const HttpRequest &r) { return r.path == QLatin1String("/html/posted.html"); });
    ASSERT_NE(posted, received.cend());
    EXPECT_EQ(posted->method, "POST");
    EXPECT_EQ(posted->body, request.body);
    EXPECT_EQ(posted->header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(QVXWebPageProxyTest, ALoaderLivesUntilItsLoadEndsAndNeedsNoFailureCallback)
{
    const auto delegate = std::make_shared<LoadOnlyDelegate>();
    std::weak_ptr<QVXWebPageProxy> watched;
    {
        const auto proxy = QVXWebPageProxy::create(delegate);
        watched = proxy;
        ASSERT_TRUE(proxy->loadPageWithURL(url(QStringLiteral("/html/frames.html"))));
    }
    // The block above dropped the only shared pointer held here, so the running load itself must
    // be keeping the proxy alive.
    ASSERT_FALSE(watched.expired());
    ASSERT_TRUE(waitInEventLoop([&] { return delegate->loads == 1; }));
    // The proxy may still be in use while its callback runs, so its release is waited for rather
    // than expected immediately.
    ASSERT_TRUE(waitInEventLoop([&] { return watched.expired(); }, 5s));

    // A failure with no one to hear it still ends the load.
    const auto proxy = QVXWebPageProxy::create(delegate);
    ASSERT_TRUE(proxy->loadPageWithURL(url(QStringLiteral("/html/missing.html"))));
    // This delegate does not record failures, so the end can only be seen in the proxy's own
    // state.
    ASSERT_TRUE(waitInEventLoop([&] { return !proxy->isLoading(); }));
    EXPECT_EQ(delegate->loads, 1);
}

} // namespace
