// The delegate's start-up and its reactions to the settings: the defaults,
// the old settings file, the settings that start detection or drop the
// monitor, the status item, the fax domain's country, the administrator right
// and the firmware dialog.
#include "tests/Parlovo/App/ParlovoTestSupport.h"

#include "Library/QVXFirstRunInstaller/QVXFirstRunInstaller.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanels.h"
#include "Parlovo/App/QVXStatusItem.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/MainWindow/QVXFritzUIController.h"
#include "Parlovo/MainWindow/QVXReadMeController.h"
#include "Parlovo/Preferences/QVXPreferencesController.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Parlovo/Store/ListEntry.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"
#include "tests/support/StandInPolkitAuthority.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

using namespace std::chrono_literals;

TEST_F(ParlovoTest, AFirstStartRegistersEveryDefaultAndEndsTheFirstRun)
{
    // The failure flag and the cache folder stand for what an earlier run left behind; the start
    // has to remove both.
    settings().setValue(QVXCallMonitorErrored, true);
    QDir().mkpath(Paths::userCacheFolder() + QStringLiteral("/parlovo/old"));
    QVXParlovo &parlovo = launch();

    const QVariantMap expected{
        {QVXEnableCallMonitor, true},       {QVXMonitorInboundCallsKey, true}, {QVXMonitorOutboundCallsKey, true},
        {QVXUseDesktopNotificationsKey, false}, {QVXCUPSDebugLoggingKey, false}, {FritzUIWindowWasOpenKey, true},
        {ShowGlobalMenuKey, true},          {HideDockIconKey, true},           {QVXFirstRunKey, true},
        {QVXUDDontUseStorage, false},       {SUCheckAtStartupKey, true},       {SUScheduledCheckIntervalKey, 604800},
    };
    // Going through the table key by key lets a failure name the setting concerned.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(settings().value(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_FALSE(settings().value(QVXMonitorActionsKey).toMap().isEmpty());
    // Asks for a stored value, so that a registered default could not be mistaken for the flag set
    // above.
    EXPECT_FALSE(settings().hasStoredValue(QVXCallMonitorErrored));
    EXPECT_FALSE(QFileInfo::exists(Paths::userCacheFolder() + QStringLiteral("/parlovo")));
    // Until detection has run: fax support assumed, nothing known.
    EXPECT_TRUE(parlovo.capiSupportDetected());
    EXPECT_TRUE(parlovo.boxTypeString().isNull());
    EXPECT_TRUE(parlovo.boxProblemString().isNull());
    EXPECT_EQ(QVXParlovoProtocol::current(), &parlovo);

    // Detection waits its 10 s.
    m_clock->advance(9s);
    // At 9 s of the 10 s no probe may have been sent, and the one second added below completes the
    // delay. The short real wait gives a probe sent too early the chance to show up.
    QTest::qWait(50);
    EXPECT_EQ(m_probes, 0);
    m_clock->advance(1s);
    EXPECT_TRUE(waitForProbes(1));

    parlovo.applicationWillTerminate();
    // The same key was true in the table above: the first run lasts until the application quits,
    // not merely until it has started.
    EXPECT_FALSE(settings().boolValue(QVXFirstRunKey));
}

// Which runs of the first-run installer a start made, in order: true ignoring earlier installations.
QList<bool> installerRuns(const Log::Capture &log)
{
    QList<bool> runs;
    for (const QString &line : log.lines()) {
        // The longer text has to be tried first. It contains the shorter one, so in the other
        // order every run would be recorded as false.
        if (line.contains(QStringLiteral("looking at the installation, to put back")))
            runs.append(true);
        else if (line.contains(QStringLiteral("looking at the installation")))
            runs.append(false);
    }
    return runs;
}

