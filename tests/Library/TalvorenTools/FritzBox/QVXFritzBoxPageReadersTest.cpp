/*
 * Feeds hand-built pages to the four page readers and checks what each one leaves in a QVXFritzBox
 * model, in the log and among the posted notifications. The fixture gives each test its own model
 * and recorder, so state carries over only between reads within one test. Order matters there:
 * pstnPageDidLoad sets the fixed-network lines, and siplistPageDidLoad and devicesPageDidLoad then
 * add to the list they find. A reader returns true for a page it recognises, even one with nothing
 * to list, and false for a foreign page, which must leave the model untouched.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageReaders.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/Library/TalvorenTools/FritzBox/PageChainTestSupport.h"

namespace {

using namespace QVXFritzBoxPageReaders;

// Keeps the names of posted notifications in order, repeats included, and drops their payload.
// Names pile up over successive reads, so a test clears the list just before the read whose
// notifications it wants to count.
class NotificationRecorder final : public QVXFritzBoxDelegate
{
public:
    void postDistributedNotification(const QString &name, const QVariantMap &) override { names.append(name); }
    QStringList names;
};

class QVXFritzBoxPageReadersTest : public FritzBoxTest
{
protected:
    void SetUp() override
    {
        FritzBoxTest::SetUp();
        // The tests compare against English texts such as "Default line" and "Number withheld", so
        // the language has to be fixed before a reader builds its records.
        Localized::setLanguage(QStringLiteral("en"));
        m_model = QVXFritzBox::create();
        m_model->setDelegate(m_notifications);
    }

    void TearDown() override
    {
        // The language is set through Localized itself and not on the fixture's model, so it has
        // to be put back here, or the English choice could reach later tests.
        Localized::setLanguage(QString());
        FritzBoxTest::TearDown();
    }

    // These three return one field per record in list order. QStringList equality covers order and
    // length, so a missing, extra or moved record fails the comparison.
    QStringList lineNames() const { return fieldOf(m_model->availableMSN(), QVXFritzBoxFonMSNNameKey); }
    QStringList linePrefixes() const { return fieldOf(m_model->availableMSN(), QVXFritzBoxFonMSNDialPrefixKey); }
    QStringList ports(const QString &key) const { return fieldOf(m_model->availablePhonePorts(), key); }

    std::shared_ptr<QVXFritzBox> m_model;
    // Created with the fixture, so it already exists when SetUp hands it to the model. This
    // reference also keeps it alive for the whole test and lets the test read the names.
    std::shared_ptr<NotificationRecorder> m_notifications = std::make_shared<NotificationRecorder>();
};

TEST_F(QVXFritzBoxPageReadersTest, StoragePage)
{
    struct Case
    {
        PageBuilder page;
        bool enabled;
        bool password;
        // Text the log must contain, or nullptr where no particular message is expected. A null
        // entry does not require the log to be empty.
        const char *logged;
    };
    const QList<Case> cases = {
        {PageBuilder().values({{"uiPostUseFtp", "1"}, {"uiPostPassword", "****"}}), true, true, nullptr},
        {PageBuilder().values({{"uiPostUseFtp", "1"}, {"uiPostPassword", ""}}), true, false, "no password for USB storage"},
        // A password field without a value: the earlier finding stays.
        {PageBuilder().values({{"uiPostUseFtp", "1"}}).element("uiPostPassword", "INPUT"), true, true,
         "unexpected page for USB storage"},
        {PageBuilder().values({{"uiPostUseFtp", "0"}, {"uiPostPassword", "****"}}), false, true,
         "FTP access for USB storage access not enabled <input id=uiPostUseFtp> 0"},
        {PageBuilder().values({{"uiPostPassword", ""}}), false, true,
         "FTP access for USB storage access not enabled (no element uiPostUseFtp)"},
    };
    for (const Case &c : cases) {
        // Both flags start opposite to what a reader could set: storageAnalyzed false shows that
        // the reader raises it, and hasStoragePassword true shows whether the reader really wrote
        // a new value. In the last case the password field is empty yet true is expected, because
        // the password is not evaluated once FTP access is found to be off.
        m_model->setStorageAnalyzed(false);
        m_model->setHasStoragePassword(true);
        // A new capture per case, so that a message logged for an earlier case cannot satisfy this
        // one.
        Log::Capture log;
        EXPECT_TRUE(usbStorageDidLoad(*m_model, c.page));
        EXPECT_TRUE(m_model->storageAnalyzed());
        EXPECT_EQ(m_model->storageAccessEnabled(), c.enabled) << c.logged;
        EXPECT_EQ(m_model->hasStoragePassword(), c.password) << c.logged;
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << qPrintable(log.lines().join(u'\n'));
        }
        // The storage's password is never written to the log.
        EXPECT_FALSE(log.contains(QStringLiteral("****")));
    }
}

TEST_F(QVXFritzBoxPageReadersTest, FixedNetworkLines)
{
    // Ten ISDN numbers: prefixes *111# to *119#, then *110#.
    PageBuilder isdn;
    isdn.values({{"uiPostPstn", "1"}});
    const char *const numbers[] = {"0301", "0302", "0303", "0304", "0305", "0306", "0307", "0308", "0309", "0310"};
    // The field index picks the prefix digit as (i + 1) % 10: index 0 gives *111#, index 8 gives
    // *119# and index 9 wraps round to *110#. The record's id is the plain index, hence "9" for
    // the last line.
    for (int i = 0; i < 10; ++i)
        isdn.values({{qPrintable(QStringLiteral("uiPostMsn%1").arg(i)), numbers[i]}});
    pstnPageDidLoad(*m_model, isdn);
    EXPECT_TRUE(m_model->usePSTN());
    EXPECT_FALSE(m_model->usePOTS());
    EXPECT_EQ(linePrefixes(), (QStringList{"*111#", "*112#", "*113#", "*114#", "*115#", "*116#", "*117#", "*118#",
                                           "*119#", "*110#"}));
    EXPECT_EQ(lineNames().first(), QStringLiteral("ISDN 0301"));
    EXPECT_EQ(fieldOf(m_model->availableMSN(), QVXFritzBoxFonMSNIDKey).last(), QStringLiteral("9"));

    // An analogue line, and no PSTN element at all (the line is taken as there).
    pstnPageDidLoad(*m_model, PageBuilder().checkbox("uiViewAnalog", true).values({{"uiPostPots", "0307654"}}));
    EXPECT_TRUE(m_model->usePSTN());
    EXPECT_TRUE(m_model->usePOTS());
    ASSERT_EQ(m_model->availableMSN().size(), 1);
    // The whole record is compared, so the reader has to build the analogue line with the same
    // fields and values as QVXFritzBoxRecords::analogueLine.
    EXPECT_EQ(m_model->availableMSN().first().toMap(), QVXFritzBoxRecords::analogueLine(QStringLiteral("0307654")));
    {
        Log::Capture log;
        // The analogue box is ticked but the number field is missing: the line from the previous
        // read must go, and the log must say why.
        pstnPageDidLoad(*m_model, PageBuilder().checkbox("uiViewAnalog", true));
        EXPECT_TRUE(m_model->availableMSN().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("no POTS element")));
    }

    // No fixed-network line: the earlier lines go.
    pstnPageDidLoad(*m_model, isdn);
    ASSERT_EQ(m_model->availableMSN().size(), 10);
    m_notifications->names.clear();
    // The page still carries a number, but uiPostPstn "0" outweighs it, so 0301 must not become a
    // line. Emptying the list is posted as exactly one notification.
    pstnPageDidLoad(*m_model, PageBuilder().values({{"uiPostPstn", "0"}, {"uiPostMsn0", "0301"}}));
    EXPECT_FALSE(m_model->usePSTN());
    EXPECT_TRUE(m_model->availableMSN().isEmpty());
    EXPECT_EQ(m_notifications->names, QStringList{QVXFritzBoxMSNFoundNotification});

    Log::Capture log;
    // A gap in the numbering doesn't shift the prefix: field 3 alone still gives *114#, and the
    // absent fields are logged and passed over.
    pstnPageDidLoad(*m_model, PageBuilder().values({{"uiPostPstn", "1"}, {"uiPostMsn3", "0304"}}));
    EXPECT_EQ(linePrefixes(), QStringList{"*114#"});
    EXPECT_TRUE(log.contains(QStringLiteral("no MSN element")));
    EXPECT_TRUE(log.contains(QStringLiteral("pstnPageDidLoad %1: available PSTN MSN: (ISDN 0304)").arg(m_model->description())));
}

TEST_F(QVXFritzBoxPageReadersTest, InternetTelephonyAccounts)
{
    // Puts a fixed-network line in place first, to show that the SIP reader appends to the list
    // and does not replace it.
    pstnPageDidLoad(*m_model, PageBuilder().values({{"uiPostMsn0", "0301"}}));
    const PageBuilder page = PageBuilder()
                                 .values({{"uiPostActivsip0", "1"}, {"uiPostActivsip1", "0"}, {"uiPostActivsip3", "1"},
                                          {"uiPostActivsip4", "1"}, {"uiPostActivsip5", "1"}})
                                 .row("uiViewRow0", {{"c1", "1"}, {"c2", "030555001"}, {"c3", "aktiv"}})
                                 .row("uiViewRow1", {{"c2", "030555002"}})
                                 .row("uiViewRow3", {{"c2", " 030555004 "}})
                                 // The same number again adds nothing; the next cell of class c2 may.
                                 .row("uiViewRow4", {{"c2", "030555001"}, {"c2", "030555005"}})
                                 .row("uiViewRow5", {{"c2", "030555004"}, {"c3", "030555006"}});
    siplistPageDidLoad(*m_model, page);
    // The prefix follows the account's index, not its place in the list: 0 gives *121#, 3 gives
    // *124# and 4 gives *125#. Account 1 is switched off. Account 4 skips its first c2 cell as a
    // repeat and takes the second. Account 5 has only a repeated number in c2, and its c3 cell
    // doesn't count, so it adds no line.
    EXPECT_EQ(linePrefixes(), (QStringList{"*111#", "*121#", "*124#", "*125#"}));
    EXPECT_EQ(lineNames(), (QStringList{"ISDN 0301", "Internet 030555001", "Internet 030555004", "Internet 030555005"}));
    EXPECT_EQ(fieldOf(m_model->availableMSN(), QVXFritzBoxFonMSNTypeKey).last(), QVXFritzBoxFonMSNTypeSIP);

    // No account and no earlier line: the list stays as it was.
    m_notifications->names.clear();
    // This read empties the list and posts the one notification counted below, so the SIP reader
    // must post none for a page without accounts.
    pstnPageDidLoad(*m_model, PageBuilder().values({{"uiPostPstn", "0"}}));
    siplistPageDidLoad(*m_model, PageBuilder().element("uiViewSipList", "TABLE"));
    EXPECT_TRUE(m_model->availableMSN().isEmpty());
    EXPECT_EQ(m_notifications->names.size(), 1);
}

// Runs the devices page through its port sources: analogue, ISDN, DECT devices and registered
// handsets, plus the port that rings all devices of a kind. All cases share one model, so each
// expected list also shows that a read replaces the ports of the read before it.
TEST_F(QVXFritzBoxPageReadersTest, Ports)
{
    struct Case
    {
        const char *what;
        PageBuilder page;
        QStringList names;
        // Numbers derived from the field index: analogue port 0 dials "1", ISDN number 1 dials
        // "51" and handset 2 dials "53". A DECT device uses its internal number less one leading
        // star, so "**610" becomes "*610"; a lone "*" leaves nothing, and the device gets no port
        // of its own.
        QStringList dialPorts;
        QStringList devices;
    };
    // The text of the all-devices port, which dials "50", depends on what is present: DECT only,
    // the S0 bus only, or both. S0 counts as on when uiDeviceIsdnDefauft is there and its style
    // does not hide it; "display : none" with a space before the colon still hides it.
    const QString dect = Localized::string(QVXFritzBoxPortDECTAll);
    const QString isdn = Localized::string(QVXFritzBoxPortISDNAll);
    const QString both = Localized::string(QVXFritzBoxPortISDNDECTAll);
    const QList<Case> cases = {
        {"analogue ports, the fax left out",
         PageBuilder().values({{"uiPostPort0Notation", "Küche"}, {"uiPostPort0Fax", "0"}, {"uiPostPort1Notation", "Fax"},
                               {"uiPostPort1Fax", "1"}, {"uiPostPort2Notation", "Flur"}}),
         {"Küche", "Flur"}, {"1", "3"}, {"0", "2"}},
        {"ISDN devices, the fax and the unnamed one left out",
         PageBuilder()
             .element("uiDeviceIsdnDefauft", "DIV", "display: none;")
             .values({{"uiPostIsdnNummer1", "0301"}, {"uiPostIsdnName1", "Büro"}, {"uiPostIsdnType1", "Fon"},
                      {"uiPostIsdnNummer2", "0302"}, {"uiPostIsdnName2", "Fax"}, {"uiPostIsdnType2", "Fax"},
                      {"uiPostIsdnNummer3", "0303"}, {"uiPostIsdnNummer4", ""}, {"uiPostIsdnName4", "leer"}}),
         {"Büro"}, {"51"}, {"4"}},
        {"the internal S0 bus switched on",
         PageBuilder().element("uiDeviceIsdnDefauft", "DIV", "color: red").values({{"uiPostIsdnNummer8", "0308"}, {"uiPostIsdnName8", "Acht"}}),
         {"Acht", isdn}, {"58", "50"}, {"4", "4"}},
        {"S0 off and no DECT: no all-devices port",
         PageBuilder().element("uiDeviceIsdnDefauft", "DIV", "display : none"), {}, {}, {}},
        {"a DECT device with its internal number",
         PageBuilder().element("uiDeviceIsdnDefauft", "DIV", "display: none").values({{"uiPostFoncontrol0Name", "Mobilteil"}, {"uiPostFoncontrol0InternName", "**610"}}),
         {"Mobilteil", dect}, {"*610", "50"}, {"*610", "4"}},
        {"a named DECT device without a number still counts",
         PageBuilder().element("uiDeviceIsdnDefauft", "DIV", "").values({{"uiPostFoncontrol3Name", "Ohne"}, {"uiPostFoncontrol3InternName", "*"}}),
         {both}, {"50"}, {"4"}},
        {"one registered handset: its port, no all-devices port",
         PageBuilder().values({{"uiPostHandset2Subscribe", "1"}, {"uiPostHandset2Notation", "Flur"}}),
         {"Flur"}, {"53"}, {"4"}},
        {"a second registered handset makes DECT present",
         PageBuilder().values({{"uiPostHandset0Subscribe", "1"}, {"uiPostHandset0Notation", "A"}, {"uiPostHandset1Subscribe", "1"},
                               {"uiPostHandset1Notation", "Bad"}, {"uiPostHandset2Subscribe", "0"}, {"uiPostHandset2Notation", "Aus"}}),
         {"Bad", dect}, {"52", "50"}, {"4", "4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        devicesPageDidLoad(*m_model, c.page);
        EXPECT_EQ(ports(QVXFritzBoxFonPortNameKey), c.names);
        EXPECT_EQ(ports(QVXFritzBoxDialFonPortKey), c.dialPorts);
        EXPECT_EQ(ports(QVXFritzBoxDeviceKey), c.devices);
    }
    // With S0 on and no DECT the all-devices port is the last entry. Its name for the calls list
    // is a separate field from the port name checked in the loop.
    devicesPageDidLoad(*m_model, PageBuilder().element("uiDeviceIsdnDefauft", "DIV", ""));
    EXPECT_EQ(m_model->availablePhonePorts().last().toMap().value(QVXFritzBoxFonPortCallsListNameKey),
              Localized::string(QStringLiteral("ISDN Device")));
}

TEST_F(QVXFritzBoxPageReadersTest, DevicesPageLinesAndAnsweringMachines)
{
    // Without lines the devices page adds none.
    const PageBuilder page = PageBuilder().values({{"uisip0Displayname", "Zuhause"}, {"uisip0ID", "SIP0"},
                                                   {"uisip2Displayname", "Ohne Kennung"},
                                                   {"uisip4Displayname", "Büro"}, {"uisip4ID", "SIP4"},
                                                   {"uiPostName0", "Anrufbeantworter"}, {"uiPostActive0", "1"},
                                                   {"uiPostName1", "Urlaub"}, {"uiPostActive1", "0"},
                                                   {"uiPostName2", "Ohne Schalter"}, {"uiPostName3", ""},
                                                   {"uiPostActive3", "1"}});
    devicesPageDidLoad(*m_model, page);
    EXPECT_TRUE(m_model->availableMSN().isEmpty());
    EXPECT_EQ(fieldOf(m_model->availableTAM(), QVXFritzBoxTAMNameKey), (QStringList{"Anrufbeantworter", "Urlaub"}));
    EXPECT_EQ(fieldOf(m_model->availableTAM(), QVXFritzBoxTAMIDKey), (QStringList{"0", "1"}));
    EXPECT_EQ(fieldOf(m_model->availableTAM(), QVXFritzBoxTAMActiveKey), (QStringList{"true", "false"}));

    // One existing line is enough for the devices page to add its own: the default and withheld
    // entries go to the front, the internet accounts to the end.
    pstnPageDidLoad(*m_model, PageBuilder().values({{"uiPostMsn0", "0301"}}));
    Log::Capture log;
    devicesPageDidLoad(*m_model, page);
    // Account 4 keeps its index in the prefix, giving *125#, though account 2 was skipped for want
    // of an id.
    EXPECT_EQ(lineNames(), (QStringList{"Default line", "Number withheld", "ISDN 0301", "Internet Zuhause", "Internet Büro"}));
    EXPECT_EQ(fieldOf(m_model->availableMSN(), QVXFritzBoxFonMSNIDKey), (QStringList{"1", "1", "0", "SIP0", "SIP4"}));
    EXPECT_EQ(linePrefixes(), (QStringList{"", "", "*111#", "*121#", "*125#"}));
    EXPECT_TRUE(log.contains(QStringLiteral("internet telephony account 2 has no id; skipped")));
    EXPECT_TRUE(log.contains(QStringLiteral("answering machine 2 has no switch; skipped")));

    // Read again: nothing is added twice.
    devicesPageDidLoad(*m_model, page);
    EXPECT_EQ(m_model->availableMSN().size(), 5);
    // A page without answering machines empties the list.
    devicesPageDidLoad(*m_model, PageBuilder().element("uiDeviceIsdnDefauft"));
    EXPECT_TRUE(m_model->availableTAM().isEmpty());
}

TEST_F(QVXFritzBoxPageReadersTest, AnotherPageThanTheOneAskedForChangesNothing)
{
    // What the box knows from the readers' own pages.
    ASSERT_TRUE(usbStorageDidLoad(*m_model, PageBuilder().values({{"uiPostUseFtp", "1"}, {"uiPostPassword", "****"}})));
    ASSERT_TRUE(pstnPageDidLoad(*m_model, PageBuilder().values({{"uiPostMsn0", "0301"}})));
    ASSERT_TRUE(devicesPageDidLoad(*m_model, PageBuilder().values({{"uiPostPort0Notation", "Küche"},
                                                                    {"uiPostName0", "Anrufbeantworter"},
                                                                    {"uiPostActive0", "1"}})));
    // Copies taken before the foreign page is read, to compare the complete records afterwards and
    // not just their number.
    const QVariantList lines = m_model->availableMSN();
    const QVariantList ports = m_model->availablePhonePorts();
    const QVariantList machines = m_model->availableTAM();
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_FALSE(ports.isEmpty());
    ASSERT_FALSE(machines.isEmpty());

    // The box's home page, say: none of the elements any reader looks for.
    const PageBuilder home = PageBuilder().element("uiHomeContent").values({{"uiPostSid", "0123456789abcdef"}});
    // Set back to false because the read above raised it; it must still be false after the refused
    // page, while the access and password findings stay true.
    m_model->setStorageAnalyzed(false);
    m_notifications->names.clear();
    Log::Capture log;
    EXPECT_FALSE(usbStorageDidLoad(*m_model, home));
    EXPECT_FALSE(pstnPageDidLoad(*m_model, home));
    EXPECT_FALSE(siplistPageDidLoad(*m_model, home));
    EXPECT_FALSE(devicesPageDidLoad(*m_model, home));

    EXPECT_TRUE(m_model->storageAccessEnabled());
    EXPECT_TRUE(m_model->hasStoragePassword());
    EXPECT_FALSE(m_model->storageAnalyzed());
    EXPECT_TRUE(m_model->usePSTN());
    EXPECT_EQ(m_model->availableMSN(), lines);
    EXPECT_EQ(m_model->availablePhonePorts(), ports);
    EXPECT_EQ(m_model->availableTAM(), machines);
    // A refused page must not announce a change either, since no list was altered.
    EXPECT_TRUE(m_notifications->names.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("devicesPageDidLoad: the box answered another page")));

    // An empty SIP list is the SIP list page all the same.
    EXPECT_TRUE(siplistPageDidLoad(*m_model, PageBuilder().element("uiViewSipList", "TABLE")));
}

} // namespace
