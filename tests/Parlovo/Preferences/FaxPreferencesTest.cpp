// The fax page: the backend's settings for every user, in the host-defaults
// folder of a temporary PARLOVO_ROOT.
#include "Parlovo/Preferences/QVXFaxPreferences.h"

#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "Platform/Paths.h"
#include "tests/Parlovo/Preferences/PreferencesTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Drives the fax page through simulated typing, key presses and clicks, then compares its widgets
// with what QVXHostPreferences reads back from the fax domain. SetUp puts German numbering rules
// for area 30 into the shared m_application before it builds and shows the page. A test commits a
// field through typeInto(), reads the stored result through backendValues(), and calls settle()
// after a change to the numbering so that queued notices reach the page first. The number below
// carries country and area code, so its prepared form changes with the rules in force.
const QString FaxNumber = QStringLiteral("+49 30 1234567");

class FaxPreferencesTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // With country 49 and area 30 the test number lies in the own area. The rules are set
        // before the page is built, so it sees them from the start.
        m_application.numberingRules = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                                       QStringLiteral("30"));
        m_page = std::make_unique<QVXFaxPreferences>(m_application);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void TearDown() override
    {
        // The page was built on m_application, so it goes before the base fixture is taken down.
        m_page.reset();
        PreferencesTest::TearDown();
    }

    // Types into the field and leaves it with Return, as a user does.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        // The old text is removed with a key press because keyClicks() sends nothing for an empty
        // text; Return then still commits the emptied field.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // What the fax backend reads.
    static QVariantMap backendValues()
    {
        // Reads the store and not the page, so a value that is merely displayed does not pass for
        // a saved one. A failed read marks the test as failed and gives an empty map, which keeps
        // the lookups that follow valid.
        const Result<QVariantMap> values = QVXHostPreferences::read(QVXFaxDefaultsDomain);
        EXPECT_TRUE(values.ok());
        return values.ok() ? *values : QVariantMap();
    }

    // Lets the queued notices of the numbering arrive.
    static void settle() { QCoreApplication::processEvents(); }

    std::unique_ptr<QVXFaxPreferences> m_page;
};

TEST_F(FaxPreferencesTest, TheLineTypesComeInTheirOrderWithS0AsTheFallback)
{
    QComboBox *types = m_page->lineTypeBox();
    QStringList codes;
    // The codes sit in the item data; the item text is their localized name and changes with the
    // language.
    for (int i = 0; i < types->count(); ++i)
        codes.append(types->itemData(i).toString());
    EXPECT_EQ(codes, (QStringList{QStringLiteral("CapiCtrlS0Extern"), QStringLiteral("CapiCtrlAnalogExtern"),
                                  QStringLiteral("CapiCtrlVoIP")}));
    EXPECT_EQ(types->itemText(2), Localized::string(QStringLiteral("CapiCtrlVoIP")));
    EXPECT_EQ(types->currentData().toString(), QStringLiteral("CapiCtrlS0Extern")) << "nothing stored yet";
    // Showing the fallback must not store it: opening the page leaves no file behind.
    EXPECT_FALSE(QFile::exists(QVXHostPreferences::fileFor(QVXFaxDefaultsDomain)));
}

TEST_F(FaxPreferencesTest, TheCallingNumberIsTheFaxNumberPreparedAndFollowsTheNumbering)
{
    typeInto(m_page->faxNumberEdit(), FaxNumber);
    EXPECT_EQ(m_page->callingNumberField()->text(), QStringLiteral("1234567")) << "a number of the own area";

    // Seen from area 40 the number is a long-distance one, so area code 30 comes back with a
    // leading 0: 030 and 1234567.
    m_application.numberingRules->setTelephoneAreaCode(QStringLiteral("40"));
    settle();
    EXPECT_EQ(m_page->callingNumberField()->text(), QStringLiteral("0301234567"));

    // Keeps the replaced rules alive, so that they can still change below and show whether the
    // page listens to them.
    const std::shared_ptr<QVXTelephoneNumbering> old = m_application.numberingRules;
    // From the US the number is international: 011, then 49, 30 and 1234567.
    m_application.replaceNumbering(
        QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("US"), QStringLiteral("212")));
    settle();
    EXPECT_EQ(m_page->callingNumberField()->text(), QStringLiteral("01149301234567"));
    // The old rules are no longer followed.
    old->setTelephoneAreaCode(QStringLiteral("30"));
    settle();
    // Had the page still used the old rules, their return to area 30 would have given 1234567
    // again. The stored value is checked here, not just the field.
    EXPECT_EQ(backendValues().value(QVXFaxCallingMSNKey).toString(), QStringLiteral("01149301234567"));

    // No fax number: no calling number.
    typeInto(m_page->faxNumberEdit(), QString());
    EXPECT_EQ(m_page->callingNumberField()->text(), QString());
}