// Two starts in one test: the first run, then a later one with the installation version already
// stored. The log is the only witness of the installer here, and each start gets its own capture,
// the first ending with its block.
TEST_F(ParlovoTest, TheInstallerLooksTwiceOnTheFirstRunAndOnceLater)
{
    {
        Log::Capture log;
        QVXParlovo &first = launch();
        // The first run opens the preferences as well.
        ASSERT_TRUE(first.preferencesWindow());
        EXPECT_TRUE(first.preferencesWindow()->isVisible());
        // Quitting drops runs not yet begun: both are waited for first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return installerRuns(log).size() >= 2; }, 20000));
        first.applicationWillTerminate();
        // The order counts: first the run that ignores earlier installations, then the one that
        // takes them into account.
        EXPECT_EQ(installerRuns(log), (QList<bool>{true, false}));
        // Nothing is installed under the test's root: no installation is counted.
        EXPECT_EQ(settings().integerValue(QVXFirstRunVersionKey), 0);
    }
    // The first delegate must be gone before another is launched. The quit it began is kept
    // outside it and has to be reset as well, or the second start's work would be dropped as if
    // the application were still quitting.
    m_parlovo.reset();
    MainThreadWork::resetQuitForTesting();
    settings().setValue(QVXFirstRunVersionKey, QVXFirstRunInstaller::InstallationVersion);
    Log::Capture log;
    QVXParlovo &later = launch();
    // Quitting the first start ended the first run, so the preferences no longer open by
    // themselves.
    EXPECT_FALSE(later.preferencesWindow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installerRuns(log).isEmpty(); }, 20000));
    // The wait above ends with the first run seen; this leaves time for an unwanted second one to
    // appear in the log.
    QTest::qWait(100);
    later.applicationWillTerminate();
    EXPECT_EQ(installerRuns(log), QList<bool>{false});
}

TEST_F(ParlovoTest, TheFaxRefreshReadsTheSentFaxesIntoTheStore)
{
    QVXParlovo &parlovo = launch();
    // Detection has not run, as the test clock is never moved here, so the test itself sets what
    // the box's storage would otherwise have been found to be.
    parlovo.fritzBox()->setStorageAccessEnabled(true);
    parlovo.fritzBox()->setStorageAnalyzed(true);
    const QString folder = *QVXFritzDataManager::basePathForSentFaxes();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The name is made of parts joined by underscores, and the fifth, "Dr. Muster", is expected as
    // the entry's name. Its blank and its full stop check that neither is taken for a separator.
    const QString name = QStringLiteral("alice_18_2024.03.12_11.00.00_Dr. Muster_Report.pdf");
    ASSERT_TRUE(writePdf(folder + u'/' + name, 1));
    // What the shared fax intake asks for once it has taken a copy in.
    parlovo.dataManager()->refreshFax();
    StoreContext &store = parlovo.dataManager()->managedObjectContext();
    // The refresh need not be finished when refreshFax() returns, so the entry is looked up
    // repeatedly, for up to 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FaxListEntry::withFileName(store, name).has_value(); }, 20000));
    EXPECT_EQ(FaxListEntry::withFileName(store, name)->name(), QStringLiteral("Dr. Muster"));
}

TEST_F(ParlovoTest, PrintLoggingThatCannotBeSwitchedOnIsPutBackAndSaysWhy)
{
    // No helper tool under the test's root: the switch fails.
    QVXParlovo &parlovo = launch();
    // Storing the value succeeds; it is the switching that follows from it which fails. The test
    // therefore waits for the alert before it looks at the setting again.
    ASSERT_TRUE(settings().setValue(QVXCUPSDebugLoggingKey, true).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return parlovo.cupsDebugLoggingAlert() != nullptr; }, 20000));
    EXPECT_FALSE(settings().boolValue(QVXCUPSDebugLoggingKey));
    // Keeps the text in front of the first %@ placeholder, or the whole text if it has none,
    // because what is filled in there is not known to the test.
    const QString notOn = Localized::string(QStringLiteral("CupsDebugLoggingNotOn")).section(QStringLiteral("%@"), 0, 0);
    EXPECT_TRUE(parlovo.cupsDebugLoggingAlert()->text().startsWith(notOn)) << qPrintable(parlovo.cupsDebugLoggingAlert()->text());
    // The setting put back is not switched again.
    QTest::qWait(200);
    EXPECT_FALSE(settings().boolValue(QVXCUPSDebugLoggingKey));
}

TEST(ParlovoDefaults, TheCountryComesFromTheLocaleWhenItHasOne)
{
    EXPECT_EQ(QVXParlovo::registeredDefaults(QLocale(QLocale::German, QLocale::Austria)).value(QVXTelephoneCountry),
              QStringLiteral("AT"));
    // The C locale names no country. The key must then be missing altogether, not present with an
    // empty value, while the other defaults are still there.
    const QVariantMap posix = QVXParlovo::registeredDefaults(QLocale::c());
    EXPECT_FALSE(posix.contains(QVXTelephoneCountry));
    EXPECT_TRUE(posix.contains(QVXFritzHostNameKey));
}

