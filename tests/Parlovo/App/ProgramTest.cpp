// The program as other programs meet it: the Services on the session bus and
// the desktop entry's actions (a text checked where it enters, a service code
// only shown), a second start handing its --dial-now over, and quitting on
// SIGTERM while a run waits, with the store saved and the first run ended.
#include "tests/Parlovo/App/ParlovoTestSupport.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeychainPasswordStore.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Parlovo/App/QVXParlovoApplication.h"
#include "Parlovo/App/QVXServicesAdaptor.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Platform/ApplicationBus.h"
#include "tests/fakebox/capi/CapiProbeResponder.h"
#include "tests/fakebox/web/ClickToDial.h"
#include "tests/fakebox/web/WebInterfaceService.h"
#include "tests/support/PrivateBus.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;

// Calls from a connection of its own, as another program does, while this thread's events go on.
QDBusMessage callFromOtherProgram(const QString &interface, const QString &member, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(ApplicationBus::applicationId(), ApplicationBus::objectPath(),
                                                          interface, member);
    message.setArguments(arguments);
    // A named connection is separate from sessionBus(), so the message travels through the bus
    // daemon instead of being handed over inside the process. A later call with the same name gets
    // the same connection back.
    QDBusConnection other = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                          QStringLiteral("other program"));
    // The program that must answer lives on this very thread, so a blocking call would wait for a
    // reply that cannot be produced. The call gives up after 10 s and the loop below after 15 s,
    // so a missing reply normally comes back as an error message.
    QDBusPendingCallWatcher watcher(other.asyncCall(message, 10000));
    // The empty message returned on a timeout has the type InvalidMessage, which matches neither
    // ReplyMessage nor ErrorMessage, so it fails whichever check the test makes.
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 15000))
        return {};
    return watcher.reply();
}

QDBusMessage service(const QString &member, const QString &text)
{
    return callFromOtherProgram(QVXServicesInterface, member, {text});
}

// The program in the test process as the session's parlovo, against the dialling box.
class ServicesTest : public ParlovoTest
{
protected:
    QString fixture() const override { return QStringLiteral("dialling"); }

    void SetUp() override
    {
        ParlovoTest::SetUp();
        m_program = std::make_unique<QVXParlovoApplication>(options());
        // A value here would be an exit code; the tests need a program that goes on running.
        ASSERT_EQ(m_program->start({QStringLiteral("parlovo")}), std::nullopt);
        // The box belongs to the delegate of the started program, so password and ports can be set
        // only after start().
        const std::shared_ptr<QVXFritzBox> box = m_program->delegate()->fritzBox();
        ASSERT_TRUE(box->setBoxPassword(QStringLiteral("dial-geheim")).ok());
        // No analysis runs by itself here, so the one telephone port is given by hand.
        box->setAvailablePhonePorts({QVXFritzBoxRecords::port(QStringLiteral("Wohnzimmer"), QStringLiteral("0"), QStringLiteral("1"))});
    }

    void TearDown() override
    {
        // The program ends before the base class removes the doubles it was started with. The
        // process keeps its session bus connection between tests, so the name is given back by
        // hand and the next test can take it again.
        m_program.reset();
        QDBusConnection::sessionBus().unregisterService(ApplicationBus::applicationId());
        ParlovoTest::TearDown();
    }

    QVXFritzCallManager &manager() const { return *m_program->delegate()->callManager(); }
    ClickToDial &clickToDial() const { return *m_box->service<WebInterfaceService>()->clickToDial(); }
    // The first token, or an empty text when there is none.
    QString shownNumber() const { return manager().tokenArray().value(0).toString(); }

    std::unique_ptr<QVXParlovoApplication> m_program;
};

