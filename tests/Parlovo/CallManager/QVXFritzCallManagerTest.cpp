// The call manager without the network: port and line, the dial string, numbers
// from outside, the hot key and its defaults.
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/Log.h"
#include "tests/Parlovo/CallManager/CallManagerTestSupport.h"

namespace {

using namespace std::chrono_literals;

class QVXFritzCallManagerTest : public CallManagerTest
{
};

TEST_F(QVXFritzCallManagerTest, RegistersItsDefaults)
{
    // Has to be read before the first call of manager(), since creating the manager is what makes
    // the value appear.
    EXPECT_FALSE(defaults().hasStoredValue(QVXShowOptionsBox));
    manager();
    EXPECT_EQ(defaults().stringValue(FCMCLIRPrefixKey), QStringLiteral("*31#"));
    EXPECT_TRUE(defaults().boolValue(QVXCallWindowWasOpen));
    EXPECT_EQ(defaults().integerValue(QVXCallsListRecentCount), 10);
    EXPECT_EQ(HotKeyCombination::fromPropertyList(defaults().value(QVXCallManagerHotKey)),
              QKeyCombination(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_T));
    EXPECT_TRUE(defaults().hasStoredValue(QVXShowOptionsBox));
    EXPECT_TRUE(manager().showOptions());
    // The panel was open at the last quit, so attaching it opened it.
    EXPECT_EQ(m_panel->orderedFront, 1);
}

TEST_F(QVXFritzCallManagerTest, DialStringIsLinePrefixCallerIDPrefixNumberAndHash)
{
    // The cases build up the string part by part. POTS with suppression gives *11#, then *31#,
    // then 1234567, then the closing #. The internet line puts *121# in front and the default line
    // nothing. A code that already ends in # gets no second one. Letters follow the keypad, so
    // FLOWERS becomes 3569377. Input without a dialable character gives an empty string, without
    // even the line prefix.
    const QVariantList lines = diallingLines();
    const std::shared_ptr<QVXTelephoneNumbering> numbering = m_model->telephoneNumbering();
    struct Case
    {
        const char *what;
        QString lineType;
        bool clir;
        QString number;
        QString dialString;
    };
    const QList<Case> cases{
        {"analogue line with caller-ID suppression", QVXFritzBoxFonMSNTypePOTS, true, "+49 30 1234567", "*11#*31#" + numbering->prepareForDialing("+49 30 1234567") + "#"},
        {"analogue line", QVXFritzBoxFonMSNTypePOTS, false, "089 7654321", "*11#0897654321#"},
        {"internet line", QVXFritzBoxFonMSNTypeSIP, false, "0897654321", "*121#0897654321#"},
        {"the box's default line", QVXFritzBoxFonMSNTypeDefault, false, "0897654321", "0897654321#"},
        {"a service code stays as typed", QVXFritzBoxFonMSNTypeDefault, false, "*21*0301234#", "*21*0301234#"},
        {"keypad letters", QVXFritzBoxFonMSNTypeDefault, false, "0800 FLOWERS", "08003569377#"},
        {"nothing to dial", QVXFritzBoxFonMSNTypePOTS, false, "(-)", ""},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        manager().setMSN(lineOfType(lines, each.lineType));
        // Set after the line, because choosing a line can change the suppression by itself.
        manager().setUseCLIR(each.clir);
        EXPECT_EQ(manager().dialStringFor(each.number).toStdString(), each.dialString.toStdString());
    }
    // Pins the value that the first case merely computes, so that case cannot pass with a wrongly
    // shortened number.
    EXPECT_EQ(numbering->prepareForDialing("+49 30 1234567"), QStringLiteral("1234567")) << "a local number in Berlin";

    // The prefix is read from the settings when the string is built, so the existing manager uses
    // the new one at once. *11# followed by #31# accounts for the double ## in the result.
    defaults().setValue(FCMCLIRPrefixKey, QStringLiteral("#31#"));
    manager().setMSN(lineOfType(lines, QVXFritzBoxFonMSNTypePOTS));
    manager().setUseCLIR(true);
    EXPECT_EQ(manager().dialStringFor("0897654321"), QStringLiteral("*11##31#0897654321#"));
}

TEST_F(QVXFritzCallManagerTest, PortIsTheStoredOneOrTheFirst)
{
    // Nothing is stored yet, so the first port is taken, and its ID is written to the settings as
    // well.
    EXPECT_EQ(manager().callPort().value(QVXFritzBoxDialFonPortKey), QStringLiteral("1"));
    EXPECT_EQ(defaults().stringValue(QVXCallManagerCallPortID), QStringLiteral("1"));

    manager().setCallPort(diallingPorts().at(1).toMap());
    EXPECT_EQ(defaults().stringValue(QVXCallManagerCallPortID), QStringLiteral("2"));
    // A new list from the box keeps the stored port.
    m_model->setAvailablePhonePorts(diallingPorts() + QVariantList{QVXFritzBoxRecords::allDectDevicesPort()});
    // The list now has three ports. The stored 2 is still among them, so the choice does not jump
    // back to the first.
    EXPECT_EQ(manager().callPort().value(QVXFritzBoxDialFonPortKey), QStringLiteral("2"));
    // Once it has gone, the first port.
    m_model->setAvailablePhonePorts({diallingPorts().at(0)});
    EXPECT_EQ(manager().callPort().value(QVXFritzBoxDialFonPortKey), QStringLiteral("1"));

    Log::Capture log;
    // The dictionary has a name but no dial port. It is refused with a log line, and the port in
    // use stays as it was.
    manager().setCallPort({{QVXFritzBoxFonPortNameKey, QStringLiteral("Keller")}});
    EXPECT_TRUE(log.contains(QStringLiteral("malformed callPort dictionary")));
    EXPECT_EQ(manager().callPort().value(QVXFritzBoxDialFonPortKey), QStringLiteral("1"));
}

TEST_F(QVXFritzCallManagerTest, WithoutPortsACallBeepsAndNothingIsSent)
{
    // Asking for the port here also creates the manager and stores ID 1, which the check after the
    // list is emptied relies on.
    EXPECT_FALSE(manager().callPort().isEmpty());
    m_model->setAvailablePhonePorts({});
    EXPECT_TRUE(manager().callPort().isEmpty());
    EXPECT_EQ(defaults().stringValue(QVXCallManagerCallPortID), QStringLiteral("1")) << "no port is never stored";
    manager().call(QStringLiteral("0301234567"));
    EXPECT_FALSE(manager().dialling());
    EXPECT_EQ(m_panel->beeps, 1);
    // A refused call must not start a sound either; the beep is all the user gets.
    EXPECT_TRUE(m_sounds->played.isEmpty());

    // Nothing to dial is a beep too.
    m_model->setAvailablePhonePorts(diallingPorts());
    // This time there is a port, but cleaning the number leaves nothing to dial, so the call ends
    // before it counts as dialling.
    manager().call(QStringLiteral("(-)"));
    EXPECT_FALSE(manager().dialling());
    EXPECT_EQ(m_panel->beeps, 2);
    // An empty token field takes the same way out when the call is started from the panel.
    manager().setTokenArray({});
    manager().startCall();
    EXPECT_EQ(m_panel->beeps, 3);

    // Gives a request sent by mistake time to reach the simulated box; without the wait the empty
    // list would prove nothing.
    QTest::qWait(100);
    EXPECT_TRUE(m_box->service<WebInterfaceService>()->receivedRequests().isEmpty());
}

TEST_F(QVXFritzCallManagerTest, LineIsTheStoredOneOrTheFirst)
{
    const QVariantList lines = diallingLines();
    // A stored line that no longer exists: the first line.
    defaults().setValue(QVXCallManagerMSNUID, QStringLiteral("ISDN:3"));
    EXPECT_EQ(manager().MSN().value(QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeDefault);
    // The fallback is written back, so the stale ISDN:3 does not remain in the settings.
    EXPECT_EQ(defaults().stringValue(QVXCallManagerMSNUID), QStringLiteral("Default:1"));
    EXPECT_FALSE(manager().useCLIR());

    manager().setMSN(lineOfType(lines, QVXFritzBoxFonMSNTypeSIP));
    EXPECT_EQ(defaults().stringValue(QVXCallManagerMSNUID), QStringLiteral("SIP:0"));
    // The first internet line has the UID SIP:0 and the dial prefix *121#.
    EXPECT_EQ(manager().linePrefix(), QStringLiteral("*121#"));

    // A list without the box's own entries is not complete yet: nothing changes.
    m_model->setAvailableMSN({QVXFritzBoxRecords::analogueLine(QStringLiteral("0301234567"))});
    EXPECT_EQ(manager().MSN().value(QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeSIP);

    // A stored value of another shape counts as none.
    m_manager.reset();
    defaults().setValue(QVXCallManagerMSNUID, QStringLiteral("SIP:0:x"));
    m_model->setAvailableMSN(lines);
    EXPECT_EQ(manager().MSN().value(QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeDefault);

    Log::Capture log;
    // Has a type but nothing to tell which line of that type is meant, so it is refused and the
    // current line stays.
    manager().setMSN({{QVXFritzBoxFonMSNTypeKey, QVXFritzBoxFonMSNTypeSIP}});
    EXPECT_TRUE(log.contains(QStringLiteral("malformed MSN dictionary")));
    EXPECT_EQ(manager().MSN().value(QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeDefault);
}

TEST_F(QVXFritzCallManagerTest, IncognitoSuppressesTheNumberAndRemindsUntilToldNotTo)
{
    const QVariantList lines = diallingLines();
    // An ordinary line is chosen first so that POTS:0 is stored; the check below then shows that
    // Incognito leaves it alone.
    manager().setMSN(lineOfType(lines, QVXFritzBoxFonMSNTypePOTS));
    manager().setMSN(lineOfType(lines, QVXFritzBoxFonMSNTypeIncognito));
    EXPECT_TRUE(manager().useCLIR());
    ASSERT_EQ(m_panel->reminders.size(), 1);
    EXPECT_FALSE(m_panel->reminders.first().message.isEmpty());
    EXPECT_EQ(defaults().stringValue(QVXCallManagerMSNUID), QStringLiteral("POTS:0")) << "the Incognito line is not stored";

    // The box's next list must not switch the suppression off.
    m_model->setAvailableMSN(diallingLines());
    // The stored line is still POTS:0. If the manager went back to the stored line on each new
    // list, Incognito would be lost here and the next call would show the caller's number.
    EXPECT_EQ(manager().MSN().value(QVXFritzBoxFonMSNTypeKey), QVXFritzBoxFonMSNTypeIncognito);
    EXPECT_TRUE(manager().useCLIR());
    EXPECT_EQ(m_panel->reminders.size(), 1) << "nothing new was chosen";

    // True stands for the user asking not to be reminded again, and the manager stores that in the
    // settings.
    m_panel->reminderDone(true);
    EXPECT_TRUE(defaults().boolValue(QVXRemindCLIRProblemsSuppressed));
    // Leaving Incognito switches the suppression off again, so choosing it once more is a real
    // change that would bring a reminder had it not been turned off.
    manager().setMSN(lineOfType(lines, QVXFritzBoxFonMSNTypeSIP));
    EXPECT_FALSE(manager().useCLIR());
    manager().setMSN(lineOfType(lines, QVXFritzBoxFonMSNTypeIncognito));
    EXPECT_TRUE(manager().useCLIR());
    EXPECT_EQ(m_panel->reminders.size(), 1);
}

TEST_F(QVXFritzCallManagerTest, NumbersFromOutsideAreShownAndDialledOnlyWhenSafe)
{
    struct Case
    {
        QString input; // a URL, or a number as D-Bus hands it over
        QString shown; // "" for nothing
        bool dialling;
        bool asksAboutZero = false;
        bool note = false;
    };
    // Dialling at once takes a request for it, either x-immediate or the true passed with a bare
    // number, and a number without doubts. A (0) leads to a question instead, and a code starting
    // with * or # is shown with a note. Blanks around a bare number are cut off.
    const QList<Case> cases{
        {"tel:+49-30-123;x-immediate", "+49-30-123", true},
        {"TEL:+49-30-123;x-immediate", "+49-30-123", true},
        {"tel:123;phone-context=+49-30", "+49-30-123", false},
        {"tel:123;phone-context=example.com", "", false},
        {"dialwithfritz:030123;x-immediate", "030123", true},
        {"callto://030123+type=phone", "030123", false},
        {"callto:030123+type=fax", "", false},
        {"tel:+49(0)30123;x-immediate", "+49(0)30123", false, true},
        {"tel:*21*0301234%23;x-immediate", "*21*0301234#", false, false, true},
        {"tel:%2396*4*;x-immediate", "#96*4*", false, false, true},
        {"#96*4*", "#96*4*", false, false, true},
        {" 0301234 ", "0301234", true},
        {"tel:1;a=b=c", "1", false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.input.toStdString());
        // Each case gets a new manager and an emptied panel, so no question, note or running call
        // carries over from the case before.
        m_manager.reset();
        *m_panel = RecordingPanel();
        // The bare numbers in the table contain no colon, so a colon is enough to tell the URLs
        // apart.
        const bool isURL = each.input.contains(u':');
        if (isURL)
            manager().handleURL(each.input);
        else
            ASSERT_TRUE(manager().takeNumberFromOutside(each.input, true).ok());
        EXPECT_EQ(m_panel->shownNumber().toStdString(), each.shown.toStdString());
        EXPECT_EQ(manager().dialling(), each.dialling);
        EXPECT_EQ(m_panel->questions.size(), each.asksAboutZero ? 1 : 0);
        EXPECT_EQ(!m_panel->shownNote.isEmpty(), each.note);
        // Ends a call that was started, before the next case replaces the manager.
        manager().cancelCall();
    }
}

TEST_F(QVXFritzCallManagerTest, WhatOutsideHandsOverIsChecked)
{
    // Blanks alone are no error, but they show nothing and dial nothing.
    EXPECT_TRUE(manager().takeNumberFromOutside(QStringLiteral("   "), true).ok());
    // One character over the limit; the last check of this test shows that 256 is still accepted.
    EXPECT_FALSE(manager().takeNumberFromOutside(QString(257, u'1'), true).ok());
    EXPECT_FALSE(manager().takeNumberFromOutside(QStringLiteral("0301\n234"), true).ok());
    // U+2028 is a line separator outside ASCII, so looking for \n alone would let it through.
    EXPECT_FALSE(manager().takeNumberFromOutside(QStringLiteral("0301\u2028234"), true).ok());
    // U+202E turns the text that follows it around: 4321030 would be displayed as 0301234, and the
    // user would see another number than the one dialled.
    EXPECT_FALSE(manager().takeNumberFromOutside(QStringLiteral("\u202e4321030"), true).ok()) << "shown reversed";
    EXPECT_TRUE(m_panel->shownTokens.isEmpty());
    EXPECT_FALSE(manager().dialling());
    EXPECT_TRUE(manager().takeNumberFromOutside(QString(256, u'1'), false).ok());
    EXPECT_EQ(m_panel->shownNumber().size(), 256);
}

TEST_F(QVXFritzCallManagerTest, ZeroInBracketsIsAskedAboutAndNeverDialled)
{
    // Two (0) groups, to show that the answer removes just the first. The x-immediate must not
    // start a call while the question is open, nor after it.
    manager().handleURL(QStringLiteral("tel:+49 (0)30 123 (0)4;x-immediate"));
    ASSERT_EQ(m_panel->questions.size(), 1);
    // The reference points into the panel's list, so it may be used only until the next question
    // is appended.
    const QVXCallManagerQuestion &question = m_panel->questions.first();
    EXPECT_EQ(question.message, QStringLiteral("Use number without '(0)'?"));
    EXPECT_TRUE(question.informativeText.contains(QStringLiteral("+49 (0)30 123 (0)4")));
    EXPECT_EQ(question.defaultButton, QStringLiteral("Without (0)"));
    EXPECT_EQ(question.alternateButton, QStringLiteral("With (0)"));

    // "Without (0)": the first "(0)" goes; nothing is dialled either way.
    m_panel->answerZero(true);
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("+49 30 123 (0)4"));
    // The manager's own tokens have to change along with the panel, because a later call is made
    // from them.
    EXPECT_EQ(manager().tokenArray(), QVariantList{QStringLiteral("+49 30 123 (0)4")});
    EXPECT_FALSE(manager().dialling());

    manager().handleURL(QStringLiteral("tel:+49(0)30123;x-immediate"));
    m_panel->answerZero(false);
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("+49(0)30123"));
    EXPECT_FALSE(manager().dialling());

    // An answer that comes after the panel moved on changes nothing.
    manager().handleURL(QStringLiteral("tel:+49(0)30123"));
    // Replaces the number while the question is still open, so the answer that follows belongs to
    // a number no longer shown.
    manager().setTelephoneNumber(QStringLiteral("0897654321"));
    m_panel->answerZero(true);
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("0897654321"));
}

TEST_F(QVXFritzCallManagerTest, TheHotKeyFollowsItsSetting)
{
    int activations = 0;
    manager().setActivationHandler([&activations] { ++activations; });
    ASSERT_TRUE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName));
    EXPECT_EQ(m_hotKeys->keys.value(QVXCallManagerHotKeyName), QKeyCombination(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_T));
    // Running the recorded action takes the place of a key press.
    m_hotKeys->actions.value(QVXCallManagerHotKeyName)();
    EXPECT_EQ(activations, 1);

