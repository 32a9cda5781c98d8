#pragma once

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/support/TemporaryEnvironment.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <atomic>

// Counts the refresh tasks each list started; a task can be held open.
class RefreshCounter
{
public:
    void plugInto(QVXFritzDataManager &manager)
    {
        using List = QVXFritzDataManager::List;
        for (List list : {List::Calls, List::Messages, List::Fax, List::Phonebook}) {
            manager.refreshEntry(list).setHoldForTesting([this, list] {
                ++m_started[static_cast<int>(list)];
                if (m_holding)
                    m_release.acquire();
            });
        }
    }
    int started(QVXFritzDataManager::List list) const { return m_started[static_cast<int>(list)]; }
    void hold() { m_holding = true; }
    void releaseAll(int tasks)
    {
        m_holding = false;
        m_release.release(tasks);
    }

private:
    std::atomic<int> m_started[4] = {0, 0, 0, 0};
    std::atomic<bool> m_holding{false};
    QSemaphore m_release;
};

// Errors the manager presented.
class RecordingPresenter final : public QVXDataManagerDelegate
{
public:
    void presentError(const QVXError &error) override { errors.append(error); }
    QList<QVXError> errors;
};

// A temporary home, a manual clock, a simulated box (by default "basic") and a model of it.
class DataManagerTest : public FritzBoxTest
{
protected:
    virtual QString fixture() const { return QStringLiteral("basic"); }

    void SetUp() override
    {
        FritzBoxTest::SetUp();
        UserDefaults::install(nullptr);
        m_model = modelFor(fixture());
        ASSERT_NE(m_model, nullptr);
        m_model->invalidate();
    }

    void TearDown() override
    {
        m_counter.releaseAll(64);
        m_manager.reset();
        m_model.reset();
        UserDefaults::install(nullptr);
        FritzBoxTest::TearDown();
    }

    // The manager with the counter plugged in, its initial reactions handled.
    QVXFritzDataManager &makeManager()
    {
        m_manager = std::make_unique<QVXFritzDataManager>(m_model);
        m_counter.plugInto(*m_manager);
        m_manager->setDelegate(m_presenter);
        QCoreApplication::processEvents();
        return *m_manager;
    }

    // What makes the model say it offers faxes, and messages with one answering machine.
    void offerStorage(bool answeringMachine)
    {
        m_model->setStorageAccessEnabled(true);
        m_model->setStorageAnalyzed(true);
        if (answeringMachine)
            m_model->setAvailableTAM({QVariantMap{{QStringLiteral("TAMNAME"), QStringLiteral("Anrufbeantworter")},
                                      {QStringLiteral("TAMIDValue"), 0}}});
    }

    bool waitForTasks() { return m_manager->waitForTasks(10000); }

    TemporaryEnvironment m_temporary;
    std::shared_ptr<QVXFritzBox> m_model;
    std::unique_ptr<QVXFritzDataManager> m_manager;
    RefreshCounter m_counter;
    std::shared_ptr<RecordingPresenter> m_presenter = std::make_shared<RecordingPresenter>();
};
