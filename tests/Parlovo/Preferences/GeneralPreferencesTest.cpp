// The general page: hot key, volume, country, switching the box on, the directory.
#include "Parlovo/Preferences/QVXGeneralPreferences.h"

#include "Parlovo/CallManager/QVXCallManagerKeys.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/Preferences/QVXHotKeyEdit.h"
#include "Parlovo/TAM/QVXDTMFPlayer.h"
#include "tests/Parlovo/Preferences/PreferencesTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// Checks that the general page and the stored settings follow each other in both directions, using
// key presses, clicks and direct writes to the settings. The page is built at the first call of
// page(), so a test can prepare settings before that. Slider writes, the check of the hot key
// registry and the request to switch the box on wait for the event loop, which is why
// processEvents() stands between an action and its expectation. Test doubles for the hot key
// registry and the desktop record what they are asked, and writesOf() collects the writes to a
// setting.
const QKeyCombination CtrlAltT{Qt::ControlModifier | Qt::AltModifier, Qt::Key_T};

class GeneralPreferencesTest : public PreferencesTest
{
protected:
    QVXGeneralPreferences &page()
    {
        // Built on demand, so that settings stored earlier in a test are what the page starts
        // with; later calls return the same page.
        if (!m_page) {
            m_page = std::make_unique<QVXGeneralPreferences>(m_application);
            m_page->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        }
        return *m_page;
    }

    // Every write of the key from here on.
    QVariantList &writesOf(const QString &key)
    {
        // The subscription is kept until TearDown so that observing goes on for the whole test.
        // The returned list is live and shared: a second key observed in the same test would mix
        // its writes into it, and writes made by the test itself count too.
        m_observers.push_back(settings().observe(key, [this](const QVariant &value) { m_writes.append(value); }));
        return m_writes;
    }

    void TearDown() override
    {
        m_page.reset();
        // The callbacks capture this fixture and append to m_writes, so they are dropped before
        // the base fixture goes down.
        m_observers.clear();
        PreferencesTest::TearDown();
    }

    std::unique_ptr<QVXGeneralPreferences> m_page;
    std::vector<Subscription> m_observers;
    QVariantList m_writes;
};

TEST_F(GeneralPreferencesTest, TheSliderShowsHalfForZeroOrNothingAndNeverStoresZero)
{
    const struct
    {
        // An invalid value stands for nothing stored. Its row has to come first, because the rows
        // after it leave a value behind.
        QVariant stored;
        int shown;
    } cases[] = {{QVariant(), 50}, {0.0, 50}, {0, 50}, {0.8, 80}, {0.01, 5}, {1.0, 100}};
    for (const auto &each : cases) {
        if (each.stored.isValid()) {
            ASSERT_TRUE(settings().setValue(QVXDialPhoneSoundValue, each.stored).ok());
        }
        // A new page for each case tests the reading at construction, not the following of a
        // change. 0.8 becomes 80, while 0.01 would be 1 and is raised to the minimum of 5.
        QVXGeneralPreferences fresh(m_application);
        EXPECT_EQ(fresh.volumeSlider()->value(), each.shown) << qPrintable(each.stored.toString());
    }

    QSlider *slider = page().volumeSlider();
    slider->setFocus();
    // Home goes to the lower end, which is 5 percent and stored as 0.05. A stored 0 would show as
    // 50 the next time.
    QTest::keyClick(slider, Qt::Key_Home);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->value(), QVXGeneralPreferences::MinimumVolumePercent);
    EXPECT_DOUBLE_EQ(settings().doubleValue(QVXDialPhoneSoundValue), 0.05);
}