TEST_F(ServicesTest, TheTextGoesIntoTheDialPanelOrIsDialled)
{
    // The blanks around the number are removed and the one inside stays: "  030 1234 " is shown as
    // "030 1234". This member fills the panel without dialling.
    EXPECT_EQ(service(QStringLiteral("dialWithParlovo"), QStringLiteral("  030 1234 ")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(shownNumber(), QStringLiteral("030 1234"));
    EXPECT_FALSE(manager().dialling());

    EXPECT_EQ(service(QStringLiteral("dialImmediateWithParlovo"), QStringLiteral("0301234567")).type(), QDBusMessage::ReplyMessage);
    // The reply says only that the text was taken; the dial reaches the box later, so the test
    // waits for its event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clickToDial().events().isEmpty(); }, 20000));
    // The box receives the number with a closing # added.
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("0301234567#"));
}

TEST_F(ServicesTest, WhatCouldChangeTheLineOrIsNoNumberIsNotDialled)
{
    // The request is answered as a success although nothing is dialled: a text with a service code
    // is put in the panel and left there.
    EXPECT_EQ(service(QStringLiteral("dialImmediateWithParlovo"), QStringLiteral("*21#0301234")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(shownNumber(), QStringLiteral("*21#0301234")) << "shown, waiting for the user's Dial";

    EXPECT_EQ(service(QStringLiteral("dialImmediateWithParlovo"), QString()).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(shownNumber(), QStringLiteral("*21#0301234")) << "an empty text changes nothing";

    struct Case
    {
        const char *what;
        QString text;
    };
    // 300 digits are fit to dial in all but their length, so the length alone must cause the
    // refusal. In the second text the escape ends after 1b, since the bracket is no hex digit,
    // which leaves one ESC character in the middle of the digits.
    const QList<Case> refused{{"300 characters", QString(300, u'1')}, {"a control character", QStringLiteral("0301\x1b[2J234")}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        // Both members must refuse both texts, so the check covers showing as well as dialling:
        // four calls, four errors.
        for (const QString &member : {QStringLiteral("dialWithParlovo"), QStringLiteral("dialImmediateWithParlovo")}) {
            const QDBusMessage reply = service(member, c.text);
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            EXPECT_FALSE(reply.errorMessage().isEmpty());
        }
    }
    // The number from the first step is still there, so none of the refused texts reached the
    // panel.
    EXPECT_EQ(shownNumber(), QStringLiteral("*21#0301234"));
    // A dial would arrive with a delay, so checking at once could pass before a wrong one got
    // there.
    QTest::qWait(100);
    EXPECT_TRUE(clickToDial().events().isEmpty());
}

TEST_F(ServicesTest, TheDesktopEntrysActionsTakeTheSelection)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("089 7654321"));
    // ActivateAction takes the action's name, a list of parameters and a map of platform data. The
    // last two are empty, so the number can come only from the clipboard.
    const QDBusMessage reply = callFromOtherProgram(QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"),
                                                    {QStringLiteral("dial-selection"), QVariant(QVariantList()), QVariantMap()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(shownNumber(), QStringLiteral("089 7654321"));

    // The parameter is the integer 42, not a string, and must be refused instead of converted.
    const QDBusMessage wrong = callFromOtherProgram(QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"),
                                                    {QStringLiteral("dial-now"), QVariant(QVariantList{42}), QVariantMap()});
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage) << "a number to dial is a text";
}

TEST_F(ServicesTest, ASecondStartHandsItsNumberOver)
{
    QProcess second;
    endWithTestProcess(second);
    second.start(QStringLiteral(PARLOVO_PROGRAM), {QStringLiteral("--dial-now"), QStringLiteral("0301234567")});
    // The second process hands its number to the program on this thread, so the wait has to keep
    // the event loop running; waitForFinished() would block the very answer the process needs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clickToDial().events().isEmpty(); }, 20000));
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("0301234567#"));

    QProcess wrong;
    wrong.start(QStringLiteral(PARLOVO_PROGRAM), {QStringLiteral("--dial-now")});
    // Blocking is possible here because the option without its number is refused by the new
    // process itself, with no answer needed from this thread.
    ASSERT_TRUE(wrong.waitForFinished(20000));
    EXPECT_EQ(wrong.exitCode(), 2) << "a wrong command line";
    EXPECT_TRUE(wrong.readAllStandardError().contains("--dial-now"));
}

// --- Quitting, with the real program as a child process

// A TCP port that never takes a connection in: its backlog is full, so the
// kernel drops the SYNs of further clients, whose connects hang as they do to
// a host that swallows packets.
class StalledPort
{
public:
    explicit StalledPort(const QHostAddress &address)
    {
        // The port stays 0, so the kernel picks a free one, and getsockname() reads it back.
        sockaddr_in where = {};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(address.toIPv4Address());
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t length = sizeof where;
        // If any step fails, m_port remains 0, which the test checks before using the port.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
            || ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&where), &length) != 0)
            return;
        m_port = ntohs(where.sin_port);
        // On Linux a backlog of 0 still lets one connection into the queue, and the fillers take
        // that place. They are non-blocking, because a connect whose SYN is dropped would
        // otherwise hang this constructor.
        for (int &filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr *>(&where), sizeof where);
        }
        // Gives the fillers' handshakes time to finish, so the queue is full before the port is
        // used.
        QTest::qWait(100);
    }
    // The fillers must stay open until now, as they are what keeps the queue full. Descriptors
    // still at -1 just make close() fail.
    ~StalledPort()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
    quint16 m_port = 0;
};

