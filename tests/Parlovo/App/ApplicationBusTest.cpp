// One parlovo per session on the session bus: the hand-over of a second start,
// two started at once, the scripting commands, and a session without a bus.
#include "Parlovo/App/QVXApplicationAdaptor.h"
#include "Parlovo/App/QVXApplicationObject.h"
#include "Parlovo/App/QVXServicesAdaptor.h"
#include "Parlovo/App/QVXSingleInstance.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/Scripting/QVXScriptingAdaptor.h"
#include "Platform/Log.h"
#include "tests/Parlovo/CallManager/CallManagerTestSupport.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestDesktopSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// What the running instance was asked to do.
class RecordingActions final : public QVXApplicationActions, public QVXScriptingTarget, public QVXServices
{
public:
    void activate() override { ++activations; }
    void open(const QStringList &urls) override { opened.append(urls); }
    // Accepts the dial panel action only. Others return an error before anything is recorded, so a
    // refused action can be recognised by an unchanged list.
    VoidResult activateAction(const QVXApplicationAction &action) override
    {
        if (action.name != QVXDialPanelAction)
            return QVXError(QStringLiteral("Test"), 1, QStringLiteral("no such action"));
        actions.append(action);
        return {};
    }
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return box; }
    QVXFritzCallManager *callManager() const override { return manager; }
    // Both dial commands take the same way into the call manager and differ only in the flag,
    // which is true for immediate dialling. The manager must have been set before either is
    // called.
    VoidResult dialWithParlovo(const QString &text) override { return manager->takeNumberFromOutside(text, false); }
    VoidResult dialImmediateWithParlovo(const QString &text) override { return manager->takeNumberFromOutside(text, true); }

    int activations = 0;
    QStringList opened;
    QList<QVXApplicationAction> actions;
    // Both stay null in ApplicationBusTest. ScriptingBusTest sets them in its SetUp, and the
    // manager is only borrowed.
    std::shared_ptr<QVXFritzBox> box;
    QVXFritzCallManager *manager = nullptr;
};

// Returns without waiting for the program to be up. With a null parent the caller owns the process
// and has to delete it.
QProcess *startParlovo(const QStringList &arguments, QObject *parent)
{
    auto *process = new QProcess(parent);
    endWithTestProcess(*process);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QStringLiteral(PARLOVO_PROGRAM), arguments);
    return process;
}

// Keeps this thread's events running while it waits. QProcess::waitForFinished would block them,
// and a program that calls the object served here would get no reply and could not end.
bool waitForExit(QProcess &process, std::chrono::milliseconds timeout = 20s)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, int(timeout.count()));
}

// A connection of its own, as another program has.
QDBusConnection otherProgram()
{
    // Qt keeps connections by name, so later calls get the same connection back instead of opening
    // another.
    return QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("other program"));
}

// Calls from the other connection while this thread's events go on (the object answers here).
QDBusMessage callFromOtherProgram(const QDBusMessage &message)
{
    // The call gives up after 10 s and the wait below after 15 s, so a missing reply normally
    // arrives as an error message and the wait does not run out first.
    QDBusPendingCall pending = otherProgram().asyncCall(message, 10000);
    QDBusPendingCallWatcher watcher(pending);
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 15000))
        return {};
    return watcher.reply();
}

// Only builds the message. The types inside the variants decide the D-Bus signature: a qint32 is
// sent as an integer and a QString as a string, which the tests with wrong types depend on.
QDBusMessage scriptingCall(const QString &member, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(ApplicationBus::applicationId(), ApplicationBus::objectPath(),
                                                          QVXScriptingInterface, member);
    message.setArguments(arguments);
    return message;
}

class ApplicationBusTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::None).sessionBus().isRunning()); }

    // This test process as the running parlovo.
    void serve()
    {
        // One recorder is passed three times because it implements all three interfaces the object
        // takes.
        m_object = std::make_unique<QVXApplicationObject>(m_actions, m_actions, m_actions);
        // The role must be Primary; otherwise another process owns the name, and the requests of a
        // second start would go there.
        ASSERT_EQ(QVXSingleInstance::claim(m_object.get()), QVXSingleInstance::Role::Primary);
    }

    // Declared before m_object and therefore destroyed after it, since the object works on these
    // actions.
    RecordingActions m_actions;
    std::unique_ptr<QVXApplicationObject> m_object;
};

