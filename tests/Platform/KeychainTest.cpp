/*
 * Puts the four password operations through a real keyring service on a test session bus and
 * checks the error given when an item is missing or doubled, the keyring is locked or the service
 * cannot be reached. One fixture starts a session with an unlocked keyring, the other a bus
 * without one, and the last test points at a bus that does not exist. Expected failures go through
 * expectCode(), and expectEveryOperationFails() sends all four operations through it, so the ways
 * of losing the service have to look alike to a caller.
 */
#include "Platform/Keychain.h"

#include "Platform/Localized.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString Host = QStringLiteral("fritz.box");

// Stops when the result is a success, as there is no error to read then. The ASSERT leaves just
// this helper; the calling test carries on with its next line.
void expectCode(const VoidResult &result, int code)
{
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain(), QVXKeychainErrorDomain);
    EXPECT_EQ(result.error().code(), code) << qPrintable(result.error().localizedDescription());
}

// The overload for lookups can also print the password that was found where none was expected.
void expectCode(const Result<QString> &result, int code)
{
    ASSERT_FALSE(result.ok()) << "found " << qPrintable(result.value());
    EXPECT_EQ(result.error().domain(), QVXKeychainErrorDomain);
    EXPECT_EQ(result.error().code(), code) << qPrintable(result.error().localizedDescription());
}

// Searches the raw bytes of each file, at any depth and with hidden files and folders included,
// since a keyring may keep its data in dot folders. A file that cannot be opened is passed over,
// so false means "not in a readable file", and an empty folder gives false too.
bool folderHolds(const QString &folder, const QByteArray &bytes)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            return true;
    }
    return false;
}

class KeychainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session is returned by reference and belongs to TestDesktopSession; the fixture
        // merely keeps its address.
        session = &TestDesktopSession::start(TestDesktopSession::Keyring::Unlocked);
        // Checked before the keyring is used on the next line. A fatal failure in SetUp() keeps
        // the test body from running, so the tests need not check again.
        ASSERT_NE(session->keyring(), nullptr);
        ASSERT_TRUE(session->keyring()->isReady());
    }
    TestDesktopSession *session = nullptr;
};

class KeychainWithoutKeyringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = &TestDesktopSession::start(TestDesktopSession::Keyring::None);
        // The bus has to be up, otherwise these tests would see a missing bus where they mean a
        // missing service.
        ASSERT_TRUE(session->sessionBus().isRunning());
    }
    TestDesktopSession *session = nullptr;
};

// Expects one and the same code from all four operations, whether or not the item was stored
// earlier. An unreachable service must not pass for a missing item, or a caller might ask for a
// password that is in fact still stored.
void expectEveryOperationFails(int code)
{
    const InternetPasswordItem item = Keychain::boxPasswordItem(Host);
    expectCode(Keychain::findPassword(item), code);
    expectCode(Keychain::addPassword(item, "secret"), code);
    expectCode(Keychain::changePassword(item, "secret"), code);
    expectCode(Keychain::deletePassword(item), code);
}

} // namespace

TEST_F(KeychainTest, AddsFindsChangesAndDeletesAnInternetPassword)
{
    const InternetPasswordItem item = Keychain::boxPasswordItem(Host);
    expectCode(Keychain::findPassword(item), QVXKeychainErrorItemNotFound);

    // Umlauts and the euro sign take more than one byte in UTF-8, so a wrong conversion on the way
    // in or out would change the text.
    ASSERT_TRUE(Keychain::addPassword(item, QStringLiteral("pässwörd €")).ok());
    const Result<QString> found = Keychain::findPassword(item);
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().localizedDescription());
    EXPECT_EQ(*found, QStringLiteral("pässwörd €"));
    // Adding does not overwrite: a second add for the same item is refused, and changePassword()
    // is the way to replace it.
    expectCode(Keychain::addPassword(item, "again"), QVXKeychainErrorDuplicateItem);

    ASSERT_TRUE(Keychain::changePassword(item, "changed").ok());
    EXPECT_EQ(Keychain::findPassword(item).valueOr({}), "changed");

    ASSERT_TRUE(Keychain::deletePassword(item).ok());
    expectCode(Keychain::findPassword(item), QVXKeychainErrorItemNotFound);
    expectCode(Keychain::deletePassword(item), QVXKeychainErrorItemNotFound);
    expectCode(Keychain::changePassword(item, "x"), QVXKeychainErrorItemNotFound);
    // Asks the keyring itself, so an item left behind that findPassword() does not match would be
    // noticed.
    EXPECT_TRUE(session->keyring()->itemAttributes().isEmpty());
}