// Runs the real program as a child process, so the doubles installed in the test process do not
// reach it. What the two share goes through the environment, the keyring and the files below
// m_environment; the child's stderr collects in m_log. A test calls addBox(), storePassword() and
// start() in this order, then waits for a sign of progress and ends the child with terminate().
class QuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::Unlocked).sessionBus().isRunning());
        ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::Unlocked).keyring());
    }

    void TearDown() override
    {
        // A failed assertion leaves the test body early, with the child perhaps still running.
        if (m_program.state() != QProcess::NotRunning)
            endProcess(m_program);
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // Uses EXPECT because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. Callers assert the pointer instead, which is null when the box
    // could not be added.
    FakeBox *addBox(const QString &fixture)
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(fixture);
        EXPECT_TRUE(added.ok());
        EXPECT_TRUE(m_network.startNetworkServices().ok());
        m_network.applyToNetworkTargets();
        return added.ok() ? *added : nullptr;
    }

    // The box's password in the keyring, where the program finds it.
    void storePassword(const QString &password)
    {
        // The keychain store is installed just for this write, since the child process cannot see
        // a store held in the test's memory.
        QVXFritzBoxPasswordStore::install(std::make_shared<QVXFritzBoxKeychainPasswordStore>());
        const std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
        box->invalidate();
        // The name comes from the network targets, which addBox() sets, so the box has to be added
        // first.
        box->setBoxHTTPHostName(NetworkTargets::standardBoxHostName());
        ASSERT_TRUE(box->setBoxPassword(password).ok());
        QVXFritzBoxPasswordStore::install(nullptr);
    }

    void start(const QStringList &overrides = {})
    {
        const Result<QStringList> entries = m_network.applicationEnvironment(m_run.path());
        ASSERT_TRUE(entries.ok());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Overrides come last, so they replace an entry of the same name. Only the first =
        // separates name and value: "A=b=c" sets A to "b=c".
        for (const QString &entry : *entries + overrides)
            environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        // Sends the program's log to stderr, where waitForLog() looks for its lines.
        environment.insert(QStringLiteral("PARLOVO_LOG_STDERR"), QStringLiteral("1"));
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::SeparateChannels);
        endWithTestProcess(m_program);
        m_program.start(QStringLiteral(PARLOVO_PROGRAM));
        ASSERT_TRUE(m_program.waitForStarted());
    }

    // Each read takes the bytes out of the process, so they are gathered in m_log. Searching the
    // whole of it finds a line that arrived in two pieces, and also one logged before this call.
    bool waitForLog(const char *line, std::chrono::milliseconds timeout = 40s)
    {
        return QTest::qWaitFor([&] {
            m_log += m_program.readAllStandardError();
            return m_log.contains(line);
        }, int(timeout.count()));
    }

    // SIGTERM, and the program ends by itself: its exit code, or none when it took longer than 5 s.
    std::optional<int> terminate()
    {
        ::kill(pid_t(m_program.processId()), SIGTERM);
        if (!QTest::qWaitFor([&] { return m_program.state() == QProcess::NotRunning; }, 5000))
            return std::nullopt;
        // Fetches what was written on the way out, so that a failure message shows the complete
        // log.
        m_log += m_program.readAllStandardError();
        // A child killed by the signal instead of handling it counts as a crash and gives -1, so
        // it cannot be mistaken for a clean exit with 0.
        return m_program.exitStatus() == QProcess::NormalExit ? std::optional<int>(m_program.exitCode()) : std::optional<int>(-1);
    }

    // Built anew at each call from the child's settings folder.
    UserDefaults programSettings() const { return UserDefaults(QVXParlovoSuiteDomain, m_environment.path() + QStringLiteral("/config")); }

    TemporaryEnvironment m_environment;
    QTemporaryDir m_run;
    FakeBoxNetwork m_network;
    QProcess m_program;
    QByteArray m_log;
};