TEST_F(FaxPreferencesTest, TheValuesLandInTheFileTheBackendReads)
{
    QComboBox *types = m_page->lineTypeBox();
    types->setFocus();
    // Moves from the first entry, S0, to the second, the analog line, as a choice made by the
    // user.
    QTest::keyClick(types, Qt::Key_Down);
    typeInto(m_page->headerEdit(), QStringLiteral("Meier GmbH"));
    typeInto(m_page->faxNumberEdit(), FaxNumber);

    const QVariantMap values = backendValues();
    EXPECT_EQ(values.value(QVXFaxCAPIControllerTypeKey).toString(), QStringLiteral("CapiCtrlAnalogExtern"));
    EXPECT_EQ(values.value(QVXFaxLocalHeaderInfoKey).toString(), QStringLiteral("Meier GmbH"));
    EXPECT_EQ(values.value(QVXFaxNumberKey).toString(), FaxNumber);
    // Nobody typed this value: the page derives it from the fax number and stores it along with
    // the number.
    EXPECT_EQ(values.value(QVXFaxCallingMSNKey).toString(), QStringLiteral("1234567"));
    EXPECT_TRUE(m_page->problem()->isHidden());

    // Another page of the same settings shows them.
    QVXFaxPreferences again(m_application);
    // The second page was handed nothing but the application, so these values can come only from
    // the store.
    EXPECT_EQ(again.headerEdit()->text(), QStringLiteral("Meier GmbH"));
    EXPECT_EQ(again.lineTypeBox()->currentData().toString(), QStringLiteral("CapiCtrlAnalogExtern"));
}

TEST_F(FaxPreferencesTest, ARefusedWriteIsShownAndTheFieldShowsTheStoredValueAgain)
{
    // A first write that succeeds gives the field a stored value to fall back to.
    typeInto(m_page->headerEdit(), QStringLiteral("Meier GmbH"));
    // The folder replaced by a plain file: nothing can be written there.
    ASSERT_TRUE(QDir(Paths::hostDefaultsFolder()).removeRecursively());
    // A file in the place of the folder makes writing fail even for a user whom permission bits
    // would not stop.
    QFile plain(Paths::hostDefaultsFolder());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    typeInto(m_page->headerEdit(), QStringLiteral("Schulze AG"));
    EXPECT_FALSE(m_page->problem()->isHidden());
    // Just the start is compared, since the reason that follows the fixed wording may vary.
    EXPECT_TRUE(m_page->problem()->text().startsWith(Localized::format(QStringLiteral("PrefsFaxNotChanged"), {QString()})))
        << qPrintable(m_page->problem()->text());
    EXPECT_EQ(m_page->headerEdit()->text(), QStringLiteral("Meier GmbH"));

    QComboBox *types = m_page->lineTypeBox();
    types->setFocus();
    // End picks the last entry, VoIP. That write is refused too, and as no line type was ever
    // stored the box goes back to S0.
    QTest::keyClick(types, Qt::Key_End);
    EXPECT_EQ(types->currentData().toString(), QStringLiteral("CapiCtrlS0Extern"));
}

TEST_F(FaxPreferencesTest, TheLockShowsTheRightAndPressingItToggles)
{
    QToolButton *lock = m_page->lockButton();
    EXPECT_EQ(lock->toolTip(), Localized::string(QStringLiteral("PrefsLockTake")));
    EXPECT_FALSE(lock->icon().isNull());
    // The cache key tells whether the icon was exchanged without comparing pixels.
    const qint64 lockedIcon = lock->icon().cacheKey();

    m_application.setAuthorized(true);
    EXPECT_EQ(lock->toolTip(), Localized::string(QStringLiteral("PrefsLockGiveUp")));
    EXPECT_EQ(lock->accessibleName(), lock->toolTip());
    EXPECT_NE(lock->icon().cacheKey(), lockedIcon);

    lock->setFocus();
    QTest::keyClick(lock, Qt::Key_Space);
    EXPECT_EQ(m_application.authorizationToggles, 1);
    // The fields stay editable either way: the folder decides.
    EXPECT_FALSE(m_page->headerEdit()->isReadOnly());
    // The calling number is derived from the fax number and so cannot be typed in, with or without
    // the right.
    EXPECT_TRUE(m_page->callingNumberField()->isReadOnly());

    QTest::mouseClick(m_page->switchOnButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_application.switchOnRequests, 1);
}

TEST_F(FaxPreferencesTest, WhatDetectionFoundIsShownAndFollowed)
{
    const QString problem = QStringLiteral("The printing system is not running.");
    const struct
    {
        // A null type, as in the first row, is shown as detection still under way. A problem takes
        // precedence over a type that was found, as the third row shows.
        QString type;
        QString problem;
        QString shown;
    } cases[] = {
        {QString(), QString(), Localized::string(QStringLiteral("PrefsFaxBoxDetecting"))},
        {QStringLiteral("FRITZ!Box 7590"), QString(), Localized::format(QStringLiteral("PrefsFaxBoxFound"), {"FRITZ!Box 7590"})},
        {QStringLiteral("FRITZ!Box 7590"), problem, problem},
        {QStringLiteral(""), QStringLiteral("Fax support not enabled in box!"), QStringLiteral("Fax support not enabled in box!")},
        // Nothing answered and nothing said why: no line at all.
        {QStringLiteral(""), QString(), QString()},
    };
    // The cases run in order on one page, so each also checks that text and colour of the one
    // before are gone: the last row follows a red problem and expects no style.
    for (const auto &each : cases) {
        m_application.setDetected(each.type, each.problem);
        EXPECT_EQ(m_page->boxStatus()->isVisible(), !each.shown.isEmpty()) << qPrintable(each.shown);
        EXPECT_EQ(m_page->boxStatus()->text(), each.shown);
        EXPECT_EQ(m_page->boxStatus()->styleSheet().isEmpty(), each.problem.isEmpty()) << "a problem in error red";
    }
}

} // namespace
