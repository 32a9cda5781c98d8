// The call-monitor page on the lines and ports of analysed simulated boxes.
#include "Parlovo/Preferences/QVXMonitorPreferences.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxApplicationTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebPageChain.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Preferences/QVXCheckList.h"
#include "Parlovo/Preferences/QVXMonitorFilterLists.h"
#include "Platform/Localized.h"
#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"
#include "tests/Library/TalvorenTools/WebPageProxy/EventLoopWait.h"
#include "tests/Parlovo/Preferences/PreferencesTestSupport.h"

#include <QCheckBox>

namespace {

using namespace std::chrono_literals;
using Row = QVXMonitorFilterLists::Row;

// Builds a line the way the box model lists it in availableMSN(), a map with the number under a
// single key. An empty map stands for a line without that key, which the tests pass separately.
QVariantMap line(const QString &number) { return {{QVXFritzBoxFonMSNValueKey, number}}; }
QVariantMap port(const QString &name, const QString &device)
{
    return {{QVXFritzBoxFonPortNameKey, name}, {QVXFritzBoxDeviceKey, device}};
}

TEST(QVXMonitorFilterLists, NumbersAreListedOnceAndExtensionsByTheirDevice)
{
    // Five entries give two rows. The empty number and the map without the key are dropped, " 0302
    // " is trimmed, and the second "0301" adds nothing. Rows keep the order of first appearance,
    // and title and value are the same text here.
    EXPECT_EQ(QVXMonitorFilterLists::ownNumbers({line(QString()), line(QStringLiteral("0301")), line(QStringLiteral(" 0302 ")),
                                                 line(QStringLiteral("0301")), QVariantMap()}),
              (QList<Row>{{"0301", "0301"}, {"0302", "0302"}}));

    // The device is what tells extensions apart. Both ports on device "4" share one row, with
    // their names joined by a comma at the place of the first, and the port with an empty device
    // gets no row.
    const QVariantList ports{port(QStringLiteral("Kitchen"), QStringLiteral("0")), port(QStringLiteral("ISDN phone"), QStringLiteral("4")),
                             port(QStringLiteral("No device"), QString()), port(QStringLiteral("All ISDN"), QStringLiteral("4"))};
    const Row capi{Localized::string(QStringLiteral("Capi Fax")), QStringLiteral("5")};
    EXPECT_EQ(QVXMonitorFilterLists::extensions(ports, false),
              (QList<Row>{{"Kitchen", "0"}, {"ISDN phone, All ISDN", "4"}}));
    // With remote CAPI the fax line is appended after the box's own ports under the value "5". The
    // check below relies on that value: a reported port on "5" already fills the row, so the list
    // stays at one entry.
    EXPECT_EQ(QVXMonitorFilterLists::extensions(ports, true).last(), capi);
    // A box that reports the fax line itself gets no second one.
    EXPECT_EQ(QVXMonitorFilterLists::extensions({port(QStringLiteral("Fax"), QStringLiteral("5"))}, true).size(), 1);

    // The list holds the values that are not ticked, so passing false adds "c" and passing true
    // removes it. Adding is idempotent, as the second case shows: {"a", "c"} stays as it is
    // instead of holding "c" twice.
    EXPECT_EQ(QVXMonitorFilterLists::withTick({"a", "b"}, "c", false), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(QVXMonitorFilterLists::withTick({"a", "c"}, "c", false), (QStringList{"a", "c"}));
    EXPECT_EQ(QVXMonitorFilterLists::withTick({"a", "c"}, "c", true), (QStringList{"a"}));
}

// A simulated box analysed for real, and the page over its model.
class MonitorPreferencesTest : public AnalysisTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first. The language has to be set before a page is built, because
        // row titles such as "Capi Fax" are compared as English text.
        AnalysisTest::SetUp();
        Localized::setLanguage(QStringLiteral("en"));
        // Registered defaults count as fallbacks, not as stored values. The check box test repeats
        // these four values in its table, so a change here has to be made there too.
        settings().registerDefaults({{QVXEnableCallMonitor, true}, {QVXMonitorInboundCallsKey, true},
                                     {QVXMonitorOutboundCallsKey, true}, {QVXUseDesktopNotificationsKey, false}});
    }

    void TearDown() override
    {
        // The page goes while the language, the settings and the base fixture it was built on are
        // still in place.
        m_page.reset();
        Localized::setLanguage(QString());
        AnalysisTest::TearDown();
    }

    UserDefaults &settings() const { return *UserDefaults::standard(); }