TEST_F(QuitTest, SIGTERMDuringTheMonitorWaitEndsAtOnceWithTheStoreSaved)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    ASSERT_TRUE(box);
    box->service<CapiProbeResponder>()->setAnswering(false);
    storePassword(QStringLiteral("tr064-geheim"));
    // Listens on the box's own address, so the override below has to change only the port.
    StalledPort stalled(box->address());
    ASSERT_NE(stalled.port(), 0);
    // The call monitor's connect now hangs, which holds the program in the wait that the signal
    // has to interrupt.
    start({QStringLiteral("PARLOVO_PORT_CALLMONITOR=%1").arg(stalled.port())});

    // The analysis found the box's serial and its calls are in the box's store by now.
    ASSERT_TRUE(waitForLog("waiting for its call monitor")) << m_log.constData();
    const std::optional<int> exitCode = terminate();
    ASSERT_TRUE(exitCode) << "still running 5 s after SIGTERM:\n" << m_log.constData();
    EXPECT_EQ(*exitCode, 0) << m_log.constData();
    EXPECT_FALSE(programSettings().boolValue(QVXFirstRunKey));

    const QString store = m_environment.path() + QStringLiteral("/data/parlovo Suite/9CC7A6A0B4A1/parlovo Suite.sql");
    ASSERT_TRUE(QFileInfo::exists(store)) << m_log.constData();
    {
        // The block destroys the query and the database handle before removeDatabase(), which
        // would otherwise warn that the connection is still in use.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("saved store"));
        database.setDatabaseName(store);
        ASSERT_TRUE(database.open());
        // The constructor runs the statement at once. Counting rows proves that the calls were
        // written, not merely that a file was created.
        QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM CallsListEntry"), database);
        ASSERT_TRUE(count.next());
        EXPECT_GT(count.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("saved store"));
}

TEST_F(QuitTest, SIGTERMWhileSwitchingOnEndsAtOnce)
{
    ASSERT_TRUE(addBox(QStringLiteral("switched-off")));
    storePassword(QStringLiteral("tr064-geheim"));
    start();
    // The action goes over the bus, so the program must own its name first.
    ASSERT_TRUE(QTest::qWaitFor([] { return ApplicationBus::hasOwner(); }, 20000));
    ASSERT_TRUE(ApplicationBus::call(QStringLiteral("ActivateAction"),
                                     {QStringLiteral("enable-capi-support"), QVariant(QVariantList()), QVariantMap()})
                    .ok());
    // This line shows that switching on has begun, so the signal arrives in the middle of it.
    ASSERT_TRUE(waitForLog("issue call to #96*4*")) << m_log.constData();
    const std::optional<int> exitCode = terminate();
    ASSERT_TRUE(exitCode) << "still running 5 s after SIGTERM:\n" << m_log.constData();
    EXPECT_EQ(*exitCode, 0) << m_log.constData();
    EXPECT_FALSE(programSettings().boolValue(QVXFirstRunKey));
}

// The same child program, against a box that has only its web pages.
class WebInterfaceBoxTest : public QuitTest
{
};

TEST_F(WebInterfaceBoxTest, TheBoxsPagesAreReadIntoTheBoxInformation)
{
    ASSERT_TRUE(addBox(QStringLiteral("web-7170")));
    storePassword(QStringLiteral("sieben-eins-siebzig"));
    start();
    // The page chain's end: the box information with what the pages showed.
    const QString boxInfo = m_environment.path() + QStringLiteral("/data/parlovo Suite/boxInfo.plist");
    // The file is opened afresh at each poll, and a file that does not exist yet counts as not
    // ready. Reading the log in the same step keeps it at hand for the failure message.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            m_log += m_program.readAllStandardError();
            QFile file(boxInfo);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Kitchen");
        },
        60000))
        << m_log.constData();
    // A timeout gives an empty optional, which differs from 0 as well, so one comparison covers
    // both a hang and a bad exit code.
    EXPECT_EQ(terminate(), std::optional<int>(0)) << m_log.constData();
}

} // namespace
