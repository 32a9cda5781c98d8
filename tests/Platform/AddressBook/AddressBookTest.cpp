/*
 * Checks the address book that reads a folder of vCard files, follows changes to it and writes new
 * numbers back. The fixture copies three cards into a temporary folder for each test, which then
 * adds, replaces or removes files there. Reading happens directly in the constructor, in
 * setFolder() and in reload(), whereas changes on disk arrive through the event loop, so those
 * tests have to wait. Readers work on shared snapshots, which lets other threads search while the
 * folder is read again.
 */
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/Log.h"

#include "tests/support/TemporaryEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

const QString Fixtures = QStringLiteral(PARLOVO_VCARD_FIXTURES);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A failed assertion leaves just this helper, not the test that called it. The file is flushed
    // and closed when `file` goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

QByteArray simpleCard(const char *name, const char *number)
{
    // The name also serves as the card's UID, so the tests can look a person up by it.
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:") + name + ";;;;\r\nFN:" + name + "\r\nTEL;TYPE=HOME:" + number
           + "\r\nUID:" + name + "\r\nEND:VCARD\r\n";
}

// Replaces a file the way sync tools do: a hidden temporary file renamed over it.
void replaceAtomically(const QString &path, const QByteArray &data)
{
    // The temporary file lies in the same folder because a rename is atomic within one file
    // system, and its leading dot keeps the book from reading it as a card.
    const QString temporary = QFileInfo(path).absolutePath() + QStringLiteral("/.tmp-") + QFileInfo(path).fileName();
    writeFile(temporary, data);
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

// Keeps the book's own order, so comparing with a list checks the order too.
QStringList uniqueIds(const AddressBook &book)
{
    QStringList ids;
    for (const AddressBookPerson &person : book.people())
        ids.append(person.uniqueId);
    return ids;
}

class AddressBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh folder and may change the cards in it without touching the
        // fixtures.
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"anna-muster.vcf", "acme.vcf", "bert.vcf"})
            ASSERT_TRUE(QFile::copy(Fixtures + QLatin1Char('/') + QLatin1String(name), path(name)));
    }

    QString path(const char *name) const { return folder.filePath(QLatin1String(name)); }

    QTemporaryDir folder;
};

} // namespace

TEST_F(AddressBookTest, ReadsOnePersonPerFileAndSkipsWhatIsNotACard)
{
    // Of these files just work/carla.vcf adds a person. The others have an unsupported version,
    // two cards in one file, another suffix or a hidden name.
    writeFile(path("broken.vcf"), "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Old;Card\r\nEND:VCARD\r\n");
    writeFile(path("two.vcf"), simpleCard("One", "1") + simpleCard("Two", "2"));
    writeFile(path("notes.txt"), simpleCard("NotACard", "3"));
    writeFile(path(".hidden.vcf"), simpleCard("Hidden", "4"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("work")));
    writeFile(path("work/carla.vcf"), simpleCard("Carla", "5"));

    // The capture has to start before the book is made, since the constructor reads the folder and
    // logs what it skips.
    Log::Capture log;
    const AddressBook book(folder.path());
    // The card of bert has no UID, so the file name without its suffix takes that place.
    EXPECT_EQ(uniqueIds(book), (QStringList{QStringLiteral("urn:uuid:0f2a4e9e-acme"), QStringLiteral("6c1c0d4e-anna-muster"),
                                            QStringLiteral("bert"), QStringLiteral("Carla")}));
    EXPECT_TRUE(log.contains(QStringLiteral("broken.vcf\": has the unsupported version \"2.1\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("two.vcf\": holds more than one vCard")));

    // Lookups in a snapshot give a pointer into it, so the snapshot has to be held as long as the
    // person is used. The book's own lookup gives an optional person instead.
    const std::shared_ptr<const AddressBookSnapshot> snapshot = book.snapshot();
    ASSERT_NE(snapshot->personWithUniqueId(QStringLiteral("bert")), nullptr);
    EXPECT_EQ(snapshot->personWithUniqueId(QStringLiteral("bert"))->filePath, path("bert.vcf"));
    EXPECT_EQ(book.personWithUniqueId(QStringLiteral("6c1c0d4e-anna-muster"))->lastName, QStringLiteral("Muster"));
    EXPECT_FALSE(book.personWithUniqueId(QStringLiteral("nobody")).has_value());
}

