#include "DialPlugins/DialHelpers.h"

#include "Platform/ApplicationBus.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "tests/DialPlugins/DialTesting.h"
#include "tests/support/SchemeHandlerDesktop.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WidgetTesting.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

// parlovo on the session bus, as far as the dial helpers see it.
class StandInApplication : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    QStringList opened;

public slots:
    // The parameter types give the D-Bus signature "as" and "a{sv}"; with others, a call to the
    // standard Open method would not find this slot.
    void Open(const QStringList &uris, const QVariantMap &) { opened.append(uris); }
    void Activate(const QVariantMap &) {}
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &) {}
};

namespace {

// Takes the process's environment at the time of the call, so variables changed by a test before
// it reach the helper. Logging to stderr is what lets tests search errorOutput, and the offscreen
// platform needs no display.
QProcessEnvironment helperEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PARLOVO_LOG_STDERR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

class MenolinTest : public ::testing::Test
{
protected:
    // The clipboard belongs to the whole process; text left by an earlier test would be dialled
    // when menolin() gets no text.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }

    int menolin(const QStringList &arguments) { return DialHelpers::menolin(arguments, desktop); }

    RecordingDesktopServices desktop;
};

TEST_F(MenolinTest, TheTextGivenIsCheckedChangedAndOpened)
{
    struct Case
    {
        QStringList arguments;
        const char *opened;
    };
    // Spaces and slashes turn into dashes. A semicolon does too in plain text, but in a tel URL it
    // starts a parameter and stays. x-immediate survives only together with --immediate.
    const QList<Case> cases = {
        {{QStringLiteral("--immediate"), QStringLiteral("030 123/45")}, "tel:030-123-45;x-immediate"},
        {{QStringLiteral("tel:030;phone-context=x")}, "tel:030;phone-context=x"},
        {{QStringLiteral("tel:0900123;x-immediate")}, "tel:0900123"},
        {{QStringLiteral("030;123")}, "tel:030-123"},
    };
    for (const Case &c : cases) {
        desktop.openedUrls.clear();
        EXPECT_EQ(menolin(c.arguments), DialHelpers::HandedOver) << qPrintable(c.arguments.join(u' '));
        EXPECT_EQ(desktop.openedUrls, QList<QUrl>{QUrl(QString::fromUtf8(c.opened))}) << qPrintable(c.arguments.join(u' '));
    }
}

TEST_F(MenolinTest, WithoutATextTheSelectionIsDialled)
{
    // The surrounding blank and line break are trimmed before the inner space becomes a dash.
    QGuiApplication::clipboard()->setText(QStringLiteral(" 030 1234\n"));
    EXPECT_EQ(menolin({}), DialHelpers::HandedOver);
    EXPECT_EQ(desktop.openedUrls, QList<QUrl>{QUrl(QStringLiteral("tel:030-1234"))});
}

TEST_F(MenolinTest, NothingToDialOpensNothingAndSaysSo)
{
    Log::Capture log;
    EXPECT_EQ(menolin({}), DialHelpers::NothingToDial) << "nothing selected";
    EXPECT_TRUE(log.contains(QStringLiteral("Menolin: unhandled selection: ")));
    EXPECT_EQ(menolin({QStringLiteral("file:///etc/passwd")}), DialHelpers::NothingToDial);
    EXPECT_TRUE(log.contains(QStringLiteral("Menolin: unhandled selection: file:///etc/passwd")));
    EXPECT_TRUE(desktop.openedUrls.isEmpty());

    // An unknown option and a second number are both usage errors, even though "030" alone could
    // be dialled.
    EXPECT_EQ(menolin({QStringLiteral("--now"), QStringLiteral("030")}), DialHelpers::Usage);
    EXPECT_EQ(menolin({QStringLiteral("030"), QStringLiteral("040")}), DialHelpers::Usage);
    // Set last, since it makes the desktop turn down every URL from here on.
    desktop.refuse = true;
    EXPECT_EQ(menolin({QStringLiteral("030")}), DialHelpers::NotHandedOver);
}

TEST(MenolinProgram, ReachesTheDesktopsHandlerOfTel)
{
    TemporaryEnvironment environment;
    TestDesktopSession::start(TestDesktopSession::Keyring::None);
    const SchemeHandlerDesktop handler(environment, QStringLiteral("tel"));
    EXPECT_EQ(runHelper(QStringLiteral(MENOLIN_PROGRAM), {QStringLiteral("--immediate"), QStringLiteral("030 123/45")},
                        helperEnvironment()).exitCode, 0);
    ASSERT_TRUE(handler.waitForHandled(1));
    EXPECT_EQ(handler.handled(), QStringList{QStringLiteral("tel:030-123-45;x-immediate")});

    const HelperRun refused = runHelper(QStringLiteral(MENOLIN_PROGRAM), {QStringLiteral("smb://host/share")}, helperEnvironment());
    EXPECT_EQ(refused.exitCode, DialHelpers::NothingToDial);
    EXPECT_TRUE(refused.errorOutput.contains("Menolin: unhandled selection: smb://host/share"));
    // Nothing announces that a call did not happen, so a wrong second hand-over gets 200 ms to
    // show up.
    QTest::qWait(200);
    EXPECT_EQ(handler.handled().size(), 1);
}

class AddressBookActionTest : public ::testing::Test
{
protected:
    void SetUp() override { TestDesktopSession::start(TestDesktopSession::Keyring::None); }