    const QKeyCombination other(Qt::AltModifier, Qt::Key_F9);
    defaults().setValue(QVXCallManagerHotKey, HotKeyCombination::toPropertyList(other));
    // No events are processed in between: the manager has to register the new combination while
    // the setting is being written.
    EXPECT_EQ(m_hotKeys->keys.value(QVXCallManagerHotKeyName), other);

    // The Mac's form, or anything else unreadable: no hot key, and a line in the log.
    Log::Capture log;
    // A map of numbers is not the form toPropertyList writes. The old combination must not stay
    // active either, so the name is unregistered.
    defaults().setValue(QVXCallManagerHotKey, QVariantMap{{"keyCode", 17}, {"modifiers", 4352}});
    EXPECT_FALSE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName));
    EXPECT_TRUE(log.contains(QStringLiteral("the hot key setting QVXCallManagerHotKey is no key combination")));

    // Cleared by the user: the default again.
    defaults().remove(QVXCallManagerHotKey);
    EXPECT_EQ(m_hotKeys->keys.value(QVXCallManagerHotKeyName), QKeyCombination(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_T));

    m_manager.reset();
    m_hotKeys->actions.value(QVXCallManagerHotKeyName)();
    EXPECT_EQ(activations, 1) << "a manager that has gone is not called";
}

class RecentCalls final : public QVXRecentCallsSource
{
public:
    // Hands out whatever the test has put into the member, without sorting or filtering it.
    QVariantList recentCalls() const override { return calls; }
    QVariantList calls;
};

TEST_F(QVXFritzCallManagerTest, RecentCallsComeFromTheirSourceAndRedialBringsThePanelForward)
{
    // Without a source the list is simply empty.
    EXPECT_TRUE(manager().recentCalls().isEmpty());
    const auto source = std::make_shared<RecentCalls>();
    source->calls = {QVariantMap{{QVXRecentCallRemotePhoneNumberKey, QStringLiteral("0897654321")}, {QVXRecentCallTypeKey, 3}}};
    manager().setRecentCallsSource(source);
    EXPECT_EQ(manager().recentCalls(), source->calls);

    int activations = 0;
    manager().setActivationHandler([&activations] { ++activations; });
    // The user's own choice is dialled as it is, service codes too.
    manager().redialRecent(QStringLiteral("*21#"));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(manager().dialling());
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("*21#"));
    EXPECT_TRUE(m_panel->shownNote.isEmpty());
    manager().cancelCall();
}

} // namespace
