/*
 * Runs the chain that reads a box's configuration pages against a fake box and checks what it
 * leaves in the box model, the saved property list, the log and the time of the next analysis. A
 * test either lets a whole analysis start the chain or hands a prepared model straight to it, then
 * turns the event loop until the chain has given up its loader for that model. Analysis and
 * fixture share one chain object, whose callback counts the handovers and starts the phone book,
 * so the phone book's page comes after the chain's own. Settings, commands and held replies of the
 * fake box must be in place before the request they should affect.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebPageChain.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxWebPhoneBookPageLoader.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"
#include "tests/Library/TalvorenTools/WebPageProxy/EventLoopWait.h"
#include "tests/fakebox/web/WebcmCommand.h"

#include <QFile>

namespace {

using namespace std::chrono_literals;
using Outcome = WebcmRequest::Outcome;

const QString password = QStringLiteral("sieben-eins-siebzig");

class QVXFritzBoxWebPageChainTest : public AnalysisTest
{
protected:
    QVXFritzBoxWebPageChainTest()
    {
        // The member initializer of m_chain has run before this body, so the analysis gets the
        // same chain object that the tests look at through webLoader.
        m_analysis = std::make_shared<RecordingAnalysis>(
            QVXFritzBoxAnalyzer::Options{SsdpDiscovery::Timing{300ms, 2}, m_chain});
    }

    void SetUp() override
    {
        AnalysisTest::SetUp();
        // The names expected below, such as "Default line" and "Number withheld", are localized,
        // so the language is fixed rather than taken from the machine.
        Localized::setLanguage(QStringLiteral("en"));
    }

    void TearDown() override
    {
        // Members live until the fixture is destroyed, which is after TearDown. The phone book is
        // therefore let go here, while what the base fixture set up still stands.
        m_phoneBook.reset();
        Localized::setLanguage(QString());
        AnalysisTest::TearDown();
    }

    // A model of the box, as the analysis leaves it for the chain: its password
    // and the web interface chosen.
    std::shared_ptr<QVXFritzBox> modelWithPassword(const QString &fixture, const QString &boxPassword)
    {
        // The order matters: the box joins the network first, then the network is applied to its
        // targets, and the model is looked up after that. The password and the analyze type are
        // set by hand because the tests using this helper call the chain without an analysis
        // before it.
        FakeBox *box = addBox(fixture);
        m_network.applyToNetworkTargets();
        std::shared_ptr<QVXFritzBox> model = modelOf(box);
        storeBoxPassword(model, boxPassword);
        model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        makePhoneBook(model);
        return model;
    }

    // The phone book the chain hands over to, reading its page in the web engine.
    void makePhoneBook(const std::shared_ptr<QVXFritzBox> &model)
    {
        m_phoneBook = QVXFritzBoxPhoneBook::create(model);
        m_phoneBook->setPageLoaderFactory([] { return std::make_unique<QVXFritzBoxWebPhoneBookPageLoader>(); });
        // The lookup finds nobody, so names can come from the box's own page and not from an
        // address book.
        m_phoneBook->setAddressBookLookup([](const QString &) { return std::optional<QVariantMap>(); });
    }

    // True means that the chain has ended, not that it succeeded: the tests with a failing page or
    // a wrong password get true as well. Callers look at analyzationReady or the log to tell the
    // two apart.
    bool runChain(const std::shared_ptr<QVXFritzBox> &model)
    {
        m_chain->analyzeBoxMT(model);
        return waitInEventLoop([&] { return !m_chain->webLoader(*model); });
    }

    // The configuration pages the box rendered, in order.
    QStringList pagesServed() const
    {
        // Requests answered with something other than a page are left out. A page that first
        // brought up the login and was then asked for again therefore appears once, and "home"
        // does not appear.
        QStringList pages;
        for (const WebcmRequest &request : webcm().requests()) {
            const QString page = request.value(QStringLiteral("var:pagename")).value_or(QString());
            if (request.outcome == Outcome::Page && page != QLatin1String("home"))
                pages.append(page);
        }
        return pages;
    }

    // Counts the chain's handovers, not finished loads: it goes up before the phone book is even
    // asked.
    int m_phoneBookLoads = 0;
    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    // The callback keeps a bare pointer to the fixture, and the analysis holds the chain too, so
    // no chain may come to its end after the fixture is gone.
    std::shared_ptr<QVXFritzBoxWebPageChain> m_chain = std::make_shared<QVXFritzBoxWebPageChain>(
        QVXFritzBoxWebPageChain::Options{{}, [this](const std::shared_ptr<QVXFritzBox> &) {
                                             ++m_phoneBookLoads;
                                             // There is no phone book until makePhoneBook has run,
                                             // and the chain may be used without one.
                                             if (m_phoneBook)
                                                 m_phoneBook->loadPhoneBook();
                                         }});
};

// The one test here that takes the whole way: the analysis itself finds the box, picks the web
// interface and starts the chain. That is why it doesn't use modelWithPassword, which sets the
// analyze type in advance.
TEST_F(QVXFritzBoxWebPageChainTest, TheAnalysisOfAWebInterfaceBoxReadsItsPages)
{
    FakeBox *box = addBox(QStringLiteral("web-7170"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, password);
    makePhoneBook(model);

    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    // The analysis returns while the chain is still loading pages, so the end of the chain has to
    // be waited for separately.
    ASSERT_TRUE(waitInEventLoop([&] { return model->analyzationReady(); }));
    EXPECT_EQ(m_chain->webLoader(*model), nullptr);
    // Then the phone book reads its own page.
    ASSERT_TRUE(waitInEventLoop([&] { return model->countOfPhoneBook() == 2 && !m_phoneBook->isClassicLoadRunning(); }));
    // The first four pages belong to the chain, in its fixed order; "fonbuch" is the phone book's
    // and can only follow the handover.
    EXPECT_EQ(pagesServed(), (QStringList{"usbdisk", "msn", "siplist", "fondevices", "fonbuch"}));
    EXPECT_FALSE(model->isNewPhoneBookFormat());
    EXPECT_EQ(model->objectInPhoneBookAtIndex(0).value(QVXPhoneBookNameKey).toString(), QStringLiteral("Anna Schmidt"));

    EXPECT_TRUE(model->storageAnalyzed());
    EXPECT_TRUE(model->storageAccessEnabled());
    EXPECT_FALSE(model->hasStoragePassword());
    EXPECT_TRUE(model->usePSTN());
    EXPECT_FALSE(model->usePOTS());
    const QVariantList lines = model->availableMSN();
    EXPECT_EQ(fieldOf(lines, QVXFritzBoxFonMSNNameKey),
              (QStringList{"Default line", "Number withheld", "ISDN 0301234567", "ISDN 0301234568", "ISDN 0301234599",
                           "Internet 030555001", "Internet 030555004"}));
    // Both lists come from the same lines and match by position: "ISDN 0301234599" goes with *110#
    // and "Internet 030555004" with *124#. The two general entries at the front have no prefix.
    EXPECT_EQ(fieldOf(lines, QVXFritzBoxFonMSNDialPrefixKey),
              (QStringList{"", "", "*111#", "*112#", "*110#", "*121#", "*124#"}));
    const QVariantList ports = model->availablePhonePorts();
    EXPECT_EQ(fieldOf(ports, QVXFritzBoxFonPortNameKey),
              (QStringList{"Kitchen", "Café", "ISDN phone", "Handset 1", "Handset 2", "All ISDN and DECT telephones"}));
    // The number to dial and the device are different values: "Kitchen" dials 1 but is device 0,
    // and "ISDN phone" (51) shares device 4 with the collective entry (50). For the handsets both
    // are the same, such as *610.
    EXPECT_EQ(fieldOf(ports, QVXFritzBoxDialFonPortKey), (QStringList{"1", "2", "51", "*610", "*611", "50"}));
    EXPECT_EQ(fieldOf(ports, QVXFritzBoxDeviceKey), (QStringList{"0", "1", "4", "*610", "*611", "4"}));
    EXPECT_EQ(fieldOf(model->availableTAM(), QVXFritzBoxTAMNameKey), (QStringList{"Answering machine", "Holiday"}));
    EXPECT_EQ(fieldOf(model->availableTAM(), QVXFritzBoxTAMActiveKey), (QStringList{"true", "false"}));
    // Saved for the next start, told to the other programs on the main thread.
    const Result<QVariant> saved = PropertyList::readFile(Paths::applicationSupportFolder() + QStringLiteral("/boxInfo.plist"));
    // Stops the test here if the file could not be read, since the lines below dereference the
    // result.
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->toMap().value(QStringLiteral("availableMSN")).toList().size(), 7);
    EXPECT_EQ(saved->toMap().value(QStringLiteral("availablePhonePorts")).toList().size(), 6);
    QStringList notified;
    for (const auto &[name, info] : m_delegate->notifications)
        notified.append(name);
    // Looks for the two names instead of comparing the whole list, so further notifications don't
    // disturb the test.
    EXPECT_TRUE(notified.contains(QVXFritzBoxMSNFoundNotification));
    EXPECT_TRUE(notified.contains(QVXFritzBoxPortsFoundNotification));
    EXPECT_TRUE(m_delegate->onMainThread);
    // After a chain that got through, the next analysis is 900 s away; the failing chains further
    // down leave 120 s.
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(900s));
}

// Runs the chain twice on one model. The second run has to replace the lists of the first, as
// merging them would keep lines and telephones that are gone.
TEST_F(QVXFritzBoxWebPageChainTest, WhatTheBoxNoLongerHasGoes)
{
    const auto model = modelWithPassword(QStringLiteral("web-7170"), password);
    ASSERT_TRUE(runChain(model));
    ASSERT_TRUE(model->analyzationReady());
    ASSERT_EQ(model->availableMSN().size(), 7);

    // The fixed network switched off, every telephone taken away.
    for (const char *setting : {"telcfg:settings/MSN/Port0/Name", "telcfg:settings/MSN/Port1/Name",
                                "telcfg:settings/MSN/Port2/Name", "telcfg:settings/NTHotDialList/Number1",
                                "telcfg:settings/NTHotDialList/Number2", "telcfg:settings/NTHotDialList/Number3",
                                "telcfg:settings/Foncontrol/User0/Name", "telcfg:settings/Foncontrol/User1/Name"})
        webcm().setValue(QString::fromLatin1(setting), QString());
    webcm().setValue(QStringLiteral("telcfg:settings/UsePSTN"), QStringLiteral("0"));
    webcm().setValue(QStringLiteral("telcfg:settings/S0/Enabled"), QStringLiteral("0"));
    ASSERT_TRUE(runChain(model));
    EXPECT_FALSE(model->usePSTN());
    // Of the seven lines, the three ISDN numbers go with the fixed network; the two general
    // entries and the two Internet numbers make the remaining four.
    EXPECT_EQ(fieldOf(model->availableMSN(), QVXFritzBoxFonMSNNameKey),
              (QStringList{"Default line", "Number withheld", "Internet 030555001", "Internet 030555004"}));
    // Empty also means that the collective entry for ISDN and DECT telephones is gone, not just
    // the single telephones.
    EXPECT_TRUE(model->availablePhonePorts().isEmpty());
}

// Answers the devices page with the box's overview, as a box that lost its way does (status 200).
class OverviewInsteadOfDevices final : public WebcmCommand
{
public:
    // No value means that this command doesn't take the request. The test relies on that, since
    // the pages before the devices page must still be served as usual.
    std::optional<HttpResponse> carryOut(const WebcmForm &, const WebcmInterface &, Outcome &) override
    {
        return std::nullopt;
    }
    std::optional<QString> page(const QString &pageName, const QString &) const override
    {
        if (pageName != QLatin1String("fondevices"))
            return std::nullopt;
        // Well-formed HTML without any devices: the chain can tell only by the content that this
        // isn't the page it asked for.
        return QStringLiteral("<html><body><h2>Overview</h2><div id=\"uiViewOverview\">FRITZ!Box Fon WLAN 7170</div>"
                              "</body></html>");
    }
};

// The first run fills the model and the file, the second one fails on the devices page. Telephones
// and answering machines must then stay as they were, not turn into empty lists.
TEST_F(QVXFritzBoxWebPageChainTest, AnotherPageThanTheOneAskedForKeepsWhatTheBoxHadAndFails)
{
    const auto model = modelWithPassword(QStringLiteral("web-7170"), password);
    ASSERT_TRUE(runChain(model));
    ASSERT_TRUE(model->analyzationReady());
    const QVariantList ports = model->availablePhonePorts();
    const QVariantList machines = model->availableTAM();
    ASSERT_EQ(ports.size(), 6);
    const QString savedPath = Paths::applicationSupportFolder() + QStringLiteral("/boxInfo.plist");
    const Result<QVariant> saved = PropertyList::readFile(savedPath);
    ASSERT_TRUE(saved.ok());

    // Added after the good run, and the log is captured from here on, so the messages checked
    // below can only come from the second run.
    webcm().addCommand(std::make_shared<OverviewInsteadOfDevices>());
    Log::Capture log;
    ASSERT_TRUE(runChain(model));
    EXPECT_EQ(model->availablePhonePorts(), ports);
    EXPECT_EQ(model->availableTAM(), machines);
    // The pages before it were read as always (the lines, without the entries the devices page adds).
    EXPECT_EQ(model->availableMSN().size(), 5);
    // The file still holds the seven lines of the first run although the model now has five: a
    // chain that fails on the way doesn't save its partial result.
    EXPECT_EQ(PropertyList::readFile(savedPath)->toMap(), saved->toMap());
    // The one handover is that of the first run; the failed chain doesn't start the phone book.
    EXPECT_EQ(m_phoneBookLoads, 1);
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(120s));
    EXPECT_TRUE(log.contains(QStringLiteral("devicesPageDidLoad: the box answered another page")));
    EXPECT_TRUE(log.contains(QStringLiteral("context DevicesPage didFail")));
}

// The model is pointed at another box while a page of the first one is still loading. Results
// already stored must go, and the late reply must neither be stored nor lead to further pages.
TEST_F(QVXFritzBoxWebPageChainTest, AChainWhoseBoxWasReplacedLeavesNothingBehind)
{
    const auto model = modelWithPassword(QStringLiteral("web-7170"), password);
    FakeBox *other = addBox(QStringLiteral("tr064"));
    m_network.applyToNetworkTargets();
    // The MSN page waits for the settings its script asks for.
    webcm().holdCommandNaming(QStringLiteral("telcfg:settings/MSN/POTS"));
    // Started without runChain, because the test has to step in while the chain is still running.
    m_chain->analyzeBoxMT(model);
    ASSERT_TRUE(waitInEventLoop([&] { return webcm().isHolding(); }));
    // Shows that the first page has already been stored, so that the check for its disappearance
    // below means something.
    ASSERT_TRUE(model->storageAnalyzed());

    // The host changes before the held command is released, so the rest of the MSN page arrives
    // when the model already belongs to the other box.
    model->setBoxHTTPHostName(other->address().toString());
    webcm().releaseHeldCommand();
    ASSERT_TRUE(waitInEventLoop([&] { return !m_chain->webLoader(*model); }));
    // Gives a stray page request or a late result time to show up before the checks that nothing
    // came.
    runEventLoopFor(200ms);

    // The chain stops at the page it was on: "siplist" is asked of neither the old box nor, as the
    // next line shows, the new one.
    EXPECT_EQ(pagesServed(), (QStringList{"usbdisk", "msn"}));
    EXPECT_TRUE(other->service<WebInterfaceService>()->webcm()->requests().isEmpty());
    EXPECT_FALSE(model->storageAnalyzed());
    EXPECT_TRUE(model->availableMSN().isEmpty());
    EXPECT_TRUE(model->availablePhonePorts().isEmpty());
    EXPECT_FALSE(model->analyzationReady());
    EXPECT_EQ(m_phoneBookLoads, 0);
    EXPECT_FALSE(QFile::exists(Paths::applicationSupportFolder() + QStringLiteral("/boxInfo.plist")));
    // The other box's analysis is due in 2 s, not put off by the chain.
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(2s));
}

TEST_F(QVXFritzBoxWebPageChainTest, AFailingPageEndsTheChainAndTheNextAnalysisComesSooner)
{
    // A box that has none of the configuration pages.
    const auto model = modelWithPassword(QStringLiteral("session-challenge"), QStringLiteral("geheim"));
    Log::Capture log;
    ASSERT_TRUE(runChain(model));

    EXPECT_FALSE(model->analyzationReady());
    EXPECT_FALSE(model->storageAnalyzed());
    EXPECT_EQ(m_phoneBookLoads, 0);
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(120s));
    // The first page fails already, and the chain doesn't go on to try the others; this is why no
    // storage data is there either.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzBox> webPageProxyDidFailWithError web page proxy context "
                                            "USBStoragePage didFail: NSURLErrorDomain -1011")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzBox> request: POST %1\nContent-Type: application/x-www-form-urlencoded")
                                 .arg(model->cgiURLString())));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzBox> response: %1 status 404").arg(model->cgiURLString())));
    // Never the form, which carries the session.
    EXPECT_FALSE(log.contains(model->SID()));
    // This is a field name that page requests send, so its absence shows that the form is left out
    // as a whole, not just the session in it.
    EXPECT_FALSE(log.contains(QStringLiteral("var:pagename")));
}

// The stored password is wrong. Without a session the chain can't build the request for its first
// page, so it fails before any page is asked for.
TEST_F(QVXFritzBoxWebPageChainTest, NoSessionNoPagesAndTheNextAnalysisComesSooner)
{
    const auto model = modelWithPassword(QStringLiteral("web-7170"), QStringLiteral("falsch"));
    Log::Capture log;
    ASSERT_TRUE(runChain(model));

    EXPECT_TRUE(pagesServed().isEmpty());
    EXPECT_FALSE(model->analyzationReady());
    EXPECT_EQ(nextRunIn(), std::chrono::milliseconds(120s));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzBox> no request for the page USBStoragePage of the web page chain")))
        << qPrintable(log.lines().join(u'\n'));
}

TEST_F(QVXFritzBoxWebPageChainTest, ABoxThatForgotTheSessionIsLoggedInToAgain)
{
    const auto model = modelWithPassword(QStringLiteral("web-7170"), password);
    bool rebooted = false;
    // The signal comes once the MSN page has been read, so the box loses the session just before
    // "siplist". The exchange keeps it to one reboot, as the devices page changes the lines again
    // and would otherwise trigger another.
    QObject::connect(model.get(), &QVXFritzBox::availableMSNChanged, model.get(), [&] {
        if (!std::exchange(rebooted, true))
            webcm().reboot();
    });
    Log::Capture log;
    ASSERT_TRUE(runChain(model));

    ASSERT_TRUE(rebooted);
    EXPECT_TRUE(model->analyzationReady());
    // The phone book reads its page after the chain, in its own time.
    ASSERT_TRUE(waitInEventLoop(
        [&] { return pagesServed().contains(QLatin1String("fonbuch")) && !m_phoneBook->isClassicLoadRunning(); }));
    // "siplist" is asked for twice but listed once, because the first answer was the login page.
    // The pages read before the reboot aren't fetched again.
    EXPECT_EQ(pagesServed(), (QStringList{"usbdisk", "msn", "siplist", "fondevices", "fonbuch"}));
    EXPECT_TRUE(log.contains(QStringLiteral("the box asked for a login again on the page SiplistPage")));
    EXPECT_EQ(model->availableMSN().size(), 7);
    QList<Outcome> outcomes;
    for (const WebcmRequest &request : webcm().requests())
        outcomes.append(request.outcome);
    // One login page for the forgotten session, and two logins: the one at the start and the one
    // after the reboot.
    EXPECT_EQ(outcomes.count(Outcome::LoginPage), 1);
    EXPECT_EQ(outcomes.count(Outcome::LoggedIn), 2);
}

TEST_F(QVXFritzBoxWebPageChainTest, ANewStartReplacesTheRunningChain)
{
    const auto model = modelWithPassword(QStringLiteral("web-7170"), password);
    m_chain->analyzeBoxMT(model);
    // Held on to so that the replaced loader can still be examined after the second chain has
    // ended.
    const std::shared_ptr<QVXWebPageProxy> first = m_chain->webLoader(*model);
    ASSERT_TRUE(runChain(model));
    EXPECT_NE(first, nullptr);
    EXPECT_TRUE(model->analyzationReady());
    // Two starts but one handover: the replaced chain must not report an end of its own.
    EXPECT_EQ(m_phoneBookLoads, 1);
    // The phone book's own load may not have begun yet: wait for its page, then for its end.
    ASSERT_TRUE(waitInEventLoop(
        [&] { return pagesServed().contains(QLatin1String("fonbuch")) && !m_phoneBook->isClassicLoadRunning(); }));
    EXPECT_EQ(pagesServed(), (QStringList{"usbdisk", "msn", "siplist", "fondevices", "fonbuch"}));
    // The test keeps the old loader alive, but its weak reference to the delegate is dead, so
    // nothing of the first chain is left to receive a result.
    EXPECT_TRUE(first->delegate().expired());

    // A model that is done with gets no chain.
    model->invalidate();
    // Empties the record of the finished run, so that any request found below could only come from
    // the start with the invalidated model.
    webcm().clearRequests();
    m_chain->analyzeBoxMT(model);
    EXPECT_EQ(m_chain->webLoader(*model), nullptr);
    runEventLoopFor(100ms);
    EXPECT_TRUE(webcm().requests().isEmpty());
}

} // namespace
