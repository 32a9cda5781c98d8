#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalyzer.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/fakebox/tr064/SsdpResponder.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

// The real analysis, counting its runs so that a test can wait for them.
class RecordingAnalysis final : public QVXFritzBoxAnalysis
{
public:
    explicit RecordingAnalysis(QVXFritzBoxAnalyzer::Options options) : m_analyzer(std::move(options)) {}

    bool analyzeBox(QVXFritzBox &box) override
    {
        ++m_running;
        const bool result = m_analyzer.analyzeBox(box);
        {
            QMutexLocker lock(&m_mutex);
            m_results.append(result);
        }
        --m_running;
        return result;
    }

    // Runs the main thread's events until `count` runs have ended in all and none is running.
    bool waitForRuns(int count)
    {
        const bool ended = QTest::qWaitFor([&] { return runs() >= count && m_running == 0; }, 60000);
        QCoreApplication::processEvents();
        return ended;
    }

    int runs() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_results.size());
    }

    QList<bool> results() const
    {
        QMutexLocker lock(&m_mutex);
        return m_results;
    }

private:
    QVXFritzBoxAnalyzer m_analyzer;
    std::atomic_int m_running{0};
    mutable QMutex m_mutex;
    QList<bool> m_results;
};

// Remembers which boxes got their page chain started, and on which thread.
class RecordingPageChain final : public QVXFritzBoxPageChain
{
public:
    void analyzeBoxMT(const std::shared_ptr<QVXFritzBox> &box) override
    {
        hosts.append(box->boxHTTPHostName());
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    QStringList hosts;
    bool onMainThread = true;
};

// What the box asked of the user interface and the session bus.
class RecordingDelegate final : public QVXFritzBoxDelegate
{
public:
    void showBoxPasswordPanel(QVXFritzBox &) override { ++boxPanels; }
    void showStoragePasswordPanel(QVXFritzBox &) override { ++storagePanels; }
    void remindForPassword(QVXFritzBox &) override { ++reminders; }
    void postDistributedNotification(const QString &name, const QVariantMap &userInfo) override
    {
        QMutexLocker lock(&mutex);
        notifications.append({name, userInfo});
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    std::atomic_int boxPanels{0};
    std::atomic_int storagePanels{0};
    std::atomic_int reminders{0};
    QMutex mutex;
    QList<QPair<QString, QVariantMap>> notifications;
    bool onMainThread = true;
};

// Simulated boxes, a model of one of them with the real analysis, a manual clock.
class AnalysisTest : public FritzBoxTest
{
protected:
    void TearDown() override
    {
        // Runs still going, or just started on their thread, hold the analysis and talk
        // to the boxes: no model starts another one, and every one started has ended.
        for (const std::weak_ptr<QVXFritzBox> &made : m_models) {
            if (const std::shared_ptr<QVXFritzBox> model = made.lock())
                model->setAnalysis(nullptr);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_analysis.use_count() == 1; }, 60000));
        FritzBoxTest::TearDown();
    }

    FakeBox *addBox(const QString &fixture)
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(fixture);
        EXPECT_TRUE(added.ok()) << (added.ok() ? "" : qPrintable(added.error().localizedDescription()));
        return added.ok() ? *added : nullptr;
    }

    // Starts SSDP for the boxes added so far and points the client side at them.
    void startNetwork()
    {
        const VoidResult started = m_network.startNetworkServices();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());
        m_network.applyToNetworkTargets();
    }

    SsdpResponder &ssdp() const { return *m_network.networkService<SsdpResponder>(); }

    std::shared_ptr<QVXFritzBox> modelOf(const FakeBox *box)
    {
        m_box = const_cast<FakeBox *>(box);
        std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
        m_models.push_back(model);
        model->setAnalysis(m_analysis);
        model->setDelegate(m_delegate);
        model->setBoxHTTPHostName(box->address().toString());
        QCoreApplication::processEvents(); // the update timer is made on this thread
        return model;
    }

    // Moves the clock to the update timer's next fire and waits for the run it starts.
    bool runNextAnalysis()
    {
        QCoreApplication::processEvents();
        const std::optional<std::chrono::milliseconds> next = m_clock->nextFireIn();
        if (!next)
            return false;
        const int before = m_analysis->runs();
        m_clock->advance(*next);
        return m_analysis->waitForRuns(before + 1);
    }

    bool lastResult() const { return !m_analysis->results().isEmpty() && m_analysis->results().last(); }

    std::optional<std::chrono::milliseconds> nextRunIn() const
    {
        QCoreApplication::processEvents();
        return m_clock->nextFireIn();
    }

    TemporaryEnvironment m_environment;
    std::shared_ptr<RecordingPageChain> m_pageChain = std::make_shared<RecordingPageChain>();
    // Short listening: the simulated boxes answer at once.
    std::shared_ptr<RecordingAnalysis> m_analysis = std::make_shared<RecordingAnalysis>(
        QVXFritzBoxAnalyzer::Options{SsdpDiscovery::Timing{std::chrono::milliseconds(300), 2}, m_pageChain});
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
    std::vector<std::weak_ptr<QVXFritzBox>> m_models;
};
