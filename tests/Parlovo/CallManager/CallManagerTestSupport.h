/*
 * Gives the call manager tests a fixture plus recording doubles for the panel and the hot keys.
 * The fixture installs the doubles, then builds a model of the simulated box whose ports and lines
 * are already filled in. The manager itself is created on first use, so a test can change settings
 * before it exists. The panel double keeps questions and reminders along with their callbacks, and
 * a test plays the user by calling a callback. Resetting the manager member and asking again gives
 * a new manager over the same model, settings and panel.
 */
#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Parlovo/CallManager/QVXCallManagerKeys.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/UserDefaults.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/Parlovo/TAM/RecordingSoundPlayer.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QSignalSpy>
#include <QTest>

// What the call manager asked of its panel.
class RecordingPanel final : public QVXCallManagerPanel
{
public:
    void orderFront() override { ++orderedFront; }
    void showTokens(const QVariantList &tokens, const QString &note) override
    {
        shownTokens = tokens;
        shownNote = note;
    }
    void askUseNumberWithoutZero(const QVXCallManagerQuestion &question, std::function<void(bool)> answer) override
    {
        questions.append(question);
        // Questions add up, but a new one replaces the previous callback, so a test has to answer
        // before the next question arrives.
        answerZero = std::move(answer);
    }
    void remindCLIRProblems(const QVXCallManagerReminder &reminder, std::function<void(bool)> done) override
    {
        reminders.append(reminder);
        reminderDone = std::move(done);
    }
    void beep() override { ++beeps; }
    void dialFailed(const QVXError &error) override { failures.append(error); }

    // The one text token shown, or "" for none or a person token.
    QString shownNumber() const { return shownTokens.size() == 1 ? shownTokens.first().toString() : QString(); }

    int orderedFront = 0;
    QVariantList shownTokens;
    QString shownNote;
    QList<QVXCallManagerQuestion> questions;
    std::function<void(bool)> answerZero;
    QList<QVXCallManagerReminder> reminders;
    std::function<void(bool)> reminderDone;
    int beeps = 0;
    QList<QVXError> failures;
};

// Hot keys taken without grabbing anything.
class RecordingHotKeys final : public GlobalHotKey
{
public:
    VoidResult registerHotKey(const QString &name, QKeyCombination combination, std::function<void()> action) override
    {
        // Inserting under a name already present replaces it, so after a changed setting the maps
        // hold just the newest combination and action.
        keys.insert(name, combination);
        actions.insert(name, std::move(action));
        return {};
    }
    void unregisterHotKey(const QString &name) override
    {
        keys.remove(name);
        actions.remove(name);
    }
    bool isRegistered(const QString &name) const override { return keys.contains(name); }

    QMap<QString, QKeyCombination> keys;
    QMap<QString, std::function<void()>> actions;
};

// The two telephones and the lines of the "dialling" box, as its analysis finds them.
inline QVariantList diallingPorts()
{
    return {QVXFritzBoxRecords::port(QStringLiteral("Wohnzimmer"), QStringLiteral("0"), QStringLiteral("1")),
            QVXFritzBoxRecords::port(QStringLiteral("Küche"), QStringLiteral("1"), QStringLiteral("2"))};
}

inline QVariantList diallingLines()
{
    // The synthetic lines are the box's own entries. The tests find the types Default and
    // Incognito through them, with Default in first place.
    return QVXFritzBoxRecords::withSyntheticLines(
        {QVXFritzBoxRecords::analogueLine(QStringLiteral("0301234567")), QVXFritzBoxRecords::sipLine(QStringLiteral("030555123"), 0)});
}

// A line of the list by type.
inline QVariantMap lineOfType(const QVariantList &lines, const QString &type)
{
    // The first match wins; a type that is not in the list gives an empty map.
    for (const QVariant &line : lines) {
        if (line.toMap().value(QVXFritzBoxFonMSNTypeKey).toString() == type)
            return line.toMap();
    }
    return {};
}

// The "dialling" box, a model of it with its ports and lines known, settings of the
// test's own (Germany, Berlin), and a call manager with a recording panel.
class CallManagerTest : public FritzBoxTest
{
protected:
    void SetUp() override
    {
        FritzBoxTest::SetUp();
        // Both doubles have to be in place before a manager exists, because creating one already
        // registers its hot key.
        GlobalHotKey::install(m_hotKeys);
        RecordingSoundPlayer::install(m_sounds);
        // Country and area code decide how numbers are shortened: with DE and 30, +49 30 1234567
        // is dialled as 1234567.
        UserDefaults::standard()->setValue(QStringLiteral("QVXTelephoneCountry"), QStringLiteral("DE"));
        UserDefaults::standard()->setValue(QStringLiteral("QVXTelephoneAreaCode"), QStringLiteral("30"));
        m_model = modelFor(QStringLiteral("dialling"));
        ASSERT_TRUE(m_model);
        storeBoxPassword(m_model, QStringLiteral("dial-geheim"));
        m_model->setAvailablePhonePorts(diallingPorts());
        m_model->setAvailableMSN(diallingLines());
    }

    void TearDown() override
    {
        // The manager goes first, while the model and the installed doubles it works with still
        // exist. Events already posted are then delivered before the doubles are taken away.
        m_manager.reset();
        QCoreApplication::processEvents();
        QVXSoundPlayer::installFactory({});
        GlobalHotKey::install(nullptr);
        FritzBoxTest::TearDown();
    }

    QVXFritzCallManager &manager()
    {
        if (!m_manager) {
            m_manager = std::make_unique<QVXFritzCallManager>(m_model, m_model->telephoneNumbering());
            // Attaching the panel can already bring it forward, so its orderedFront count may be 1
            // before a test has done anything.
            m_manager->setPanel(m_panel);
        }
        return *m_manager;
    }

    ClickToDial &clickToDial() const { return *m_box->service<WebInterfaceService>()->clickToDial(); }

    // Waits until the box has recorded `count` click-to-dial commands.
    bool waitForClickToDial(qsizetype count)
    {
        // The wait runs the event loop and gives up after 20 seconds. More commands than asked for
        // also satisfy it, so an exact count needs its own check.
        return QTest::qWaitFor([&] { return clickToDial().events().size() >= count; }, 20000);
    }

    static UserDefaults &defaults() { return *UserDefaults::standard(); }

    TemporaryEnvironment m_environment;
    std::shared_ptr<RecordingHotKeys> m_hotKeys = std::make_shared<RecordingHotKeys>();
    std::shared_ptr<RecordingSoundPlayer::Record> m_sounds = std::make_shared<RecordingSoundPlayer::Record>();
    std::shared_ptr<RecordingPanel> m_panel = std::make_shared<RecordingPanel>();
    std::shared_ptr<QVXFritzBox> m_model;
    std::unique_ptr<QVXFritzCallManager> m_manager;
};