TEST(ParlovoPreferencesFile, TheOldFileIsRenamedUnlessTheNewOneIsThere)
{
    // Stands before the folder is asked for, so that the paths below lie in the temporary
    // environment.
    TemporaryEnvironment environment;
    const QString folder = Paths::userConfigFolder();
    const QString oldFile = folder + QStringLiteral("/de.talvoren.parlovoSuite.plist");
    const QString newFile = folder + QStringLiteral("/de.wexmure.parlovoSuite.plist");
    // The file is closed when the lambda returns, so its bytes are written out before the rename
    // looks at it. A failed ASSERT leaves only the lambda, not the test.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(oldFile, "old");
    QVXParlovo::renamePrefsFile();
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    QFile renamed(newFile);
    ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(renamed.readAll(), QByteArray("old"));

    // Now both files exist. The new one must keep "old" and the old one must stay where it is, so
    // settings already in use are not overwritten by a leftover file.
    write(oldFile, "older");
    QVXParlovo::renamePrefsFile();
    EXPECT_TRUE(QFileInfo::exists(oldFile));
    QFile kept(newFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}

TEST_F(ParlovoTest, AChangedCountryReachesTheFaxSettingsOfEveryUser)
{
    // Launched before the setting is changed, because it is the running delegate's reaction to the
    // change that writes the fax domain.
    launch();
    settings().setValue(QVXTelephoneCountry, QStringLiteral("CH"));
    const Result<QVariantMap> fax = QVXHostPreferences::read(QVXFaxDefaultsDomain);
    ASSERT_TRUE(fax.ok()) << qPrintable(fax.error().localizedDescription());
    EXPECT_EQ(fax->value(QVXFaxTelephoneCountryKey).toString(), QStringLiteral("CH"));
    // Settings for every user would normally lie outside the user's own folders; this makes sure
    // that the test's write stayed under its own root.
    EXPECT_TRUE(QVXHostPreferences::fileFor(QVXFaxDefaultsDomain).startsWith(m_environment.root()));
}

TEST_F(ParlovoTest, TheAreaCodeIsStoredWithoutBlanksAndTrunkPrefix)
{
    settings().setValue(QVXTelephoneCountry, QStringLiteral("DE"));
    QVXParlovo &parlovo = launch();
    // In " 0 30 12 " the blanks go first, giving "03012", and then the leading 0, giving "3012".
    // The other order would miss the 0 behind the blank. "40" does not begin with 0 and stays as
    // it is.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral(" 0 30 12 "), QStringLiteral("3012")},
        {QStringLiteral("089"), QStringLiteral("89")},
        {QStringLiteral("40"), QStringLiteral("40")},
    };
    for (const auto &[typed, stored] : cases) {
        SCOPED_TRACE(qPrintable(typed));
        settings().setValue(QVXTelephoneAreaCode, typed);
        // Nothing waits between writing and reading: the corrected value has to be in place when
        // setValue() returns, and the numbering must already use it.
        EXPECT_EQ(settings().stringValue(QVXTelephoneAreaCode), stored);
        EXPECT_EQ(parlovo.numbering()->telephoneAreaCode(), stored);
    }
}

TEST_F(ParlovoTest, AnotherHostStartsADetectionRun)
{
    launch();
    // An address of this test's network where no box is.
    const QHostAddress nobody(m_network.networkAddress().toIPv4Address() + 200);
    // The test clock is not moved, so this run has to start from the change of host and not from
    // the delay after the launch.
    settings().setValue(QVXFritzHostNameKey, nobody.toString());
    ASSERT_TRUE(waitForProbes(1));
    ASSERT_TRUE(waitUntilDetectionIdle());
    // Fax support was assumed until a detection had run; a run that finds no box takes that back.
    EXPECT_FALSE(m_parlovo->capiSupportDetected());
    EXPECT_EQ(m_parlovo->boxProblemString(), QStringLiteral("IP address not valid or monitoring off!"));
    // A monitor is installed even though no box answered, and it points to the new host.
    EXPECT_EQ(m_parlovo->monitor()->boxHost(), nobody.toString());
}