TEST_F(ApplicationBusTest, ASecondStartHandsItsRequestOverAndEnds)
{
    serve();
    // URLs and an option are mixed on purpose: the URLs must arrive together and in order through
    // open(), the option as an action.
    QProcess *second = startParlovo({QStringLiteral("tel:0301234;x-immediate"), QStringLiteral("dialwithfritz:030123"),
                                     QStringLiteral("--dial-panel")},
                                    nullptr);
    // The process was started without a parent, so this owner deletes it, also when an assertion
    // leaves the test early.
    std::unique_ptr<QProcess> owner(second);
    ASSERT_TRUE(waitForExit(*second)) << "the second program waits for nothing";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
    EXPECT_EQ(m_actions.opened, (QStringList{"tel:0301234;x-immediate", "dialwithfritz:030123"}));
    ASSERT_EQ(m_actions.actions.size(), 1);
    EXPECT_EQ(m_actions.actions.first().name, QVXDialPanelAction);
    // A start that brings a request does not activate the running instance in addition.
    EXPECT_EQ(m_actions.activations, 0);

    // Started without anything to do: the running one comes forward.
    std::unique_ptr<QProcess> third(startParlovo({}, nullptr));
    ASSERT_TRUE(waitForExit(*third));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(m_actions.activations, 1);
}

