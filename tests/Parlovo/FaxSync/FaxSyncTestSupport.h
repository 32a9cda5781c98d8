#pragma once

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Fax/QVXArchivedCopyIntake.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreQueries.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestPdf.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

// A simulated box of a fixture, a model of it, the data manager and the fax
// synchronisation plugged into it; lookups are recorded, not made.
class FaxSyncTest : public FritzBoxTest
{
protected:
    void SetUp() override
    {
        FritzBoxTest::SetUp();
        UserDefaults::install(nullptr);
    }

    void TearDown() override
    {
        m_sync.reset();
        m_manager.reset();
        QCoreApplication::processEvents();
        m_model.reset();
        UserDefaults::install(nullptr);
        FritzBoxTest::TearDown();
    }

    void makeSync(const QString &fixture = QStringLiteral("basic"))
    {
        m_model = modelFor(fixture);
        ASSERT_NE(m_model, nullptr);
        m_model->invalidate();
        m_manager = std::make_unique<QVXFritzDataManager>(m_model);
        m_sync = std::make_unique<QVXFaxSynchronisation>(*m_manager);
        m_sync->setLookupStarter([this](StoreContext &, const QList<EntryHandle> &entries, const QString &number) {
            for (qsizetype i = 0; i < entries.size(); ++i)
                m_lookups.append(number);
        });
        QCoreApplication::processEvents();
    }

    StoreContext &context() { return m_manager->managedObjectContext(); }

    QString sentFolder() const { return *QVXFritzDataManager::basePathForSentFaxes(); }
    QString sentFile(const QString &name) const { return sentFolder() + QLatin1Char('/') + name; }
    void writeSent(const QString &name, int pages = 1) { ASSERT_TRUE(writePdf(sentFile(name), pages)); }

    QList<FaxListEntry> faxes()
    {
        QList<FaxListEntry> all;
        const Result<QList<EntryHandle>> found = context().fetch(StoreQueries::allFaxEntries);
        if (found.ok()) {
            for (const EntryHandle &entry : *found)
                all.append(FaxListEntry(&context(), entry));
        }
        return all;
    }
    // Type and file name of every fax, in file-name order: "S alice_17_....pdf".
    QStringList faxList()
    {
        QStringList list;
        for (const FaxListEntry &fax : faxes())
            list.append(fax.faxType() + QLatin1Char(' ') + fax.fileName());
        list.sort();
        return list;
    }
    std::optional<FaxListEntry> fax(const QString &fileName) { return FaxListEntry::withFileName(context(), fileName); }

    // Until every page count asked for has been set.
    bool waitForPageCounts()
    {
        if (!m_sync->pageCounter().waitForDone(10000))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    // The account's archived copies taken in by the intake once they have
    // settled, then "Sent Faxes" read into the store: the PDFs the intake made.
    QStringList takeInSentCopies(const QString &account)
    {
        QVXArchivedCopyIntake intake(account, Paths::sharedFaxFolder(), sentFolder());
        QVXFaxIntakeReport report;
        intake.look(report);
        m_clock->advance(QVXArchivedCopyIntake::defaultSettleDelay);
        report = {};
        intake.look(report);
        m_sync->refreshSentFaxes();
        EXPECT_TRUE(waitForPageCounts());
        return report.converted;
    }

    TemporaryEnvironment m_environment;
    std::shared_ptr<QVXFritzBox> m_model;
    std::unique_ptr<QVXFritzDataManager> m_manager;
    std::unique_ptr<QVXFaxSynchronisation> m_sync;
    QStringList m_lookups;
};
