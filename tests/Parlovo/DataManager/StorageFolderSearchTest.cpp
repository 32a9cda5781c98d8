// A list's folder on the box's storage, found by firmware, volume by volume,
// and the storage password checked before a refresh.
#include "Parlovo/DataManager/QVXStorageFolderSearch.h"
#include "tests/Parlovo/DataManager/DataManagerTestSupport.h"

#include "Platform/Log.h"
#include "tests/fakebox/storage/StorageService.h"

using namespace std::chrono_literals;

namespace {

using Outcome = QVXStorageFolderSearch::Outcome;

// The first folder is the newer one, tried from firmware 4059 on, and the second the older one,
// tried up to 4059. At 4059 both are tried, the newer first.
const QVXStorageFolderPair machines{QStringLiteral("FRITZ/voicebox"), QStringLiteral("avm_tam")};

// Both marks are needed, in whatever order they are listed: a directory "rec" and a plain file
// "config" or one starting with "meta". A folder holding just "rec" does not count.
bool holdsMachines(const QList<RemoteFile> &listing)
{
    bool rec = false;
    bool data = false;
    for (const RemoteFile &file : listing) {
        rec = rec || (file.isDir && file.name == QLatin1String("rec"));
        data = data || (!file.isDir && (file.name == QLatin1String("config") || file.name.startsWith(QLatin1String("meta"))));
    }
    return rec && data;
}

class StoragePanelCounter final : public QVXFritzBoxDelegate
{
public:
    void showStoragePasswordPanel(QVXFritzBox &) override { ++panels; }
    // Atomic, so that the count is right whichever thread asks for the panel.
    std::atomic<int> panels{0};
};

// A box with a storage, its password stored, and the firmware a test gives.
class StorageFolderSearchTest : public DataManagerTest, public ::testing::WithParamInterface<const char *>
{
protected:
    // SetUp() calls this to choose the simulated box, so the value a suite is instantiated with
    // decides which box its tests get.
    QString fixture() const override { return QString::fromLatin1(GetParam()); }

    // The firmware is one number, split by thousands: 4059 becomes major 4 and minor 59, 7029
    // becomes 7 and 29. The model is prepared before makeManager(), which replaces the manager of
    // an earlier call, so a search from before must not be used afterwards.
    QVXStorageFolderSearch search(int firmware)
    {
        m_model->setMajorVersion(firmware / 1000);
        m_model->setMinorVersion(firmware % 1000);
        const QString password = m_box->service<StorageService>()->password();
        m_model->setHasStoragePassword(!password.isEmpty());
        EXPECT_TRUE(m_model->setStoragePassword(password).ok());
        return QVXStorageFolderSearch(makeManager(), machines, holdsMachines);
    }

