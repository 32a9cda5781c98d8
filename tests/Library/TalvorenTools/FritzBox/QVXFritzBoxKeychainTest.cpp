// The box model's passwords through the real keyring of a private session bus.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeychainPasswordStore.h"
#include "Platform/Keychain.h"
#include "Platform/Log.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/support/TestDesktopSession.h"

namespace {

const QString host = QStringLiteral("fritz.box");

class QVXFritzBoxKeychainTest : public ::testing::Test
{
protected:
    // Called first in each test rather than from SetUp, because the tests need different keyrings.
    // Until then model is null.
    void start(TestDesktopSession::Keyring keyring)
    {
        TestDesktopSession &session = TestDesktopSession::start(keyring);
        if (keyring == TestDesktopSession::Keyring::Unlocked) {
            ASSERT_NE(session.keyring(), nullptr);
            ASSERT_TRUE(session.keyring()->isReady());
        }
        // The store is installed for the whole program and not for one model, which is why
        // TearDown has to take it out again.
        QVXFritzBoxPasswordStore::install(std::make_shared<QVXFritzBoxKeychainPasswordStore>());
        model = QVXFritzBox::create();
        model->setBoxHTTPHostName(host);
        // Setting the host schedules an analysis. Invalidating the model removes that timer for
        // good, while its passwords can still be read and written.
        model->invalidate();
    }

    void TearDown() override { QVXFritzBoxPasswordStore::install(nullptr); }

    std::shared_ptr<QVXFritzBox> model;
};

TEST_F(QVXFritzBoxKeychainTest, BoxPasswordIsAnInternetPasswordNamedByTheBox)
{
    start(TestDesktopSession::Keyring::Unlocked);
    EXPECT_EQ(model->boxPassword(), QString()); // no item: no password, no failure

    ASSERT_TRUE(model->setBoxPassword(QStringLiteral("pässwört €")).ok());
    // Read past the model, so this shows that the password reached the keyring under the host's
    // name and was not merely remembered.
    const Result<QString> stored = Keychain::findPassword(Keychain::boxPasswordItem(host));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, QStringLiteral("pässwört €"));
    EXPECT_EQ(model->boxPassword(), QStringLiteral("pässwört €"));

    // Read anew each time: a change made elsewhere is seen.
    ASSERT_TRUE(Keychain::changePassword(Keychain::boxPasswordItem(host), QStringLiteral("elsewhere")).ok());
    EXPECT_EQ(model->boxPassword(), QStringLiteral("elsewhere"));

    // An empty password removes the item; a new one adds it again.
    ASSERT_TRUE(model->setBoxPassword(QString()).ok());
    // The item itself has to be gone; one left behind with an empty password would be found
    // without an error.
    EXPECT_TRUE(Keychain::findPassword(Keychain::boxPasswordItem(host))
                    .error()
                    .is(QVXKeychainErrorDomain, QVXKeychainErrorItemNotFound));
    ASSERT_TRUE(model->setBoxPassword(QString()).ok()); // nothing to remove is no failure
    ASSERT_TRUE(model->setBoxPassword(QStringLiteral("again")).ok());
    EXPECT_EQ(model->boxPassword(), QStringLiteral("again"));
}

TEST_F(QVXFritzBoxKeychainTest, StoragePasswordIsItsOwnItem)
{
    start(TestDesktopSession::Keyring::Unlocked);
    ASSERT_TRUE(model->setBoxPassword(QStringLiteral("box")).ok());
    ASSERT_TRUE(model->setStoragePassword(QStringLiteral("usb")).ok());
    // Both items belong to the same host, yet storing "usb" leaves "box" as it was.
    EXPECT_EQ(*Keychain::findPassword(Keychain::storagePasswordItem(host)), QStringLiteral("usb"));
    EXPECT_EQ(model->boxPassword(), QStringLiteral("box"));
    // The FTP login stays empty until the box is known to have a storage password, even with one
    // stored.
    model->setHasStoragePassword(true);
    EXPECT_EQ(model->ftpLogin(), QStringLiteral("ftpuser:usb"));

    // A typed password the user wants kept goes into the keyring once it worked.
    model->setEnteredStoragePassword(QStringLiteral("typed"));
    // What was typed comes before the stored "usb", although the keyring is not changed until the
    // password is accepted.
    EXPECT_EQ(model->storagePassword(), QStringLiteral("typed"));
    ASSERT_TRUE(model->acceptEnteredStoragePassword().ok());
    EXPECT_EQ(*Keychain::findPassword(Keychain::storagePasswordItem(host)), QStringLiteral("typed"));
}

TEST_F(QVXFritzBoxKeychainTest, WithoutAKeyringPasswordsFailLoudlyAndNothingIsLost)
{
    start(TestDesktopSession::Keyring::None);
    // Has to exist before the password is read, or the error line looked for below would not be
    // captured.
    Log::Capture log;
    EXPECT_EQ(model->boxPassword(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzBox> some error on keychain operation")));

    model->setEnteredBoxPassword(QStringLiteral("typed"));
    const VoidResult stored = model->acceptEnteredBoxPassword();
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().domain(), QVXKeychainErrorDomain);
    // The failed store must not cost the user what was typed: it stays in use for this run.
    EXPECT_EQ(model->boxPassword(), QStringLiteral("typed"));
    // Neither the failure nor the later read may write the password itself to the log.
    EXPECT_FALSE(log.contains(QStringLiteral("typed")));
}

} // namespace