TEST_F(ApplicationBusTest, WhatTheBusHandsOverIsChecked)
{
    serve();
    // Sends to the standard application interface directly, so the checks of the receiving side
    // are reached without the checks a second parlovo might make before sending.
    const auto application = [](const QString &member, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(ApplicationBus::applicationId(), ApplicationBus::objectPath(),
                                                              QStringLiteral("org.freedesktop.Application"), member);
        message.setArguments(arguments);
        return callFromOtherProgram(message);
    };
    QStringList many;
    // Makes tel:0 to tel:64, 65 short URLs that are refused for their number. The single URL after
    // them has 4 + 2048 = 2052 characters and is refused for its length.
    for (int i = 0; i < 65; ++i)
        many.append(QStringLiteral("tel:%1").arg(i));
    EXPECT_EQ(application(QStringLiteral("Open"), {many, QVariantMap()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(application(QStringLiteral("Open"), {QStringList{"tel:" + QString(2048, u'1')}, QVariantMap()}).type(),
              QDBusMessage::ErrorMessage);
    // A refused list is dropped as a whole; its first URLs are not opened either.
    EXPECT_TRUE(m_actions.opened.isEmpty());
    EXPECT_EQ(application(QStringLiteral("ActivateAction"), {QStringLiteral("format-disk"), QVariant(QVariantList()), QVariantMap()}).type(),
              QDBusMessage::ErrorMessage);
    // The inner QVariant keeps the empty parameter list as one argument of its own. This call has
    // the same form as the refused one before it, so only the name of the action makes the
    // difference.
    EXPECT_EQ(application(QStringLiteral("ActivateAction"), {QVXDialPanelAction, QVariant(QVariantList()), QVariantMap()}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_actions.actions.size(), 1);
}

TEST_F(ApplicationBusTest, TwoStartedAtOnceLeaveOne)
{
    // Owns both processes, so they are ended and deleted when the test leaves early as well.
    QObject children;
    QProcess *first = startParlovo({}, &children);
    QProcess *second = startParlovo({}, &children);
    // Either of the two may win the name, so the test waits for whichever ends first and sorts out
    // the roles afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning; },
                                30000));
    QProcess *ended = first->state() == QProcess::NotRunning ? first : second;
    QProcess *running = ended == first ? second : first;
    EXPECT_EQ(ended->exitCode(), 0) << ended->readAllStandardError().constData();
    // Gives the remaining program time to end by mistake too, which would leave none running.
    QTest::qWait(200);
    ASSERT_EQ(running->state(), QProcess::Running) << running->readAllStandardError().constData();
    const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(ApplicationBus::applicationId());
    ASSERT_TRUE(owner.isValid());
    // Being alive is not enough: the remaining process must also be the one that owns the name on
    // the bus.
    EXPECT_EQ(qint64(owner.value()), running->processId());
    endProcess(*running);
}

// Uses no fixture, since the program must manage without a session bus.
TEST(ApplicationWithoutBus, RunsAloneHandlesItsOwnRequestAndSaysSoOnce)
{
    QProcess alone;
    endWithTestProcess(alone);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing exists at this path, so connecting fails. The variable is set for the child only,
    // and this process keeps its own bus address.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/parlovo-test-bus"));
    environment.insert(QStringLiteral("PARLOVO_LOG_STDERR"), QStringLiteral("1"));
    alone.setProcessEnvironment(environment);
    // A number with a domain name as context leads to a log line of its own, which shows that the
    // program handled its request itself.
    alone.start(QStringLiteral(PARLOVO_PROGRAM), {QStringLiteral("tel:123;phone-context=example.com")});
    QByteArray log;
    const bool handled = QTest::qWaitFor([&] {
        // Reading empties the buffer, and a line may come in pieces, so the output is collected
        // over all rounds before it is searched.
        log += alone.readAllStandardError();
        return log.contains("tel URL: domain name context not supported");
    }, 20000);
    EXPECT_TRUE(handled) << log.constData();
    EXPECT_EQ(alone.state(), QProcess::Running) << "it runs on";
    endProcess(alone);
    // Read once more after the program has ended, so the count below covers everything it wrote.
    log += alone.readAllStandardError();
    EXPECT_EQ(log.count("no session bus: this program runs on its own"), 1) << log.constData();
}

// The scripting commands with a real call manager and the simulated box.
class ScriptingBusTest : public CallManagerTest
{
protected:
    void SetUp() override
    {
        // The session comes first, because claiming the name further down needs a running bus.
        ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::None).sessionBus().isRunning());
        CallManagerTest::SetUp();
        // The box and the manager come from the base class, so its SetUp has to run before they
        // are taken over here.
        m_actions.box = m_model;
        m_actions.manager = &manager();
        m_object = std::make_unique<QVXApplicationObject>(m_actions, m_actions, m_actions);
        ASSERT_EQ(QVXSingleInstance::claim(m_object.get()), QVXSingleInstance::Role::Primary);
    }
    void TearDown() override
    {
        // The object goes first, while the box and the manager it reaches through m_actions still
        // exist; the base class tears those down last.
        m_object.reset();
        // The bus connection lasts as long as this process, so the name has to be given back for
        // the next test to claim it.
        QDBusConnection::sessionBus().unregisterService(ApplicationBus::applicationId());
        CallManagerTest::TearDown();
    }

    RecordingActions m_actions;
    std::unique_ptr<QVXApplicationObject> m_object;
};

TEST_F(ScriptingBusTest, CallFromAShellDialsAsTheDialPanelWould)
{
    // As the README shows it.
    QProcess shell;
    // gdbus reads its arguments as GVariant text, in which the inner single quotes mark a string.
    // They are part of the argument and not shell quoting, as no shell runs here.
    shell.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "de.wexmure.parlovoSuite", "--object-path",
                                          "/de/wexmure/parlovoSuite", "--method", "de.wexmure.parlovoSuite.Scripting.Call",
                                          "'089 7654321'"});
    ASSERT_TRUE(waitForExit(shell));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    ASSERT_TRUE(waitForClickToDial(1));
    // The dialled form has lost its space and ends in #, while the panel goes on showing the
    // number as it was given.
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("0897654321#"));
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("089 7654321"));
}