TEST_F(AddressBookTest, CardsSharingAUidStayApart)
{
    // Both files now carry the same UID. One of them keeps it, and anna-muster.vcf goes by its
    // full file name, so each person can still be found by an id of its own.
    writeFile(path("anna-copy.vcf"), readFile(path("anna-muster.vcf")));
    const AddressBook book(folder.path());
    EXPECT_EQ(uniqueIds(book).count(QStringLiteral("6c1c0d4e-anna-muster")), 1);
    EXPECT_TRUE(uniqueIds(book).contains(QStringLiteral("anna-muster.vcf")));
}

TEST_F(AddressBookTest, MissingFolderIsAnEmptyBook)
{
    const AddressBook book(folder.filePath(QStringLiteral("absent")));
    EXPECT_TRUE(book.people().isEmpty());
}

TEST_F(AddressBookTest, ReadsTheFolderAgainWhenItChanges)
{
    AddressBook book(folder.path());
    // Connected before the first write, so that its signal cannot be missed.
    QSignalSpy changed(&book, &AddressBook::changed);
    const quint64 generation = book.snapshot()->generation;

    writeFile(path("dora.vcf"), simpleCard("Dora", "0301111"));
    // Waiting runs the event loop, through which the news of the changed folder arrives.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(uniqueIds(book).contains(QStringLiteral("Dora")));
    EXPECT_GT(book.snapshot()->generation, generation);

    // The rename puts a different file under the same name, which the book has to notice as well
    // as a write to the existing one.
    replaceAtomically(path("dora.vcf"), simpleCard("Dora", "0302222"));
    // Waits for the new state instead of a signal, so it does not matter how many signals a change
    // brings.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto dora = book.personWithUniqueId(QStringLiteral("Dora"));
        return dora && dora->phones.value(0).value == QStringLiteral("0302222");
    }, 5000));

    ASSERT_TRUE(QFile::remove(path("bert.vcf")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uniqueIds(book).contains(QStringLiteral("bert")); }, 5000));

    // A collection folder made later is watched too.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("family")));
    // Written before the event loop runs again, so the card may be there before the new folder is
    // watched. The book has to find it when it reads the folder.
    writeFile(path("family/erik.vcf"), simpleCard("Erik", "0303333"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uniqueIds(book).contains(QStringLiteral("Erik")); }, 5000));
}

TEST_F(AddressBookTest, FolderMadeLaterIsPickedUp)
{
    const QString later = folder.filePath(QStringLiteral("contacts"));
    AddressBook book(later);
    QCoreApplication::processEvents(); // the book starts watching
    ASSERT_TRUE(QDir().mkdir(later));
    writeFile(later + QStringLiteral("/fiona.vcf"), simpleCard("Fiona", "0304444"));
    // Here too the card follows the new folder at once, without a turn of the event loop between
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return uniqueIds(book).contains(QStringLiteral("Fiona")); }, 5000));
}

TEST_F(AddressBookTest, SwitchingFoldersReadsTheNewOne)
{
    AddressBook book(folder.path());
    QTemporaryDir other;
    writeFile(other.filePath(QStringLiteral("gus.vcf")), simpleCard("Gus", "1"));
    // The new folder is read within the call; no event loop runs before the result is checked.
    book.setFolder(other.path());
    EXPECT_EQ(uniqueIds(book), QStringList{QStringLiteral("Gus")});
    book.setFolder(folder.filePath(QStringLiteral("absent")));
    EXPECT_TRUE(book.people().isEmpty());
}