    // The folders the client changed into, in order.
    QStringList foldersVisited() const
    {
        QStringList folders;
        for (const QString &command : m_box->service<StorageService>()->receivedCommands()) {
            // The prefix is four characters long, so "CWD avm_tam" is kept as "avm_tam".
            if (command.startsWith(QLatin1String("CWD ")))
                folders.append(command.mid(4));
        }
        return folders;
    }
};

using OldStorageTest = StorageFolderSearchTest;
INSTANTIATE_TEST_SUITE_P(StorageOld, OldStorageTest, ::testing::Values("storage-old"));

TEST_P(OldStorageTest, FirmwareChoosesTheFolder)
{
    struct Case
    {
        int firmware;
        Outcome outcome;
        const char *folder;
    };
    for (const Case &each : {Case{4058, Outcome::Found, "Alt-Stick/avm_tam"},
                             Case{4059, Outcome::Found, "Alt-Stick/avm_tam"},
                             Case{4060, Outcome::NotFound, ""}}) {
        SCOPED_TRACE(each.firmware);
        // The box goes on collecting commands over the three cases. The number seen so far is
        // remembered so that only this round's folders are examined.
        const QStringList before = foldersVisited();
        const QVXStorageFolderSearch::Answer answer = search(each.firmware).search();
        EXPECT_EQ(answer.outcome, each.outcome);
        EXPECT_EQ(answer.folder, QString::fromLatin1(each.folder));
        const QStringList visited = foldersVisited().mid(before.size());
        // The path is walked one folder at a time, so the last part is looked for and not
        // "FRITZ/voicebox". A folder that was not entered gives -1.
        const qsizetype voicebox = visited.indexOf(QStringLiteral("voicebox"));
        const qsizetype avmTam = visited.indexOf(QStringLiteral("avm_tam"));
        EXPECT_EQ(voicebox >= 0, each.firmware >= 4059) << visited.join(u' ').toStdString();
        EXPECT_EQ(avmTam >= 0, each.firmware <= 4059) << visited.join(u' ').toStdString();
        if (each.firmware == 4059) {
            EXPECT_LT(voicebox, avmTam);
        }
        // The search was a temporary and is already gone, so nothing refers to this manager any
        // more.
        m_manager.reset();
    }
}

using TwoVolumesTest = StorageFolderSearchTest;
INSTANTIATE_TEST_SUITE_P(AnsweringMachines, TwoVolumesTest, ::testing::Values("answering-machines"));

TEST_P(TwoVolumesTest, AVolumeWithoutTheFolderIsPassedOver)
{
    const QVXStorageFolderSearch folders = search(7029);
    const QVXStorageFolderSearch::Answer answer = folders.search();
    EXPECT_EQ(answer.outcome, Outcome::Found);
    EXPECT_EQ(answer.folder, QStringLiteral("USB-Stick/FRITZ/voicebox"));
    // Asked directly, the volume without the folder gives no value, whereas the search over both
    // volumes goes on to the one that has it.
    EXPECT_EQ(folders.folderForVolume(QStringLiteral("A-Backup")), std::nullopt);
    EXPECT_TRUE(foldersVisited().contains(QStringLiteral("A-Backup")));
}

TEST_P(TwoVolumesTest, StoragePasswordIsAskedForWhenNoneIsStored)
{
    auto panels = std::make_shared<StoragePanelCounter>();
    m_model->setDelegate(panels);
    m_model->setAllowUI(true);
    // The box is said to have a storage password while none is stored here, which is the state
    // that brings up the panel.
    m_model->setHasStoragePassword(true);
    QVXFritzDataManager &manager = makeManager();
    int refreshes = 0;
    // True means that the password is missing and the refresh is put off, to be made up for by the
    // callback.
    EXPECT_TRUE(QVXStorageFolderSearch::checkStoragePassword(manager, [&] { ++refreshes; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panels->panels == 1; }, 5000));
    // The callback is due after 60 seconds: at 59 nothing has happened, and one second more runs
    // it once.
    m_clock->advance(59s);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
    m_clock->advance(1s);
    EXPECT_EQ(refreshes, 1);

    ASSERT_TRUE(m_model->setStoragePassword(QStringLiteral("tam-stick")).ok());
    // With a password stored the answer is false and the callback is not kept, so even 120 seconds
    // later the count stays at 1.
    EXPECT_FALSE(QVXStorageFolderSearch::checkStoragePassword(manager, [&] { ++refreshes; }));
    m_clock->advance(120s);
    EXPECT_EQ(refreshes, 1);
}

using EmptyRootTest = StorageFolderSearchTest;
INSTANTIATE_TEST_SUITE_P(StorageEmptyRoot, EmptyRootTest, ::testing::Values("storage-empty-root"));

TEST_P(EmptyRootTest, RootListingNothingTwiceForgetsThePassword)
{
    Log::Capture log;
    const QVXStorageFolderSearch folders = search(7029);
    const QVXStorageFolderSearch::Answer answer = folders.search();
    EXPECT_EQ(answer.outcome, Outcome::PasswordForgotten);
    EXPECT_TRUE(m_model->storagePassword().isEmpty());
    // Two logins show that the empty root was checked a second time before the password was
    // dropped. The box records them with the password masked.
    EXPECT_EQ(m_box->service<StorageService>()->receivedCommands().count(QStringLiteral("PASS ****")), 2);

    // Without a password an empty storage is only empty.
    EXPECT_EQ(folders.search().outcome, Outcome::NotFound);
}

} // namespace