TEST_F(ParlovoTest, SwitchingTheMonitorOnClearsItsFailureAndDetects)
{
    QVXParlovo &parlovo = launch();
    // Switched off first, so that the later true is a real change, with the failure flag set in
    // between as a failed monitor would leave it.
    settings().setValue(QVXEnableCallMonitor, false);
    settings().setValue(QVXCallMonitorErrored, true);
    settings().setValue(QVXEnableCallMonitor, true);
    // The flag must be gone at once, before detection has had time to do anything.
    EXPECT_FALSE(settings().boolValue(QVXCallMonitorErrored));
    EXPECT_TRUE(waitForProbes(1));
    ASSERT_TRUE(waitUntilDetectionIdle());
    EXPECT_TRUE(parlovo.monitor());
}

TEST_F(ParlovoTest, AFailedMonitorIsDropped)
{
    QVXParlovo &parlovo = launch();
    ASSERT_TRUE(parlovo.installMonitorForHost(m_box->address().toString()));
    ASSERT_TRUE(parlovo.monitor());
    // The test writes the flag itself instead of breaking the connection, since the delegate
    // reacts to the setting. The monitor may go in a later turn of the event loop, hence the wait.
    settings().setValue(QVXCallMonitorErrored, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return parlovo.monitor() == nullptr; }, 5000));
}

// The main window shown now, without making one.
QVXFritzUIController *shownMainWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // A window that exists but is hidden does not count, so a closed main window gives null
        // here.
        if (auto *main = qobject_cast<QVXFritzUIController *>(window); main && main->isVisible())
            return main;
    }
    return nullptr;
}

TEST_F(ParlovoTest, TheFirstLaunchShowsTheMainWindowAndTheReadMe)
{
    QVXParlovo &parlovo = launch();
    EXPECT_EQ(shownMainWindow(), parlovo.uiController());
    ASSERT_NE(parlovo.readMe().window(), nullptr);
    EXPECT_TRUE(parlovo.readMe().window()->isVisible());
}

TEST_F(ParlovoTest, AClosedMainWindowStaysClosedUntilActivated)
{
    // Stands for a previous session that ended with the main window closed; it has to be set
    // before the launch, which reads it.
    settings().setValue(FritzUIWindowWasOpenKey, false);
    QVXParlovo &parlovo = launch();
    EXPECT_EQ(shownMainWindow(), nullptr);
    parlovo.reopen();
    EXPECT_EQ(shownMainWindow(), parlovo.uiController());
    // Reopening also records the window as open.
    EXPECT_TRUE(settings().boolValue(FritzUIWindowWasOpenKey));
    // One window for the life of the application.
    parlovo.uiController()->close();
    // Asked for after the closing, then compared after the reopening: the same window must come
    // back, not a second one.
    QVXFritzUIController *first = parlovo.uiController();
    parlovo.reopen();
    EXPECT_EQ(parlovo.uiController(), first);
}

// The fax log windows shown now.
QList<FaxLogController *> shownFaxLogs()
{
    QList<FaxLogController *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Hidden logs are skipped, so the list tells what the user sees and not what has been
        // created.
        if (auto *log = qobject_cast<FaxLogController *>(window); log && log->isVisible())
            shown.append(log);
    }
    return shown;
}