TEST_F(KeychainTest, ItemsCarryTheFixedNetworkPasswordAttributes)
{
    ASSERT_TRUE(Keychain::addPassword(Keychain::boxPasswordItem(Host), "box").ok());
    ASSERT_TRUE(Keychain::addPassword(Keychain::storagePasswordItem(Host), "storage").ok());
    ASSERT_TRUE(Keychain::addPassword(Keychain::boxPasswordItem("fritz.example"), "other box").ok());

    // These two attributes are shared by all items and merged into the expected maps below. The
    // port is text, "0", not a number, and the comparison of the maps would tell the two apart.
    const QVariantMap schema{{"xdg:schema", "org.gnome.keyring.NetworkPassword"}, {"port", "0"}};
    QList<QVariantMap> expected = {
        {{"server", Host}, {"user", "FRITZ!Box"}, {"protocol", "http"}, {"authtype", "basic"}},
        {{"server", Host}, {"user", "ftpuser"}, {"protocol", "ftp"}, {"authtype", "default"}},
        {{"server", "fritz.example"}, {"user", "FRITZ!Box"}, {"protocol", "http"}, {"authtype", "basic"}},
    };
    for (QVariantMap &attributes : expected)
        attributes.insert(schema);
    QList<QVariantMap> stored = session->keyring()->itemAttributes();
    // The keyring may list its items in any order, and maps have no order of their own to sort by.
    // Server and user joined differ for the three items, for example "fritz.boxFRITZ!Box" and
    // "fritz.boxftpuser", so sorting both lists by them lines the items up.
    auto order = [](const QVariantMap &a, const QVariantMap &b) {
        return a.value("server").toString() + a.value("user").toString() < b.value("server").toString() + b.value("user").toString();
    };
    std::sort(stored.begin(), stored.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(stored, expected);

    EXPECT_EQ(Keychain::findPassword(Keychain::boxPasswordItem(Host)).valueOr({}), "box");
    EXPECT_EQ(Keychain::findPassword(Keychain::storagePasswordItem(Host)).valueOr({}), "storage");
    EXPECT_EQ(Keychain::findPassword(Keychain::boxPasswordItem("fritz.example")).valueOr({}), "other box");
    // A box item for this server exists, but user and protocol differ, so it must not answer for
    // the storage item.
    expectCode(Keychain::findPassword(Keychain::storagePasswordItem("fritz.example")), QVXKeychainErrorItemNotFound);
}

TEST_F(KeychainTest, NoPasswordReachesAFileInTheClear)
{
    TemporaryEnvironment environment;
    // Unusual enough not to turn up by chance, and plain ASCII, so its bytes are the same in
    // Latin-1 and UTF-8 and a byte search would find it in either.
    const QByteArray password = "uNiQuE-pAsSwOrD-4711";
    ASSERT_TRUE(Keychain::addPassword(Keychain::boxPasswordItem(Host), QString::fromLatin1(password)).ok());
    // Reading comes before the search as well, so a copy written during a lookup would be found
    // too.
    ASSERT_TRUE(Keychain::findPassword(Keychain::boxPasswordItem(Host)).ok());
    EXPECT_FALSE(folderHolds(environment.path(), password));
    EXPECT_FALSE(folderHolds(session->keyring()->home(), password));
}

TEST_F(KeychainTest, ALockedKeyringIsToldApartFromAMissingItem)
{
    const InternetPasswordItem item = Keychain::boxPasswordItem(Host);
    ASSERT_TRUE(Keychain::addPassword(item, "secret").ok());
    // Locked after the item is stored, since adding needs an open keyring. The item exists from
    // here on, which makes "not found" a wrong answer below.
    ASSERT_TRUE(session->keyring()->lock());

    expectCode(Keychain::findPassword(item), QVXKeychainErrorLocked);
    expectCode(Keychain::changePassword(item, "other"), QVXKeychainErrorLocked);
    expectCode(Keychain::deletePassword(item), QVXKeychainErrorLocked);
    // Adding would need the keyring unlocked, which is never asked for here.
    expectCode(Keychain::addPassword(Keychain::storagePasswordItem(Host), "new"), QVXKeychainErrorLocked);
    EXPECT_EQ(Keychain::findPassword(item).error().localizedDescription(), Localized::string("KeychainLocked"));
}

TEST_F(KeychainTest, AKeyringThatGoesAwayIsReportedAsUnreachable)
{
    // A successful call first shows that the service was reachable, so the failures after stop()
    // come from its loss.
    ASSERT_TRUE(Keychain::addPassword(Keychain::boxPasswordItem(Host), "secret").ok());
    session->keyring()->stop();
    expectEveryOperationFails(QVXKeychainErrorUnavailable);
}

TEST_F(KeychainWithoutKeyringTest, NoSecretServiceOnTheBusIsAClearError)
{
    expectEveryOperationFails(QVXKeychainErrorUnavailable);
    const Result<QString> found = Keychain::findPassword(Keychain::boxPasswordItem(Host));
    EXPECT_EQ(found.error().localizedDescription(), Localized::string("KeychainUnavailable"));
    // The message for the user is a general one; the cause stays available in the user info under
    // its own key.
    EXPECT_FALSE(found.error().userInfoValue(QVXKeychainUnderlyingErrorKey).toString().isEmpty());
}

TEST(KeychainWithoutBus, NoSessionBusIsAClearError)
{
    TemporaryEnvironment environment;
    // The path lies in the test's own folder, where no socket exists, so connecting to the bus
    // itself fails. That is one step earlier than a bus without a keyring, yet the code expected
    // is the same.
    environment.set("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + environment.path() + "/no-bus").toUtf8());
    expectEveryOperationFails(QVXKeychainErrorUnavailable);
}