    // The box of the fixture, analysed; with `probe` its remote-CAPI probe decides capiSupportDetected.
    void analyse(const QString &fixture, const QString &password, bool probe)
    {
        FakeBox *box = addBox(fixture);
        startNetwork();
        const std::shared_ptr<QVXFritzBox> model = modelOf(box);
        storeBoxPassword(model, password);
        ASSERT_TRUE(runNextAnalysis());
        ASSERT_TRUE(lastResult());
        // The model is handed to the application once its analysis is complete, so the page never
        // lists a half-read box. The limit of 60 seconds is an upper bound; the wait ends as soon
        // as the condition holds.
        ASSERT_TRUE(waitInEventLoop([&] { return model->analyzationReady(); }, 60s));
        m_application.box = model;
        if (probe) {
            // The probe waits for answers on the real clock.
            Clock::install(nullptr);
            // Short timing, because a box that does not answer would otherwise hold up the test
            // for the probe's full wait.
            const std::unique_ptr<QVXFritzBoxTypeAnalysis> typeAnalysis = makeApplicationTypeAnalysis({300ms, 2});
            const Result<QVariantList> answers = QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(box->address().toString(), *typeAnalysis);
            // The test's clock is put back before the assertion, since a failing ASSERT_TRUE
            // returns at once and would leave the real clock installed.
            Clock::install(m_clock);
            ASSERT_TRUE(answers.ok());
            // An empty answer list is a valid result meaning no remote CAPI, unlike a failed
            // probe, which the assertion above catches. The field is written directly, without a
            // signal, because no page exists yet to hear it.
            m_application.capi = !answers->isEmpty();
        }
        // Built last, so that the page starts from the finished box and the probe's result. Later
        // changes have to reach it through signals.
        m_page = std::make_unique<QVXMonitorPreferences>(m_application);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    }

    // The texts as shown, which can differ from the stored values: the row "Capi Fax" has the
    // value "5".
    static QStringList titles(const QVXCheckList &list)
    {
        QStringList titles;
        for (int i = 0; i < list.count(); ++i)
            titles.append(list.item(i)->text());
        return titles;
    }

    // Space on the row, as the keyboard ticks it.
    static void toggle(QVXCheckList &list, const QString &value)
    {
        // The key goes to the current row, so focus and current item are set first. Space flips
        // the state, so calling this twice with the same value restores the first state.
        list.setFocus();
        list.setCurrentItem(list.itemWithValue(value));
        QTest::keyClick(&list, Qt::Key_Space);
    }

    // Declared before the page, which is built on it, so that it is destroyed after the page.
    StandInPreferencesApplication m_application;
    std::unique_ptr<QVXMonitorPreferences> m_page;
};

TEST_F(MonitorPreferencesTest, ANumberListedTwiceShowsOnceAndAnEmptyOneNotAtAll)
{
    // Through the web interface: its pages read in the web engine.
    m_analysis = std::make_shared<RecordingAnalysis>(QVXFritzBoxAnalyzer::Options{
        SsdpDiscovery::Timing{300ms, 2},
        std::make_shared<QVXFritzBoxWebPageChain>(QVXFritzBoxWebPageChain::Options{{}, [](const std::shared_ptr<QVXFritzBox> &) {}})});
    // The analysis is replaced before this call, because analyse() runs whichever one is
    // installed. The probe is on, so the fax row depends on what the simulated box answers.
    analyse(QStringLiteral("monitor-lines"), QStringLiteral("sieben-eins-siebzig"), true);
    QStringList lineNumbers;
    for (const QVariant &each : m_application.box->availableMSN())
        lineNumbers.append(each.toMap().value(QVXFritzBoxFonMSNValueKey).toString());
    // These two checks guard the fixture: without a doubled and an empty number in the model, the
    // row check below would pass without proving anything.
    ASSERT_EQ(lineNumbers.count(QStringLiteral("0301234567")), 2) << qPrintable(lineNumbers.join(u','));
    ASSERT_TRUE(lineNumbers.contains(QString()));

    EXPECT_EQ(titles(*m_page->numbersList()), (QStringList{"0301234567", "0301234599", "030555001"}));
    EXPECT_EQ(titles(*m_page->extensionsList()).last(), QStringLiteral("Capi Fax"));
    // Nothing is stored yet, so the row starts ticked and one toggle stores its value "5", not its
    // title.
    toggle(*m_page->extensionsList(), QStringLiteral("5"));
    EXPECT_EQ(settings().stringArrayValue(QVXExtensionsNotMonitoredKey), (QStringList{"5"}));
}