TEST_F(AddressBookTest, AddsNumbersToCardsKeepingTheRestOfTheFile)
{
    ::chmod(QFile::encodeName(path("anna-muster.vcf")).constData(), 0600);
    AddressBook book(folder.path());
    const QByteArray before = readFile(path("anna-muster.vcf"));

    ASSERT_TRUE(book.addPhoneValue(QStringLiteral("6c1c0d4e-anna-muster"), QStringLiteral("0172 9999999"),
                                   QVXABPhoneMobileLabel)
                    .ok());
    ASSERT_TRUE(book.addPhoneValue(QStringLiteral("6c1c0d4e-anna-muster"), QStringLiteral("089 123"),
                                   QStringLiteral("Büro, München"))
                    .ok());
    const QByteArray after = readFile(path("anna-muster.vcf"));
    // New lines go directly before END:VCARD, so everything up to that point has to stay the same
    // byte for byte.
    const qsizetype end = before.lastIndexOf("END:VCARD");
    EXPECT_EQ(after.left(end), before.left(end));
    // A known label is written as a TYPE. A label of the user's own needs a second line,
    // X-ABLabel, tied to the number by the group name item3; its comma is escaped because a bare
    // one separates values in vCards.
    EXPECT_TRUE(after.mid(end).startsWith("TEL;TYPE=CELL,VOICE:0172 9999999\r\nitem3.TEL:089 123\r\n"
                                          "item3.X-ABLabel:B\xC3\xBCro\\, M\xC3\xBCnchen\r\nEND:VCARD"))
        << after.mid(end).constData();
    // The card was given mode 0600 before the numbers were added, and rewriting it must not open
    // it to other users.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path("anna-muster.vcf")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const auto anna = book.personWithUniqueId(QStringLiteral("6c1c0d4e-anna-muster"));
    ASSERT_TRUE(anna.has_value());
    // The six numbers of the card and the two new ones, which come last in the order they were
    // added.
    ASSERT_EQ(anna->phones.size(), 8);
    EXPECT_EQ(anna->phones.at(6), (AddressBookPhone{QStringLiteral("0172 9999999"), QVXABPhoneMobileLabel, false}));
    EXPECT_EQ(anna->phones.at(7), (AddressBookPhone{QStringLiteral("089 123"), QStringLiteral("Büro, München"), false}));

    // Version 4.0 cards get a text value.
    ASSERT_TRUE(book.addPhoneValue(QStringLiteral("bert"), QStringLiteral("030 5"), QVXABWorkLabel).ok());
    EXPECT_TRUE(readFile(path("bert.vcf")).contains("TEL;VALUE=text;TYPE=work,voice:030 5\r\n"));
    EXPECT_EQ(book.personWithUniqueId(QStringLiteral("bert"))->phones.size(), 2);

    // Refused are an unknown person, an empty number, a number with a line break, which would add
    // lines of its own to the card, and an empty label.
    EXPECT_FALSE(book.addPhoneValue(QStringLiteral("nobody"), QStringLiteral("1"), QVXABWorkLabel).ok());
    EXPECT_FALSE(book.addPhoneValue(QStringLiteral("bert"), QString(), QVXABWorkLabel).ok());
    EXPECT_FALSE(book.addPhoneValue(QStringLiteral("bert"), QStringLiteral("1\r\nEND:VCARD"), QVXABWorkLabel).ok());
    EXPECT_FALSE(book.addPhoneValue(QStringLiteral("bert"), QStringLiteral("1"), QString()).ok());
}

TEST_F(AddressBookTest, SearchesFromSeveralThreadsWhileTheFolderIsRead)
{
    AddressBook book(folder.path());
    std::atomic<bool> stop = false;
    std::atomic<int> searches = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // Each round holds its own snapshot, so the people it walks over stay alive and
                // unchanged while the main thread reloads.
                const auto snapshot = book.snapshot();
                for (const AddressBookPerson &person : snapshot->people)
                    EXPECT_FALSE(person.uniqueId.isEmpty());
                ++searches;
            }
        });
    }
    for (int n = 0; n < 20; ++n) {
        writeFile(path("dora.vcf"), simpleCard("Dora", QByteArray::number(n).constData()));
        // Called directly, since no event loop runs here to bring the change.
        book.reload();
    }
    // The threads refer to local variables of this test, so they have to be stopped and joined
    // before it returns.
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
    // Without a single search the test would have shown nothing about threads.
    EXPECT_GT(searches.load(), 0);
    EXPECT_TRUE(uniqueIds(book).contains(QStringLiteral("Dora")));
}

TEST(AddressBookDefaults, FolderDefaultsToContactsInTheDataFolder)
{
    TemporaryEnvironment environment;
    // The folder is found through the environment, which the line above has pointed to a temporary
    // place.
    EXPECT_EQ(AddressBook::defaultFolder(), environment.path() + QStringLiteral("/data/contacts"));
}

TEST_F(AddressBookTest, FolderFollowsItsSetting)
{
    // Made before the settings are opened, so that they belong to this test.
    TemporaryEnvironment environment;
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    AddressBook book(folder.filePath(QStringLiteral("absent")));
    // From here on the setting decides, and the folder given to the constructor is replaced at
    // once.
    book.followFolderSetting(defaults);
    EXPECT_EQ(book.folder(), AddressBook::defaultFolder()); // no setting yet

    // Storing the value switches the folder within the call, and the three cards of the fixture
    // are read without waiting.
    ASSERT_TRUE(defaults->setValue(QVXAddressBookFolder, folder.path()).ok());
    EXPECT_EQ(book.folder(), folder.path());
    EXPECT_EQ(book.people().size(), 3);
    // Removing the setting is a change too and leads back to the default folder, which holds no
    // cards in this environment.
    ASSERT_TRUE(defaults->remove(QVXAddressBookFolder).ok());
    EXPECT_EQ(book.folder(), AddressBook::defaultFolder());
    EXPECT_TRUE(book.people().isEmpty());
}