TEST_F(GeneralPreferencesTest, ADragWritesOncePerPassWithTheLastValue)
{
    QSlider *slider = page().volumeSlider();
    QVariantList &writes = writesOf(QVXDialPhoneSoundValue);
    // Holds the slider as a mouse would during a drag, without depending on pixel positions.
    slider->setSliderDown(true);
    // Three changes within one pass of the event loop end in a single write, that of 70 as 0.7.
    for (int value : {30, 40, 70})
        slider->setValue(value);
    EXPECT_TRUE(writes.isEmpty()) << "written only once the event loop comes round";
    QCoreApplication::processEvents();
    // Letting go must not write again, so the count is taken after the release and one more pass.
    slider->setSliderDown(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_DOUBLE_EQ(writes.first().toDouble(), 0.7);

    // Closing the window in the middle of a drag keeps its last value.
    slider->setValue(90);
    // No event loop pass comes between the change and the check: commitEditing() itself has to
    // write the pending 90.
    page().commitEditing();
    EXPECT_DOUBLE_EQ(settings().doubleValue(QVXDialPhoneSoundValue), 0.9);
}

TEST_F(GeneralPreferencesTest, TheMuteBoxSetsTheDialTonesMute)
{
    QCheckBox *mute = page().muteBox();
    EXPECT_FALSE(mute->isChecked());
    QTest::mouseClick(mute, Qt::LeftButton, {}, mute->rect().center());
    EXPECT_TRUE(settings().boolValue(QVXDTMFPlayerMute));
    // Switched back elsewhere: the box follows.
    ASSERT_TRUE(settings().setValue(QVXDTMFPlayerMute, false).ok());
    // The box follows within setValue(), without a pass of the event loop.
    EXPECT_FALSE(mute->isChecked());
}

TEST_F(GeneralPreferencesTest, ARecordedKeyIsStoredInTheFormTheCallManagerReads)
{
    QVXHotKeyEdit *edit = page().hotKeyEdit();
    edit->setFocus();
    // The focus may arrive late, and the check after Tab means something only if the field had it
    // before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    // Recorded first so that the next combination has something to replace; if it were appended,
    // the sequence would hold two.
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    // The first combination ends a recording; the next one starts anew.
    QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(edit->keySequence().toString(), QKeySequence(CtrlAltT).toString());
    // Tab moves on; it is not recorded.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus());

    const QVariantMap stored = settings().value(QVXCallManagerHotKey).toMap();
    EXPECT_EQ(stored, (QVariantMap{{QStringLiteral("keyCode"), int(Qt::Key_T)},
                                   {QStringLiteral("modifiers"), int(Qt::ControlModifier | Qt::AltModifier)}}));
    // Reading the stored map back gives the same combination, so the written form and the reader
    // agree.
    EXPECT_EQ(HotKeyCombination::fromPropertyList(stored), CtrlAltT);
}

TEST_F(GeneralPreferencesTest, ClearingLeavesNoHotKeyAlsoAfterARestart)
{
    auto box = QVXFritzBox::create();
    // Nothing is stored yet, so the manager registers the default key. It has to exist here
    // because it is the one that releases the key when the setting changes.
    auto manager = std::make_unique<QVXFritzCallManager>(box, box->telephoneNumbering());
    ASSERT_TRUE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName)) << "the registered default key";

    QTest::mouseClick(page().clearHotKeyButton(), Qt::LeftButton);
    // The manager reacts to the setting at once; no event loop pass is needed.
    EXPECT_FALSE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName));
    EXPECT_TRUE(page().hotKeyEdit()->keySequence().isEmpty());
    // Removing the setting would bring back the registered default key.
    EXPECT_TRUE(settings().hasStoredValue(QVXCallManagerHotKey));
    EXPECT_TRUE(HotKeyCombination::isNoHotKey(settings().value(QVXCallManagerHotKey)));

    // Plays a restart: the old manager goes first, then the installed defaults are dropped, so the
    // new manager has to find the cleared key in what was stored.
    manager.reset();
    UserDefaults::install(nullptr);
    manager = std::make_unique<QVXFritzCallManager>(box, box->telephoneNumbering());
    EXPECT_FALSE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName));
    QVXGeneralPreferences again(m_application);
    EXPECT_TRUE(again.hotKeyEdit()->keySequence().isEmpty());

    // Backspace in the field empties it as well.
    ASSERT_TRUE(settings().setValue(QVXCallManagerHotKey, HotKeyCombination::toPropertyList(CtrlAltT)).ok());
    // A real key stored after a cleared one is taken up by the running manager.
    EXPECT_TRUE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName));
    QTest::keyClick(again.hotKeyEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(HotKeyCombination::isNoHotKey(settings().value(QVXCallManagerHotKey)));
    EXPECT_FALSE(m_hotKeys->isRegistered(QVXCallManagerHotKeyName));
}