TEST_F(ScriptingBusTest, CallsOfTheWrongKindAreRefusedAndChangeNothing)
{
    Log::Capture log;
    // As an integer the number has already lost its leading zero, so converting it back to text
    // would dial something else.
    const QDBusMessage number = callFromOtherProgram(scriptingCall(QStringLiteral("Call"), {qint32(897654321)}));
    EXPECT_EQ(number.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage text = callFromOtherProgram(scriptingCall(QStringLiteral("Log"), {qint32(42)}));
    EXPECT_EQ(text.type(), QDBusMessage::ErrorMessage);
    // The type is right this time but 300 characters are too many, so the refusal must come from a
    // check of the content and name the argument as invalid.
    const QDBusMessage overlong = callFromOtherProgram(scriptingCall(QStringLiteral("Call"), {QString(300, u'1')}));
    EXPECT_EQ(overlong.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(overlong.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));

    // A service code is shown and waits for the user.
    const QDBusMessage code = callFromOtherProgram(scriptingCall(QStringLiteral("Call"), {QStringLiteral("#96*4*")}));
    // The call succeeds although nothing is dialled. The note in the panel is what tells the user
    // that the code is waiting.
    EXPECT_EQ(code.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("#96*4*"));
    EXPECT_FALSE(m_panel->shownNote.isEmpty());

    EXPECT_FALSE(manager().dialling());
    // A dialling attempt would reach the box a little later, so the event list is read only after
    // a pause.
    QTest::qWait(100);
    EXPECT_TRUE(clickToDial().events().isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("Message from AppleScript")));
}

TEST_F(ScriptingBusTest, LogWritesOneLineWhateverItIsGiven)
{
    Log::Capture log;
    // A line break, text made to look like an entry of its own, an escape character that starts a
    // terminal command, and 2000 further characters.
    const QDBusMessage logged = callFromOtherProgram(
        scriptingCall(QStringLiteral("Log"), {QStringLiteral("done\nERROR <FritzBox> forged\x1b[2J") + QString(2000, u'x')}));
    ASSERT_EQ(logged.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    // The line break becomes a backslash and an n, the escape character becomes \x1b, so the
    // forged entry stays inside the one line and a terminal shows it as plain text.
    EXPECT_TRUE(line.startsWith(QStringLiteral("<QVXFritzLogCommand> Message from AppleScript: done\\nERROR <FritzBox> forged\\x1b[2J")))
        << qPrintable(line);
    EXPECT_FALSE(line.contains(u'\n'));
    // Over 2000 characters went in, so the message must have been cut.
    EXPECT_LT(line.size(), 1100);
}

TEST_F(ScriptingBusTest, TheBoxIsReadableAsAProperty)
{
    m_model->setAnalysisDue(false);
    m_model->setBoxTypeString(QStringLiteral("FRITZ!Box 7490"));
    m_model->setBoxType(113);
    m_model->setMajorVersion(7);
    m_model->setMinorVersion(29);
    m_model->setTr064Serial(QStringLiteral("C80E14D1A111"));
    // Properties are read through the standard D-Bus interface, with the name of the interface and
    // of the property as arguments.
    QDBusMessage get = QDBusMessage::createMethodCall(ApplicationBus::applicationId(), ApplicationBus::objectPath(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QVXScriptingInterface, QStringLiteral("FritzBox")});
    const QDBusMessage reply = callFromOtherProgram(get);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    // Get wraps its result in a variant, and Qt leaves the map inside undecoded as a
    // QDBusArgument. It has to be unwrapped first and then read out with the stream operator.
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    QVariantMap box;
    argument >> box;
    EXPECT_EQ(box.value(QStringLiteral("host")).toString(), m_box->address().toString());
    EXPECT_EQ(box.value(QStringLiteral("boxType")).toString(), QStringLiteral("FRITZ!Box 7490"));
    // Put together from box type, major and minor version, the last two with two digits: 113, 7
    // and 29 give 113.07.29.
    EXPECT_EQ(box.value(QStringLiteral("firmware")).toString(), QStringLiteral("113.07.29"));
    EXPECT_EQ(box.value(QStringLiteral("serial")).toString(), QStringLiteral("C80E14D1A111"));
}

} // namespace