TEST_F(ParlovoTest, TheMainWindowsFaxLogItemShowsOneFaxLogWindow)
{
    QVXParlovo &parlovo = launch();
    auto *item = parlovo.uiController()->findChild<QAction *>(QStringLiteral("MainWindowFaxLog"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(shownFaxLogs().isEmpty());
    item->trigger();
    const QList<FaxLogController *> first = shownFaxLogs();
    ASSERT_EQ(first.size(), 1);
    first.front()->close();
    item->trigger();
    // The lists hold pointers, so equality means that the very same window is shown again and that
    // no other has joined it.
    EXPECT_EQ(shownFaxLogs(), first);
    EXPECT_NE(parlovo.uiController()->findChild<QAction *>(QStringLiteral("MainWindowSharedFaxLog")), nullptr);
}

// Checks the menu's contents and order, then that its entries work, and last that the item goes
// and comes back with its setting.
TEST_F(ParlovoTest, TheStatusItemFollowsItsSetting)
{
    QVXParlovo &parlovo = launch();
    ASSERT_TRUE(parlovo.statusItem());
    QStringList items;
    QAction *preferences = nullptr;
    QAction *showMainWindow = nullptr;
    for (QAction *action : parlovo.statusItem()->menu()->actions()) {
        if (action->isSeparator())
            continue;
        items.append(action->text());
        // The preferences entry is found by its role and the main window's by its localized text;
        // both pointers are null if nothing matched, which is checked before they are used.
        if (action->menuRole() == QAction::PreferencesRole)
            preferences = action;
        if (action->text() == Localized::string(QStringLiteral("StatusItemShowMainWindow")))
            showMainWindow = action;
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("Dial…"), Localized::string(QStringLiteral("StatusItemShowMainWindow")),
                                  QStringLiteral("Recent Calls"), QStringLiteral("Create Support File…"),
                                  QStringLiteral("Create Box Description…"), QStringLiteral("Preferences…"),
                                  QStringLiteral("Quit")}));
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(QKeySequence::Preferences));
    preferences->trigger();
    ASSERT_TRUE(parlovo.preferencesWindow());
    EXPECT_TRUE(parlovo.preferencesWindow()->isVisible());
    ASSERT_NE(showMainWindow, nullptr);
    showMainWindow->trigger();
    EXPECT_TRUE(parlovo.uiController()->isVisible());
    // The entries collected above belong to the menu of this status item, so they must not be used
    // from here on. Switching the setting on again provides a new item.
    settings().setValue(ShowGlobalMenuKey, false);
    EXPECT_FALSE(parlovo.statusItem());
    settings().setValue(ShowGlobalMenuKey, true);
    EXPECT_TRUE(parlovo.statusItem());
}

// --- The administrator right, decided by a stand-in polkit authority

class ParlovoAuthorizationTest : public ParlovoTest
{
protected:
    void SetUp() override
    {
        // The authority is put on the session's system bus before a test launches the delegate,
        // because the delegate asks for the right as soon as it starts.
        ParlovoTest::SetUp();
        m_authority = std::make_unique<StandInPolkitAuthority>(TestDesktopSession::start(TestDesktopSession::Keyring::None)
                                                                   .systemBus()
                                                                   .address());
        ASSERT_TRUE(m_authority->isRunning());
    }

    // Counts the checks the authority has received. The answer to the last one may still be on its
    // way, so tests wait separately for its effect.
    bool waitForChecks(qsizetype count)
    {
        return QTest::qWaitFor([&] { return m_authority->checks().size() >= count; }, 10000);
    }

    std::unique_ptr<StandInPolkitAuthority> m_authority;
};

TEST_F(ParlovoAuthorizationTest, AtStartTheRightIsHeldOnlyWhenGrantedWithoutAPrompt)
{
    // The first answer is for a check without a prompt, the second for one that allows it. The
    // silent check at the start is thus refused, and only the toggle can succeed.
    m_authority->answer(QVXParlovo::AdministerAction, StandInPolkitAuthority::Answer::Challenge,
                        StandInPolkitAuthority::Answer::Authorized);
    QVXParlovo &parlovo = launch();
    ASSERT_TRUE(waitForChecks(1));
    // Leaves time for the answer to arrive; without it the right could look refused merely because
    // nothing had come back yet.
    QTest::qWait(100);
    EXPECT_FALSE(parlovo.authorizationAvailable());
    const StandInPolkitAuthority::Check check = m_authority->checks().first();
    EXPECT_FALSE(check.interactionAllowed);
    EXPECT_EQ(check.subjectKind, QStringLiteral("unix-process"));
    // The check must name this very process as the one asking for the right.
    EXPECT_EQ(qint64(check.pid), QCoreApplication::applicationPid());

    // The toggle asks with a prompt allowed.
    parlovo.toggleAuthorization(true);
    ASSERT_TRUE(waitForChecks(2));
    EXPECT_TRUE(m_authority->checks().at(1).interactionAllowed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return parlovo.authorizationAvailable(); }, 5000));
    EXPECT_EQ(parlovo.toggleAuthorizationTitle(), QStringLiteral("Disable authorized changes"));
    // The argument is true both times, yet this call gives the right up: the toggle goes by what
    // is held, not by its argument. Giving up needs no question, so the number of checks stays at
    // two.
    parlovo.toggleAuthorization(true);
    EXPECT_FALSE(parlovo.authorizationAvailable());
    EXPECT_EQ(m_authority->checks().size(), 2);
}

