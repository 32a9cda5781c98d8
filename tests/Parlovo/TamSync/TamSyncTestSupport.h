#pragma once

#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreQueries.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "tests/Parlovo/DataManager/DataManagerTestSupport.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/TAM/QVXWavFile.h"
#include "Platform/Localized.h"
#include "tests/fakebox/storage/StorageService.h"
#include "tests/fakebox/web/LuaPage.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>

#include <algorithm>

// The data manager with the answering machines' synchronisation plugged in,
// on a simulated box of the test's fixture (a test parameter). Lookups are
// only counted, never started.
class TamSyncTest : public DataManagerTest, public ::testing::WithParamInterface<const char *>
{
protected:
    QString fixture() const override { return QString::fromLatin1(GetParam()); }

    void SetUp() override
    {
        DataManagerTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Localized::setLanguage(QStringLiteral("en"));
        m_storage = m_box->service<StorageService>();
        ASSERT_NE(m_storage, nullptr);
        // Over FTP unless a test asks for the lua page.
        m_box->service<WebInterfaceService>()->luaPage()->setServesRecordings(false);
        const QString password = m_storage->password();
        m_model->setHasStoragePassword(!password.isEmpty());
        ASSERT_TRUE(m_model->setStoragePassword(password).ok());
    }

    void TearDown() override
    {
        m_sync.reset();
        DataManagerTest::TearDown();
        QLocale::setDefault(QLocale::c());
        Localized::setLanguage(QString());
    }

    // Recordings through the lua page; before makeSync().
    void useLuaPage(const QString &boxPassword)
    {
        m_box->service<WebInterfaceService>()->luaPage()->setServesRecordings(true);
        storeBoxPassword(m_model, boxPassword);
    }

    QVXTamSynchronisation &makeSync()
    {
        QVXFritzDataManager &manager = makeManager();
        EXPECT_TRUE(QTest::qWaitFor([&] { return manager.isLuaTestFinished(); }, 20000));
        m_sync = std::make_unique<QVXTamSynchronisation>(manager);
        m_sync->setLookupStarter([this](StoreContext &, const EntryHandle &, const QString &number) { m_lookups.append(number); });
        return *m_sync;
    }

    // The box's storage and answering machines as an analysis reports them;
    // the manager then refreshes the messages.
    void offerMachines(const QList<std::pair<int, QString>> &machines, int firmware = 7029)
    {
        m_model->setMajorVersion(firmware / 1000);
        m_model->setMinorVersion(firmware % 1000);
        QVariantList records;
        for (const auto &[index, name] : machines)
            records.append(QVariantMap{{QVXFritzBoxTAMNameKey, name},
                                       {QVXFritzBoxTAMIDKey, QString::number(index)},
                                       {QVXFritzBoxTAMIDValueKey, index}});
        m_model->setAvailableTAM(records);
        m_model->setStorageAccessEnabled(true);
        m_model->setStorageAnalyzed(true);
    }

    // Until no task runs, the storage client is idle and the box heard nothing
    // new, three rounds in a row (a job may end between two looks; the callbacks
    // it left are delivered in the next round, and whatever they start is seen).
    void settle()
    {
        int quiet = 0;
        qsizetype heard = -1;
        for (int round = 0; round < 600 && quiet < 3; ++round) {
            m_manager->waitForTasks(100);
            m_manager->curlFtp().waitForQueue(100);
            QTest::qWait(10);
            const qsizetype now = m_storage->receivedCommands().size()
                                + m_box->service<WebInterfaceService>()->receivedRequests().size();
            const bool idle = m_manager->waitForTasks(0) && m_manager->curlFtp().waitForQueue(0) && now == heard;
            heard = now;
            quiet = idle ? quiet + 1 : 0;
        }
        ASSERT_EQ(quiet, 3) << "the synchronisation did not come to rest";
    }

    void refreshAndSettle()
    {
        m_manager->refreshMessages();
        settle();
    }

    QList<TamListEntry> entries(int tamId = -1) const
    {
        StoreContext &context = m_manager->managedObjectContext();
        QList<TamListEntry> all;
        const Result<QList<EntryHandle>> found = context.fetch(StoreQueries::allTamEntries);
        if (!found.ok())
            return all;
        const QList<EntryHandle> handles = *found;
        for (const EntryHandle &handle : handles) {
            const TamListEntry entry(&context, handle);
            if (tamId < 0 || entry.tamId() == tamId)
                all.append(entry);
        }
        std::sort(all.begin(), all.end(), [](const TamListEntry &a, const TamListEntry &b) {
            return a.tamId() != b.tamId() ? a.tamId() < b.tamId() : a.messageId() < b.messageId();
        });
        return all;
    }

    QString messagesFolder(int tamId) const { return *m_manager->basePathForReceivedMessages(QString::number(tamId)); }
    QString wavOf(const TamListEntry &entry) const
    {
        return messagesFolder(int(entry.tamId())) + QLatin1Char('/') + entry.localFile();
    }
    static qint64 lengthOf(const QString &wav) { return QVXWavFile::durationOfFile(wav).value_or(std::chrono::milliseconds(-1)).count(); }

    // A file of the served storage copy, read or replaced.
    QString served(const QString &relative) const { return m_storage->rootFolder() + QLatin1Char('/') + relative; }
    QByteArray readServed(const QString &relative) const
    {
        QFile file(served(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeServed(const QString &relative, const QByteArray &contents) const
    {
        QFile file(served(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    int commandsNaming(const QString &fragment) const
    {
        const QStringList commands = m_storage->receivedCommands();
        return int(std::count_if(commands.begin(), commands.end(), [&](const QString &c) { return c.contains(fragment); }));
    }

    // Every file below the temporary home, relative to it.
    QStringList filesAtHome() const
    {
        QStringList files;
        QDirIterator it(m_temporary.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(m_temporary.path()).relativeFilePath(it.next()));
        return files;
    }

    StorageService *m_storage = nullptr;
    std::unique_ptr<QVXTamSynchronisation> m_sync;
    QStringList m_lookups;
};
