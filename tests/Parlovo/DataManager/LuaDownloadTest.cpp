// Whether the box serves recordings through its lua page, asked once when the
// manager is made, on a worker: start-up never waits for it.
#include "tests/Parlovo/DataManager/DataManagerTestSupport.h"

#include "Platform/Log.h"
#include "tests/fakebox/web/WebInterfaceService.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

class LuaDownloadTest : public DataManagerTest
{
protected:
    void expectNoSessionIdLogged()
    {
        const QString sid = m_model->SID();
        ASSERT_FALSE(sid.isEmpty());
        for (const QString &line : m_log.lines()) {
            EXPECT_FALSE(line.contains(sid)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("sid="))) << line.toStdString();
        }
    }

    // The manager's making runs the event loop once, so the test may end before a
    // spy could hear its signal: wait for its result instead.
    static bool waitForLuaTest(QVXFritzDataManager &manager)
    {
        return QTest::qWaitFor([&] { return manager.isLuaTestFinished(); }, 15000);
    }

    Log::Capture m_log;
};

TEST_F(LuaDownloadTest, AnAnswer200SendsRecordingsThroughTheLuaPage)
{
    m_box->service<WebInterfaceService>()->luaPage()->setServesRecordings(true);
    QVXFritzDataManager &manager = makeManager();
    ASSERT_TRUE(waitForLuaTest(manager));
    EXPECT_TRUE(manager.luaDownload());
    expectNoSessionIdLogged();
    bool asked = false;
    for (const HttpRequest &request : m_box->service<WebInterfaceService>()->receivedRequests()) {
        if (request.path == QLatin1String("/lua/photo.lua")) {
            asked = true;
            EXPECT_TRUE(request.rawQuery.startsWith("file=x&sid="));
        }
    }
    EXPECT_TRUE(asked);
}

TEST_F(LuaDownloadTest, AnAnswer404KeepsRecordingsOnFtp)
{
    QVXFritzDataManager &manager = makeManager();
    ASSERT_TRUE(waitForLuaTest(manager));
    EXPECT_FALSE(manager.luaDownload());
    EXPECT_TRUE(m_log.contains(QStringLiteral("ERROR <QVXFritzDataManager> lua test: no error, status 404")));
    expectNoSessionIdLogged();
}

TEST_F(LuaDownloadTest, ABoxThatDoesNotAnswerInTimeKeepsRecordingsOnFtpWhileTheMainThreadRuns)
{
    m_model = modelFor(QStringLiteral("lua-slow"));
    ASSERT_NE(m_model, nullptr);
    m_model->invalidate();
    QVXFritzDataManager &manager = makeManager();
    QSignalSpy finished(&manager, &QVXFritzDataManager::luaTestFinished);

    // The main thread goes on meanwhile.
    bool ticked = false;
    QTimer::singleShot(200, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 2000));
    EXPECT_FALSE(manager.isLuaTestFinished());
    EXPECT_FALSE(manager.luaDownload());

    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(manager.luaDownload());
    EXPECT_TRUE(m_log.contains(QStringLiteral("ERROR <QVXFritzDataManager> lua test: error NSURLErrorDomain -1001")));
    expectNoSessionIdLogged();
}

} // namespace