TEST_F(GeneralPreferencesTest, AChangeFromElsewhereShowsWithoutBeingWrittenBack)
{
    // Called for its effect: the page must already be open when the setting changes.
    page();
    QVariantList &writes = writesOf(QVXCallManagerHotKey);
    ASSERT_TRUE(settings().setValue(QVXCallManagerHotKey, HotKeyCombination::toPropertyList(CtrlAltT)).ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(page().hotKeyEdit()->keySequence(), QKeySequence(CtrlAltT));
    // A page that wrote the shown key back would make this two. The pass before it gives a delayed
    // write the chance to happen.
    EXPECT_EQ(writes.size(), 1) << "only the change itself";
    ASSERT_TRUE(settings().setValue(QVXDialPhoneSoundValue, 0.3).ok());
    EXPECT_EQ(page().volumeSlider()->value(), 30);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(settings().doubleValue(QVXDialPhoneSoundValue), 0.3);
}

TEST_F(GeneralPreferencesTest, AKeyTheRegistryCannotTakeIsExplained)
{
    // No call manager exists in this test, so storing a key registers nothing and the page finds
    // the registry without it.
    ASSERT_TRUE(settings().setValue(QVXCallManagerHotKey, HotKeyCombination::toPropertyList(CtrlAltT)).ok());
    QLabel *problem = page().hotKeyProblem();
    QCoreApplication::processEvents();
    EXPECT_FALSE(problem->isHidden()) << "nothing holds the key";
    // Not an X11 session (the tests run offscreen).
    EXPECT_EQ(problem->text(), Localized::string(QStringLiteral("PrefsHotKeyNeedsX11")));

    // Takes the part of a manager that got the key. The same value is stored again afterwards to
    // make the page look at the registry once more.
    m_hotKeys->registered.insert(QVXCallManagerHotKeyName);
    ASSERT_TRUE(settings().setValue(QVXCallManagerHotKey, HotKeyCombination::toPropertyList(CtrlAltT)).ok());
    QCoreApplication::processEvents();
    EXPECT_TRUE(problem->isHidden());
    ASSERT_TRUE(settings().setValue(QVXCallManagerHotKey, HotKeyCombination::noHotKey()).ok());
    // Emptied before the event loop runs, so the page's check meets an empty registry and has to
    // tell a key that is not wanted from one that could not be taken.
    m_hotKeys->registered.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(problem->isHidden()) << "no hot key: nothing to take";

    // What was wrong with a recording goes with the next sound one, also when that changes nothing.
    m_hotKeys->registered.insert(QVXCallManagerHotKeyName);
    ASSERT_TRUE(settings().setValue(QVXCallManagerHotKey, HotKeyCombination::toPropertyList(CtrlAltT)).ok());
    QCoreApplication::processEvents();
    // Control held with Control as the key is a modifier alone and no usable combination. The
    // message appears at once, before the event loop runs.
    emit page().hotKeyEdit()->combinationRecorded(QKeyCombination(Qt::ControlModifier, Qt::Key_Control));
    EXPECT_EQ(problem->text(), Localized::string(QStringLiteral("PrefsHotKeyInvalid")));
    // This equals the stored key, so no change of the setting can clear the message; the recording
    // itself has to.
    emit page().hotKeyEdit()->combinationRecorded(CtrlAltT);
    QCoreApplication::processEvents();
    EXPECT_TRUE(problem->isHidden()) << "the stored key again";
}

TEST_F(GeneralPreferencesTest, CountriesComeInTheNumberingsOrderNamedInTheUsersLanguage)
{
    QStringList codes;
    // The expected order comes from the numbering's own table, so a country added there needs no
    // change here.
    for (const QVariant &country : QVXTelephoneNumbering::telephoneCountries())
        codes.append(country.toMap().value(QVXTelephoneNumberingTwoLetterCountryCodeKey).toString());
    // Without this entry the search for DE below would find nothing and the name check would lose
    // its meaning.
    ASSERT_TRUE(codes.contains(QStringLiteral("DE")));

    for (const auto &[language, germany] : {std::pair{"en", "Germany"}, std::pair{"de", "Deutschland"}}) {
        // The language is set before the page is built, because the page names the countries when
        // it fills the box. It stays German after the loop; the checks below compare codes and do
        // not depend on it.
        Localized::setLanguage(QString::fromLatin1(language));
        QVXGeneralPreferences fresh(m_application);
        QComboBox *box = fresh.countryBox();
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown.append(box->itemData(i).toString());
        EXPECT_EQ(shown, codes);
        EXPECT_EQ(box->itemText(box->findData(QStringLiteral("DE"))), QString::fromUtf8(germany));
    }

    QComboBox *box = page().countryBox();
    ASSERT_TRUE(settings().setValue(QVXTelephoneCountry, QStringLiteral("AT")).ok());
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("AT"));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(settings().stringValue(QVXTelephoneCountry), box->currentData().toString());
    // The check before this one would also pass if the key press had done nothing, so this one
    // makes sure that the selection left AT.
    EXPECT_NE(settings().stringValue(QVXTelephoneCountry), QStringLiteral("AT"));
}

TEST_F(GeneralPreferencesTest, TheSwitchOnButtonAsksTheApplicationOnceWithoutWaiting)
{
    QTest::mouseClick(page().switchOnButton(), Qt::LeftButton);
    EXPECT_EQ(m_application.switchOnRequests, 0) << "queued";
    // The click returns before the application is asked, so the button does not wait for the
    // switching; the request arrives in this pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_application.switchOnRequests, 1);
}

TEST_F(GeneralPreferencesTest, TheDirectorysWebSiteOpensAndAFailureIsShown)
{
    QTest::mouseClick(page().directoryButton(), Qt::LeftButton);
    // The desktop double notes the address and opens no browser.
    ASSERT_EQ(m_desktop->openedUrls.size(), 1);
    EXPECT_EQ(m_desktop->openedUrls.first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(page().directoryProblem()->isHidden());

    m_desktop->refuse = true;
    QTest::mouseClick(page().directoryButton(), Qt::LeftButton);
    EXPECT_FALSE(page().directoryProblem()->isHidden());
    // Only web addresses.
    m_desktop->refuse = false;
    ASSERT_TRUE(settings().setValue(QVXDirectoryServiceWebSiteKey, QStringLiteral("file:///etc/passwd")).ok());
    QTest::mouseClick(page().directoryButton(), Qt::LeftButton);
    // The count tells who refused: the first click made it 1 and the refused one 2. The file
    // address leaves it at 2, so the page turned it down before asking the desktop.
    EXPECT_EQ(m_desktop->openedUrls.size(), 2);
    EXPECT_EQ(page().directoryProblem()->text(),
              Localized::format(QStringLiteral("PrefsDirectoryNotOpened"), {Localized::string(QStringLiteral("PrefsDirectoryWebSiteInvalid"))}));
}

} // namespace