TEST_F(ParlovoAuthorizationTest, GrantedWithoutAPromptItIsHeldFromTheStart)
{
    // With a grant the silent check at the start already succeeds, so the right arrives without
    // the toggle ever being used.
    m_authority->grant(QVXParlovo::AdministerAction);
    QVXParlovo &parlovo = launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return parlovo.authorizationAvailable(); }, 10000));
}

TEST_F(ParlovoTest, WithoutPolkitTheRightIsNotHeld)
{
    // A system bus on which no authority runs.
    ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().isRunning());
    QVXParlovo &parlovo = launch();
    parlovo.toggleAuthorization(true);
    // A right that is never granted gives no event to wait for, so the failed request gets a fixed
    // time to come back.
    QTest::qWait(500);
    EXPECT_FALSE(parlovo.authorizationAvailable());
}

// --- The firmware dialog

TEST_F(ParlovoTest, AChangedFirmwareAsksOnceAndIsNotAskedAgain)
{
    // The type remembered from earlier differs from the one found below, and this difference is
    // what brings up the dialog.
    settings().setValue(FritzFirmwareKey, QStringLiteral("FRITZ!Box 7170"));
    QVXParlovo &parlovo = launch();
    const QVariantMap found{{QVXFritzBoxHTTPHostNameKey, m_box->address().toString()},
                            {QVXFritzBoxTypeStringKey, QStringLiteral("FRITZ!Box 7490")}};
    // The host name in the posted values has to match the box in use. The short wait lets the
    // event loop bring up a dialog before the test looks for it.
    const auto post = [&](const QVariantMap &info) {
        NotificationCenter::defaultCenter().post(QVXFritzBoxFirmwareFoundNotification, parlovo.fritzBox().get(), info);
        QTest::qWait(20);
    };
    // Another host's box is none of ours.
    post({{QVXFritzBoxHTTPHostNameKey, QStringLiteral("other.test")}, {QVXFritzBoxTypeStringKey, QStringLiteral("X")}});
    EXPECT_FALSE(parlovo.firmwareSheet());

    post(found);
    ASSERT_TRUE(parlovo.firmwareSheet());
    EXPECT_EQ(parlovo.boxTypeString(), QStringLiteral("FRITZ!Box 7490"));
    QMessageBox *sheet = parlovo.firmwareSheet();
    // The same pointer must come back: a repeated report while the question is open neither
    // replaces the sheet nor adds another.
    post(found);
    EXPECT_EQ(parlovo.firmwareSheet(), sheet) << "one sheet at a time";

    sheet->button(QMessageBox::Cancel)->click();
    QTest::qWait(20);
    EXPECT_FALSE(parlovo.passwordPanels().boxPasswordPanel());
    // Cancelling declines only the password panel. The new type is remembered all the same, and
    // that is why the next report of it brings up no sheet.
    EXPECT_EQ(settings().stringValue(FritzFirmwareKey), QStringLiteral("FRITZ!Box 7490"));
    post(found);
    EXPECT_FALSE(parlovo.firmwareSheet()) << "the type answered for asks no more";
}

TEST_F(ParlovoTest, ConfirmingTheFirmwareDialogAsksForThePasswordsAgain)
{
    settings().setValue(FritzFirmwareKey, QStringLiteral("FRITZ!Box 7170"));
    QVXParlovo &parlovo = launch();
    // The sender is null this time, so the report has to be accepted for the host it names and not
    // for the object it comes from.
    NotificationCenter::defaultCenter().post(QVXFritzBoxFirmwareFoundNotification, nullptr,
                                             {{QVXFritzBoxHTTPHostNameKey, m_box->address().toString()},
                                              {QVXFritzBoxTypeStringKey, QStringLiteral("FRITZ!Box 7490")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return parlovo.firmwareSheet() != nullptr; }, 2000));
    // The counterpart of cancelling: only this button leads on to the panel for the box's
    // password, which may open a little later and is therefore waited for.
    parlovo.firmwareSheet()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return parlovo.passwordPanels().boxPasswordPanel() != nullptr; }, 2000));
}

} // namespace