    TemporaryEnvironment environment;
};

TEST_F(AddressBookActionTest, TheRunningParlovoGetsTheURL)
{
    // start() is called again only for the session it returns. The connection has a name of its
    // own, which the disconnect at the end must repeat.
    QDBusConnection bus = QDBusConnection::connectToBus(TestDesktopSession::start(TestDesktopSession::Keyring::None).sessionBus().address(),
                                                        QStringLiteral("stand-in parlovo"));
    StandInApplication parlovo;
    // The object is exported before the name is taken, so nobody can find the service without its
    // object.
    ASSERT_TRUE(bus.registerObject(ApplicationBus::objectPath(), &parlovo, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QVXApplicationBusName));
    struct Case
    {
        const char *program;
        const char *number;
        const char *url;
    };
    // Both programs build the same URL, but only Orvandel's asks to dial at once. In a contact's
    // number a semicolon becomes a dot, not the dash Menolin puts there.
    const Case cases[] = {
        {KISPERL_PROGRAM, "030 123/45", "dialWithFritz:030-123-45"},
        {ORVANDEL_PROGRAM, "030 123/45", "dialWithFritz:030-123-45;x-immediate"},
        {KISPERL_PROGRAM, "030;45", "dialWithFritz:030.45"},
    };
    for (const Case &c : cases) {
        parlovo.opened.clear();
        EXPECT_EQ(runHelper(QString::fromLatin1(c.program), {QString::fromUtf8(c.number)}, helperEnvironment()).exitCode, 0);
        EXPECT_EQ(parlovo.opened, QStringList{QString::fromUtf8(c.url)}) << c.program << " " << c.number;
    }
    // Gives the name back, so later tests on the same session find no running parlovo.
    bus.unregisterService(QVXApplicationBusName);
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in parlovo"));
}

TEST_F(AddressBookActionTest, WithoutARunningParlovoTheInstalledOneIsStartedWithTheURL)
{
    const QString parlovo = Paths::installedProgram(QStringLiteral("parlovo"));
    const QString record = environment.path() + QStringLiteral("/started");
    // The script writes each argument followed by "|", so a second argument would be visible. It
    // writes to a side file and renames it, so once the record exists it is complete.
    TestFiles::write(parlovo, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1.part'\nmv '%1.part' '%1'\n").arg(record).toUtf8(), 0755);

    EXPECT_EQ(runHelper(QStringLiteral(ORVANDEL_PROGRAM), {QStringLiteral("030 123/45")}, helperEnvironment()).exitCode, 0);
    // The helper's exit does not show that the started program has finished, so the record is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 20000));
    EXPECT_EQ(TestFiles::read(record), QByteArray("dialWithFritz:030-123-45;x-immediate|")) << "the URL as its one argument";
}

TEST_F(AddressBookActionTest, ATextThatIsNoNumberOrAWrongCommandLineHandsNothingOver)
{
    const HelperRun nothing = runHelper(QStringLiteral(KISPERL_PROGRAM), {QStringLiteral("123 abc")}, helperEnvironment());
    EXPECT_EQ(nothing.exitCode, DialHelpers::NothingToDial);
    EXPECT_TRUE(nothing.errorOutput.contains("Kisperl: unhandled selection: 123 abc"));
    for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("030"), QStringLiteral("040")},
                                         QStringList{QStringLiteral("--help")}})
        EXPECT_EQ(runHelper(QStringLiteral(ORVANDEL_PROGRAM), arguments, helperEnvironment()).exitCode, DialHelpers::Usage);
    EXPECT_FALSE(QFileInfo::exists(Paths::installedProgram(QStringLiteral("parlovo"))));
}

} // namespace

#include "DialHelpersTest.moc"