TEST_F(MonitorPreferencesTest, TicksAreStoredAndNumbersNotListedNowKeepTheirSetting)
{
    // A number of another box, or one this box did not report this time.
    ASSERT_TRUE(settings().setValue(QVXMSNNotMonitoredKey, QStringList{QStringLiteral("0899999")}).ok());
    analyse(QStringLiteral("tr064"), QStringLiteral("tr064-geheim"), false);
    QVXCheckList *numbers = m_page->numbersList();
    QVXCheckList *extensions = m_page->extensionsList();
    // Taken before any toggling, as the reference for the order in which values are stored below.
    const QStringList listed = numbers->values();
    ASSERT_GE(listed.size(), 2) << "ISDN and internet numbers";
    ASSERT_GE(extensions->count(), 3) << "analogue, ISDN and DECT ports";
    EXPECT_FALSE(listed.contains(QStringLiteral("0899999")));
    EXPECT_FALSE(titles(*extensions).contains(QStringLiteral("Capi Fax"))) << "no remote CAPI found";

    // The first pass unticks the listed numbers one by one, each being appended. With numbers A
    // and B the setting grows from {0899999} to {0899999, A, B}.
    for (const QString &number : listed)
        toggle(*numbers, number);
    EXPECT_EQ(settings().stringArrayValue(QVXMSNNotMonitoredKey), QStringList{QStringLiteral("0899999")} + listed);
    for (const QString &number : listed)
        EXPECT_FALSE(numbers->isTicked(number));

    // The second pass ticks them again and removes exactly those, so the number that has no row
    // here survives both passes.
    for (const QString &number : listed)
        toggle(*numbers, number);
    EXPECT_EQ(settings().stringArrayValue(QVXMSNNotMonitoredKey), QStringList{QStringLiteral("0899999")});

    // Ticking every extension again leaves an empty array.
    const QString first = extensions->values().first();
    toggle(*extensions, first);
    EXPECT_EQ(settings().stringArrayValue(QVXExtensionsNotMonitoredKey), QStringList{first});
    toggle(*extensions, first);
    // An empty array that is stored differs from a key that was never written. Reading the array
    // alone could not tell them apart, so both are checked.
    EXPECT_TRUE(settings().hasStoredValue(QVXExtensionsNotMonitoredKey));
    EXPECT_EQ(settings().arrayValue(QVXExtensionsNotMonitoredKey), QVariantList());

    // Remote CAPI found later: the fax line joins the list.
    m_application.setCapi(true);
    // The page is already open, so this row can appear only through the signal that setCapi()
    // emits.
    EXPECT_EQ(titles(*extensions).last(), QStringLiteral("Capi Fax"));

    // New lines from the box are listed with their stored ticks.
    m_application.box->setAvailableMSN({line(QStringLiteral("0899999")), line(listed.first())});
    // The list may follow the model through the event loop, hence the wait. Afterwards 0899999 has
    // a row and shows the unticked state kept for it all along, while the other number was ticked
    // again above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return numbers->count() == 2; }));
    EXPECT_FALSE(numbers->isTicked(QStringLiteral("0899999")));
    EXPECT_TRUE(numbers->isTicked(listed.first()));
}

TEST_F(MonitorPreferencesTest, TheCheckBoxesAreBoundToTheirSettings)
{
    analyse(QStringLiteral("tr064"), QStringLiteral("tr064-geheim"), false);
    // The last column repeats the defaults registered in SetUp(), which are in force because
    // nothing is stored yet.
    const struct
    {
        QCheckBox *box;
        QString key;
        bool registered;
    } boxes[] = {{m_page->enableBox(), QVXEnableCallMonitor, true},
                 {m_page->inboundBox(), QVXMonitorInboundCallsKey, true},
                 {m_page->outboundBox(), QVXMonitorOutboundCallsKey, true},
                 {m_page->notificationsBox(), QVXUseDesktopNotificationsKey, false}};
    for (const auto &each : boxes) {
        // Both directions are tested. For the notifications box: it starts unchecked, Space stores
        // true, and writing false to the settings has to uncheck it again without the page being
        // rebuilt.
        EXPECT_EQ(each.box->isChecked(), each.registered) << qPrintable(each.key);
        each.box->setFocus();
        QTest::keyClick(each.box, Qt::Key_Space);
        EXPECT_EQ(settings().boolValue(each.key), !each.registered) << qPrintable(each.key);
        ASSERT_TRUE(settings().setValue(each.key, each.registered).ok());
        EXPECT_EQ(each.box->isChecked(), each.registered) << qPrintable(each.key);
    }
}

} // namespace
