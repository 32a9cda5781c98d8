/*
 * Places calls with transmit_fax against a simulated box and checks both ends: the status, status
 * lines, log and stored start page of the backend, and the messages, call records and received
 * file of the box. A test changes the fixture's settings or the box's behaviour first, then
 * transmits. To act during a call it transmits on a second thread, waits until the box or the
 * status output shows a known point, and then cancels, sends messages or closes the connection.
 * What the box records may lag behind the returned status, so such checks wait for it.
 */
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/CapiFaxEngine.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/JobStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <future>

namespace {

const QByteArray Destination = QByteArrayLiteral("0301234567");
// The simulated box ends calls to this number as busy, which also gives a quick call without any
// page.
const QByteArray BusyNumber = QByteArrayLiteral("0305550");
// The box answers a CONNECT_REQ to this number with a refusal, so no call comes into being.
const QByteArray RefusedNumber = QByteArrayLiteral("0306660");
const QByteArray StationIdentifier = QByteArrayLiteral("+49 30 1234567");

// Waits short, so a cancellation or a silent box shows within a fraction of a second.
constexpr FaxCallLimits QuickLimits {0.0625, 0.5};

// Resolutions are whole dots per inch, whatever unit the file uses, so two formats can be compared
// exactly.
struct PageFormat
{
    int width = 0;
    int length = 0;
    int xDpi = 0;
    int yDpi = 0;

    bool operator==(const PageFormat &) const = default;
};

// GoogleTest uses this operator to print a format when a comparison fails.
std::ostream &operator<<(std::ostream &out, const PageFormat &format)
{
    return out << format.width << "x" << format.length << " at " << format.xDpi << "x" << format.yDpi << " dpi";
}

// Size and resolution of every page of a TIFF file.
QList<PageFormat> pageFormats(const QString &path)
{
    QList<PageFormat> formats;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // A file that cannot be opened gives an empty list, which the callers notice by its size.
    if (!tiff)
        return formats;
    // TIFFOpen has already read the first directory, so it is handled before TIFFReadDirectory
    // moves on to the next.
    do {
        uint32_t width = 0, length = 0;
        float x = 0, y = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
        // Supplies the library's default when the file has no unit tag.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Dots per centimetre times 2.54 are dots per inch: 80.3 becomes 203.96, which rounds to
        // 204.
        const float perInch = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
        formats.append({int(width), int(length), int(std::lround(x * perInch)), int(std::lround(y * perInch))});
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return formats;
}

// Polls every 2 ms on the calling thread. The condition is tried before the clock, so one that
// already holds succeeds at once; false means the time ran out.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

class FaxCallTest : public ::testing::Test
{
protected:
    FaxCallTest()
        : job{QStringLiteral("42"), QStringLiteral("urn:uuid:42"), QStringLiteral("alice"), QStringLiteral("Letter")},
          log(job), store(job)
    {
        const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("faxstation"));
        if (!added.ok()) {
            ADD_FAILURE() << qPrintable(added.error().localizedDescription());
            // The ASSERT macros return from the function and cannot be used in a constructor.
            // Going on would leave box null for every helper below.
            std::abort();
        }
        box = *added;
        network.applyToNetworkTargets();
        log.setNumber(QString::fromLatin1(Destination));

        settings.controller = 1;
        settings.capiHost = box->address().toString();
        settings.localStationIdentifier = StationIdentifier;
        settings.headerInfo = QByteArrayLiteral("parlovo test header");
        settings.callingNumber = QByteArrayLiteral("123");
        settings.destinationNumber = Destination;
        // Only names the file. A test has to call writeDocument before transmitting, or the
        // attempt ends for want of a file.
        settings.fileToSend = backend.environment.path() + QStringLiteral("/document.tiff");
    }

    CapiPeerService &peer() { return *box->service<CapiPeerService>(); }

    void endStationCallsBy(FaxStationSettings::Ending ending)
    {
        // Everything but the ending goes back to its default, because the whole settings object is
        // replaced.
        FaxStationSettings station;
        station.ending = ending;
        peer().setFaxStation(station);
    }

    // Waits until the box has a message of that kind from the engine.
    bool boxReceives(quint8 command, quint8 subcommand)
    {
        // The box keeps the messages of the whole test, so a kind that was received once satisfies
        // a later wait immediately.
        return peer().waitUntil([=](const CapiPeer &peer) {
            const QList<CapiWireMessage> messages = peer.receivedMessages();
            return std::any_of(messages.begin(), messages.end(), [=](const CapiWireMessage &message) {
                return message.command == command && message.subcommand == subcommand;
            });
        });
    }

    QList<FaxTestDocument::Page> writeDocument(int pageCount)
    {
        // The pages are returned so that a test can compare them with what the box received.
        QList<FaxTestDocument::Page> pages;
        for (int i = 0; i < pageCount; ++i)
            pages.append(FaxTestDocument::textPage(i));
        EXPECT_TRUE(FaxTestDocument::write(settings.fileToSend, pages));
        return pages;
    }

    int transmit(const FaxCallLimits &limits = QuickLimits) { return transmit_fax(settings, log, store, limits); }

    std::future<int> transmitInBackground()
    {
        // The async policy forces a thread of its own; a deferred call would not start before
        // get(). The future's destructor waits for the call, so the fixture outlives it even when
        // a test leaves early on a failed assertion.
        return std::async(std::launch::async, [this] { return transmit(); });
    }

    // Looks at the first call of the test only, so it is of use just once per test.
    bool callReachesPhaseB()
    {
        return peer().waitUntil([](const CapiPeer &box) {
            const QList<CapiCallRecord> calls = box.calls();
            return !calls.isEmpty() && calls.first().events.contains(QLatin1String("fax phase B"));
        });
    }

    // The box's record of the one call, once the box has ended it (its station is then gone and its file complete).
    CapiCallRecord endedCall()
    {
        // One call exactly is expected: after a second one the condition could not hold and the
        // wait would fail.
        EXPECT_TRUE(peer().waitUntil([](const CapiPeer &box) {
            const QList<CapiCallRecord> calls = box.calls();
            return calls.size() == 1 && calls.first().state == QLatin1String("ended");
        }));
        const QList<CapiCallRecord> calls = peer().calls();
        // An empty record lets the caller's comparisons fail without reading from an empty list.
        return calls.isEmpty() ? CapiCallRecord() : calls.first();
    }

    // Collects over all calls of the test in the order received. A test with several calls has to
    // compare with an earlier count or look at the last request.
    QList<CapiWireMessage> requestsOf(quint8 command)
    {
        QList<CapiWireMessage> found;
        for (const CapiWireMessage &message : peer().receivedMessages()) {
            if (message.command == command && message.subcommand == CapiWire::Req)
                found.append(message);
        }
        return found;
    }

    bool statusLineSeen(const QByteArray &line)
    {
        // Polls because the line is written by the thread that runs the call.
        return waitFor([&] { return backend.status.contains(line); });
    }

    // A cancel in phase B that the box does not act on: the line is cleared
    // once the time to end the call is over, and soon after the call is given up.
    void expectCancelGivenUp()
    {
        // Short times to clear the call; an idle limit that is not reached first.
        constexpr FaxCallLimits clearing {0.0625, 30, 0.5, 0.25};
        writeDocument(2);
        FaxCallReport report;
        // The report is declared before the future. The future is destroyed first and waits for
        // the thread, so the thread cannot write to a report that is gone.
        std::future<int> result = std::async(std::launch::async, [&] { return transmit_fax(settings, log, store, clearing, &report); });
        ASSERT_TRUE(peer().waitUntil([](const CapiPeer &box) {
            const QList<CapiCallRecord> calls = box.calls();
            return !calls.isEmpty() && calls.first().events.contains(QLatin1String("fax phase B"));
        }, 30000));
        interrupt_connections();

        // A bounded wait reports the failure before get() would block on a call that does not end.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "never given up";
        // FaxCallInPhaseB is -1, so this admits the negative statuses and excludes success and the
        // engine's positive completion codes.
        EXPECT_LE(result.get(), int(FaxCallInPhaseB));
        EXPECT_TRUE(report.givenUp);
        // The call is cleared in two steps, first the B3 connection and then the line, and neither
        // request may be repeated while the box stays silent.
        EXPECT_EQ(requestsOf(CapiWire::DisconnectB3).size(), 1);
        EXPECT_EQ(requestsOf(CapiWire::Disconnect).size(), 1);
        EXPECT_TRUE(backend.status.contains("NOTICE: The box has not ended the call within 0.5 s; clearing the line"));
        EXPECT_TRUE(backend.status.contains("NOTICE: The box did not end the call; giving it up"));
        EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Connection\t100\tCall given up: the box did not end it");
    }

    // Members are built in this order and destroyed in reverse. The job has to come before the log
    // and the store, which are constructed from it, and the environment outlasts all the others.
    BackendTestEnvironment backend;
    FakeBoxNetwork network;
    FakeBox *box = nullptr;
    FaxJobContext job;
    FaxLog log;
    JobStore store;
    CapiConnectionSettings settings;
};

} // namespace

TEST_F(FaxCallTest, TwoPagesArriveAsTheyWereSent)
{
    const QList<FaxTestDocument::Page> pages = writeDocument(2);

    EXPECT_EQ(transmit(), 0);

    const CapiCallRecord call = endedCall();
    EXPECT_EQ(call.events, (QStringList{"fax phase B", "fax page 1", "fax page 2", "fax from +49 30 1234567", "fax ended 0"}));
    const QString received = peer().receivedFaxFile(call.id);
    const QList<FaxTestDocument::Page> got = FaxTestDocument::read(received);
    ASSERT_EQ(got.size(), 2);
    const QList<PageFormat> sentFormats = pageFormats(settings.fileToSend);
    const QList<PageFormat> receivedFormats = pageFormats(received);
    ASSERT_EQ(receivedFormats.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        // The page header line is drawn above the page.
        const int headerRows = int(got.at(i).rows.size() - pages.at(i).rows.size());
        ASSERT_GT(headerRows, 0);
        EXPECT_TRUE(got.at(i).hasBlackIn(0, headerRows));
        // Below the header the received rows have to equal the sent ones bit for bit.
        EXPECT_TRUE(got.at(i).rows.mid(headerRows) == pages.at(i).rows);
        // The header may only add rows: width and resolution stay, and the length grows by exactly
        // the extra rows counted above.
        PageFormat expected = sentFormats.at(i);
        expected.length += headerRows;
        EXPECT_EQ(receivedFormats.at(i), expected);
        EXPECT_EQ(receivedFormats.at(i).xDpi, 204);
        EXPECT_EQ(receivedFormats.at(i).yDpi, 196);
    }

    // Every block of the box answered by one block of the same length, none longer than registered.
    for (const CapiWireMessage &request : requestsOf(CapiWire::DataB3))
        EXPECT_LE(request.bytes.size() - 22, 1024);
    EXPECT_TRUE(peer().protocolErrors().isEmpty()) << qPrintable(peer().protocolErrors().join(QLatin1Char('\n')));

    // The start page is the number of pages confirmed so far: 2 here, 1 after a cancel during page
    // 2, and 0 when no page got through.
    EXPECT_EQ(store.jobStartPage(), 2);
    EXPECT_EQ(BackendTestEnvironment::loggedEntries(), (QList<QByteArray>{
                                   "Document 'Letter'\t5\tDialing",
                                   "Connection\t101\tLine connection established",
                                   "Connection\t102\tFax connection established",
                                   "Page 1\t0\tTransmitted successful",
                                   "Page 2\t0\tTransmitted successful",
                                   "Page 3\t6\tTransmission failed, will retry",
                                   "Connection\t103\tDisconnected",
                               }));
    for (const QByteArray &line : {QByteArray("STATE: +connecting-to-device"), QByteArray("STATE: -connecting-to-device"),
                                   QByteArray("INFO: Wähle 0301234567..."), QByteArray("INFO: Verbinden..."),
                                   QByteArray("INFO: Fax übertragen..."), QByteArray("PAGE: total 2"),
                                   QByteArray("INFO: Verbindung beendet..."),
                                   QByteArray("DEBUG: wexmurefax: transmit_fax succeeded")})
        EXPECT_TRUE(backend.status.contains(line)) << line.constData();
    // Both pages write the same text, one page with one copy, and not a running page number.
    EXPECT_EQ(backend.status.startingWith("PAGE: 1 1").size(), 2);
    EXPECT_EQ(requestsOf(CapiWire::DisconnectB3).size(), 1) << "cleared once after phase E";
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &box) { return box.applications().isEmpty(); })) << "released";
}

TEST_F(FaxCallTest, DialsWithTheNumbersServiceAndProtocolsOfTheSettings)
{
    writeDocument(1);
    struct Case
    {
        QByteArray calling;
        quint32 cip;
        // The first byte is the length: 5 for the two bytes 0x00 and 0x80 plus three digits. The
        // size is given explicitly because of the zero byte, and the literal is split so that the
        // digits are not taken into the hexadecimal escape.
        QByteArray callingParty;  // as CONNECT_REQ carries it
        // A cipValue of 0 means that none was chosen and goes out as 4; other values are sent as
        // they are.
        quint16 expectedCip;
    };
    const Case cases[] = {
        {"123", 0, QByteArray("\x05\x00\x80" "123", 6), 4},
        {"", 17, QByteArray(), 17},
        {"12a", 4, QByteArray(), 4},  // not a number: none is sent
    };
    // A busy number is enough here, since only the CONNECT_REQ is examined and no page has to be
    // sent.
    settings.destinationNumber = BusyNumber;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.calling.constData());
        settings.callingNumber = c.calling;
        settings.cipValue = c.cip;
        const qsizetype before = requestsOf(CapiWire::Connect).size();

        EXPECT_EQ(transmit(), FaxCallUserBusy);

        const QList<CapiWireMessage> requests = requestsOf(CapiWire::Connect);
        ASSERT_EQ(requests.size(), before + 1);
        // The reads have to follow the order of the fields in CONNECT_REQ: controller, CIP, called
        // number, calling number, the two subaddresses, then the B protocols.
        CapiWireReader reader(requests.last().bytes);
        EXPECT_EQ(reader.dword(), 1u) << "controller";
        EXPECT_EQ(reader.word(), c.expectedCip);
        EXPECT_EQ(reader.structure(), QByteArray("\x80" "0305550", 8));
        // The reader returns a structure without its length byte, so that byte is dropped from the
        // expected value too.
        EXPECT_EQ(reader.structure(), c.callingParty.mid(1));
        reader.structure();
        reader.structure();
        // The offset 0 starts at the first byte, because a nested structure has no message header
        // in front of it.
        CapiWireReader protocols(reader.structure(), 0);
        EXPECT_EQ(protocols.word(), 1) << "B1 64 kbit/s bit-transparent";
        EXPECT_EQ(protocols.word(), 1) << "B2 transparent";
        EXPECT_EQ(protocols.word(), 0) << "B3 transparent";
    }
}

TEST_F(FaxCallTest, ABusyLineEndsWithItsCause)
{
    writeDocument(1);
    settings.destinationNumber = BusyNumber;

    EXPECT_EQ(transmit(), FaxCallUserBusy);

    EXPECT_EQ(backend.status.startingWith("NOTICE: "),
              (QList<QByteArray>{"NOTICE: Phone connection with 0305550 could not be made", "NOTICE: CAPI disconnect: User busy"}));
    EXPECT_TRUE(backend.status.contains("INFO: Rufnummer 0305550 besetzt (#17)"));
    // The status is the negated cause: reason 0x3491 carries cause 17, so FaxCallUserBusy is -17.
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: transmit_fax failed with status -17"));
    EXPECT_EQ(BackendTestEnvironment::loggedEntries(), (QList<QByteArray>{"Document 'Letter'\t5\tDialing", "Connection\t100\tCAPI disconnect: User busy"}));
    EXPECT_TRUE(peer().protocolErrors().isEmpty());
}

TEST_F(FaxCallTest, ARefusedControllerEndsTheCallUndialled)
{
    writeDocument(1);
    struct Case
    {
        const char *what;
        quint32 controller;
        QByteArray number;
    };
    for (const Case &c : {Case{"a controller the box does not have", 9, Destination},
                          Case{"a controller the box refuses", 1, RefusedNumber}}) {
        SCOPED_TRACE(c.what);
        // Both cases expect the same lines, so without clearing the second would pass on the
        // output of the first.
        backend.status.clear();
        settings.controller = c.controller;
        settings.destinationNumber = c.number;

        // The refusal arrives before there is a call to disconnect, so the status stays where
        // dialling had set it.
        EXPECT_EQ(transmit(), FaxCallDialling);

        EXPECT_TRUE(backend.status.contains("NOTICE: Fax transmission failed: Could not establish connection."));
        EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: CONNECT_CONF Info 0x2002 (Illegal Controller / PLCI / NCCI)"));
        EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Connection\t100\tConnection failed");
    }
    EXPECT_TRUE(peer().calls().isEmpty());
}

TEST_F(FaxCallTest, ARefusedB3ConnectionClearsTheLineWithoutAModem)
{
    writeDocument(1);
    // The line itself comes up and only the B3 connection on it is refused, so the call ends as
    // FaxCallLineActive and still has to be disconnected.
    peer().setB3Refusal(0x3003);

    EXPECT_EQ(transmit(), FaxCallLineActive);

    EXPECT_EQ(requestsOf(CapiWire::Disconnect).size(), 1);
    // The box assigned no NCCI, as no B3 connection came about.
    EXPECT_EQ(endedCall().ncci, 0u);
    EXPECT_TRUE(backend.status.startingWith("DEBUG: wexmurefax: FAX INIT").isEmpty()) << "no modem for a refused B3 connection";
    EXPECT_EQ(backend.status.startingWith("DEBUG: wexmurefax: CONNECT_B3_CONF Info"),
              QList<QByteArray>{"DEBUG: wexmurefax: CONNECT_B3_CONF Info 0x3003 (B3 protocol not supported)"});
    EXPECT_TRUE(backend.status.contains("NOTICE: Fax transmission failed: Could not establish B3 connection."));
}

TEST_F(FaxCallTest, ALineDroppedAfterPhaseBEndsTheCallInPhaseB)
{
    writeDocument(1);
    endStationCallsBy(FaxStationSettings::DropAfterPhaseB);

    EXPECT_EQ(transmit(), FaxCallInPhaseB);

    // The station dropped the line before any page, so no page event may appear.
    EXPECT_EQ(endedCall().events, (QStringList{"fax phase B", "fax dropped"}));
    EXPECT_TRUE(backend.status.contains("NOTICE: Error from Fax connection: -1 (0xffffffff, CAPI result 0x3490)"));
    EXPECT_TRUE(backend.status.contains("INFO: Verbindung abgebrochen..."));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: transmit_fax failed with unknown error"));
    EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Connection\t100\tError from Fax connection: -1 (0xffffffff, CAPI result 0x3490)");
    EXPECT_EQ(store.jobStartPage(), 0);
}

TEST_F(FaxCallTest, ACancelDuringAPageClearsTheB3ConnectionAndKeepsTheConfirmedPages)
{
    writeDocument(2);
    std::future<int> result = transmitInBackground();
    // Page 1 confirmed, two seconds of call time later page 2 is on its way.
    qint64 pageOneAt = 0;
    // Waiting for bytes sent by the client makes the moment independent of how fast the machine
    // runs. Line audio takes 8000 bytes a second at 64 kbit/s, so 16000 bytes are two seconds.
    ASSERT_TRUE(peer().waitUntil(
        [&](const CapiPeer &box) {
            const QList<CapiCallRecord> calls = box.calls();
            if (calls.isEmpty() || !calls.first().events.contains(QLatin1String("fax page 1")))
                return false;
            // Remembers the amount at the first look that finds page 1 confirmed and keeps it on
            // later looks; 0 stands for not seen yet.
            pageOneAt = pageOneAt ? pageOneAt : calls.first().audioFromClient.size();
            return calls.first().audioFromClient.size() > pageOneAt + 16000;
        },
        30000));
    interrupt_connections();
    const int status = result.get();

    EXPECT_NE(status, 0);
    // The engine may or may not have reached a completion code of its own when the line is
    // cleared, so both outcomes are accepted.
    EXPECT_TRUE(status == FaxCallInPhaseB || status > 0) << status;
    EXPECT_EQ(requestsOf(CapiWire::DisconnectB3).size(), 1);
    EXPECT_FALSE(endedCall().events.contains(QLatin1String("fax page 2")));
    EXPECT_EQ(store.jobStartPage(), 1);
    EXPECT_FALSE(backend.status.startingWith("DEBUG: wexmurefax: initiating DISCONNECT_B3_REQ for ").isEmpty());
}

TEST_F(FaxCallTest, ACancelBeforeThePlciIsKeptUntilTheCallCanBeCleared)
{
    writeDocument(1);
    // The box withholds its answer to CONNECT_REQ, which keeps the call without a PLCI for as long
    // as the test needs.
    peer().setHoldingCalls(true);
    std::future<int> result = transmitInBackground();
    // Without this wait the cancel could come before dialling, which ends the attempt in another
    // way and is tested separately.
    ASSERT_TRUE(boxReceives(CapiWire::Connect, CapiWire::Req));
    interrupt_connections();
    // The box may answer only after the cancel has been noted; otherwise the PLCI could arrive
    // first and nothing would have to be kept.
    ASSERT_TRUE(statusLineSeen("DEBUG: wexmurefax: interrupt kept until the call has a PLCI"));
    peer().setHoldingCalls(false);

    EXPECT_EQ(result.get(), FaxCallDialling);
    EXPECT_EQ(requestsOf(CapiWire::Disconnect).size(), 1);
    // The kept cancel takes effect before the B3 connection is requested.
    EXPECT_TRUE(requestsOf(CapiWire::ConnectB3).isEmpty());
    EXPECT_EQ(endedCall().disconnectReason, 0);
    EXPECT_TRUE(backend.status.startingWith("NOTICE: Error").isEmpty()) << "clearing on our request is no CAPI error";
    EXPECT_TRUE(backend.status.contains("NOTICE: Fax transmission failed: Could not establish connection."));
    EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Connection\t100\tCall ended before the line connection came up");
}

TEST_F(FaxCallTest, ACallTheBoxOffersIsLeftAlone)
{
    writeDocument(1);
    settings.destinationNumber = BusyNumber;
    // Keeps the engine's own call pending while the box offers another one.
    peer().setHoldingCalls(true);
    std::future<int> result = transmitInBackground();
    // The application number is needed to address the offer and exists only once the engine has
    // registered.
    ASSERT_TRUE(peer().waitUntil([](const CapiPeer &box) { return box.applications().size() == 1; }));
    const quint16 applId = peer().applications().first().applId;
    CapiWireWriter offer(applId, CapiWire::Connect, CapiWire::Ind, 77);
    // An incoming call with PLCI 0x201, a called number and a calling number; the structures that
    // follow are left empty.
    offer.dword(0x201).word(16).structure(QByteArray("\x80" "123", 4)).structure(QByteArray("\x00\x80" "456", 5));
    for (int i = 0; i < 7; ++i)
        offer.structure({});
    ASSERT_TRUE(peer().sendToApplication(applId, offer.finish()));
    // The own call is released only after the offer was answered, so the answer cannot be lost to
    // the end of the call. It also guarantees that the loop below finds a response to check.
    ASSERT_TRUE(boxReceives(CapiWire::Connect, CapiWire::Resp));
    peer().setHoldingCalls(false);
    EXPECT_EQ(result.get(), FaxCallUserBusy);

    for (const CapiWireMessage &message : peer().receivedMessages()) {
        if (message.command == CapiWire::Connect && message.subcommand == CapiWire::Resp) {
            CapiWireReader reader(message.bytes);
            EXPECT_EQ(reader.dword(), 0x201u);
            EXPECT_EQ(reader.word(), 1) << "ignore the call";
            // A response has to carry the number of the indication it belongs to.
            EXPECT_EQ(message.number, 77);
        }
    }
}

TEST_F(FaxCallTest, WhatTheBoxSendsIsCheckedBeforeItIsDecodedAndNeverSentBack)
{
    writeDocument(1);
    std::future<int> result = transmitInBackground();
    // The messages are to arrive in the middle of a running fax, which then has to complete
    // undisturbed.
    ASSERT_TRUE(callReachesPhaseB());
    const quint16 applId = peer().applications().first().applId;
    const QList<CapiWire::Malformed> malformed = CapiWire::malformedMessages(applId);
    for (const CapiWire::Malformed &message : malformed)
        ASSERT_TRUE(peer().sendToApplication(applId, message.message)) << message.what;
    // A well-formed indication with structures too large to come back whole in any answer.
    CapiWireWriter manufacturer(applId, 0xff, CapiWire::Ind, 91);
    // Four plain values, which the answer has to repeat, and a structure of 2000 bytes, which it
    // has to leave out.
    manufacturer.dword(1).dword(0x4d5641).dword(7).dword(9).structure(QByteArray(2000, 'M'));
    ASSERT_TRUE(peer().sendToApplication(applId, manufacturer.finish()));

    EXPECT_EQ(result.get(), 0) << "the call goes on as if nothing had come";
    // One line for each malformed message; the manufacturer indication is well formed and must not
    // add to the count.
    EXPECT_EQ(backend.status.lines().count("DEBUG: wexmurefax: skipped a malformed message from the box"), malformed.size());
    // Without this flag the loop would pass if no answer had been sent at all.
    bool answered = false;
    for (const CapiWireMessage &message : peer().receivedMessages()) {
        if (message.command != 0xff || message.subcommand != CapiWire::Resp)
            continue;
        answered = true;
        EXPECT_EQ(message.number, 91);
        CapiWireReader reader(message.bytes);
        EXPECT_EQ(reader.dword(), 1u);
        EXPECT_EQ(reader.dword(), 0x4d5641u);
        EXPECT_EQ(reader.dword(), 7u);
        EXPECT_EQ(reader.dword(), 9u);
        EXPECT_EQ(reader.structure(), QByteArray()) << "the box's data is not sent back";
        // The answer has to end right after the empty structure, with nothing appended.
        EXPECT_TRUE(reader.ok() && reader.atEnd());
    }
    EXPECT_TRUE(answered);
}

TEST_F(FaxCallTest, ACancelBeforeDiallingStopsTheAttemptOnly)
{
    writeDocument(1);
    // The request is remembered until the next attempt, which uses it up; the second transmit
    // below would not dial otherwise.
    interrupt_connections();

    EXPECT_EQ(transmit(), FaxCallDialling);
    EXPECT_TRUE(peer().receivedMessages().isEmpty()) << "nothing registered, nothing dialled";
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: job cancelled before dialling"));

    settings.destinationNumber = BusyNumber;
    EXPECT_EQ(transmit(), FaxCallUserBusy) << "the next attempt dials";
}

TEST_F(FaxCallTest, ABoxThatFallsSilentIsGivenUpAfterTheIdleLimit)
{
    writeDocument(1);
    endStationCallsBy(FaxStationSettings::SilentAfterPhaseB);

    // QuickLimits allows 0.5 s without a message. Giving up ends the message loop without a
    // disconnect from the box, so its own result is returned and not a call status.
    EXPECT_EQ(transmit(), TransmitFaxMessageLoopFailed);

    EXPECT_TRUE(backend.status.contains("NOTICE: No message from the box for 0.5 s; giving up the call"));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: Error processing messages"));
    EXPECT_TRUE(backend.status.contains("INFO: Fax übertragen..."));
}

TEST_F(FaxCallTest, ACancelAgainstABoxFallenSilentIsGivenUp)
{
    // Set before the call starts. The silent station answers neither the cancel nor the
    // disconnects that follow it.
    endStationCallsBy(FaxStationSettings::SilentAfterPhaseB);
    expectCancelGivenUp();
}

TEST_F(FaxCallTest, ACancelAgainstABoxThatDisregardsTheDisconnectIsGivenUp)
{
    // Here the fax goes on as usual and only the requests to end the call are disregarded.
    peer().setIgnoringDisconnects(true);
    expectCancelGivenUp();
    // The box acts on disconnects again before the check, which shows that giving up a call still
    // releases the application.
    peer().setIgnoringDisconnects(false);
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &box) { return box.applications().isEmpty(); }))
        << "the application was released";
}

TEST_F(FaxCallTest, ACallLongerThanItsPagesMayTakeIsCleared)
{
    writeDocument(2);
    // The allowed duration depends on the number of pages, which also appears in the notice
    // checked below.
    settings.pageCount = 2;
    // Two pages take seconds of call time (well under one of the test's), more than this limit allows.
    const FaxCallLimits limits {0.0625, 30, 10, 2, 0.05, 0};
    FaxCallReport report;

    // Calls transmit_fax directly, because the fixture's helper does not hand out a report.
    const int status = transmit_fax(settings, log, store, limits, &report);

    EXPECT_NE(status, 0);
    // The two flags are separate: timedOut says that the limit was reached, givenUp that the box
    // did not end the call when told to.
    EXPECT_TRUE(report.timedOut);
    EXPECT_FALSE(report.givenUp) << "the box ended the call when asked";
    EXPECT_TRUE(backend.status.contains("NOTICE: The call has lasted longer than a fax of 2 pages may; clearing it"));
    // Cleared once, from whatever state the call had reached.
    EXPECT_LE(requestsOf(CapiWire::DisconnectB3).size(), 1);
    EXPECT_EQ(requestsOf(CapiWire::Disconnect).size(), 1);
    EXPECT_EQ(endedCall().state, QStringLiteral("ended"));
}

TEST_F(FaxCallTest, ABoxThatClosesTheConnectionEndsTheLoop)
{
    writeDocument(1);
    std::future<int> result = transmitInBackground();
    // Closing in phase B makes sure that a call is running and that data is on its way in both
    // directions.
    ASSERT_TRUE(callReachesPhaseB());
    peer().closeConnections();

    EXPECT_EQ(result.get(), TransmitFaxMessageLoopFailed);
    // Whichever notices first, the wait or the next block sent; the job flow writes the one ERROR line.
    EXPECT_TRUE(backend.status.startingWith("ERROR: ").isEmpty());
    // The loss is noticed by one side or the other, so both kinds of notice are gathered and
    // exactly one has to be there.
    const QList<QByteArray> errors = backend.status.startingWith("NOTICE: Error waiting for cmsg ")
        + backend.status.startingWith("NOTICE: capi_handle_msg returns ");
    ASSERT_EQ(errors.size(), 1);
    // Both texts show the same result, once as hexadecimal 0x1108 and once as decimal 4360.
    EXPECT_TRUE(errors.first() == "NOTICE: Error waiting for cmsg 0x1108" || errors.first() == "NOTICE: capi_handle_msg returns 4360")
        << errors.first().constData();
}

TEST_F(FaxCallTest, OverlongDataLengthsNeverReachPastABlock)
{
    writeDocument(1);
    struct Case
    {
        const char *what;
        CapiDataLengthFault fault;
        QByteArray debugLine;
    };
    // The first fault declares 4000 bytes and carries 160, so the message is skipped as malformed.
    // The second declares and carries 1424, which is consistent but above the registered 1024, so
    // the block is shortened and used.
    const Case cases[] = {
        {"more declared than carried", {5, 4000, 160}, "DEBUG: wexmurefax: skipped a malformed message from the box"},
        {"more carried than registered", {5, 1424, 1424},
         "DEBUG: wexmurefax: DATA_B3_IND of 1424 bytes, more than the 1024 registered; taking 1024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.status.clear();
        // The call before has confirmed the only page. With that start page kept, the next call
        // would have no page left to send.
        store.removeJobStartPage();
        peer().setDataLengthFault(c.fault);

        EXPECT_EQ(transmit(), 0) << "one faulty block does not end the call";

        EXPECT_TRUE(backend.status.contains(c.debugLine));
        // In DATA_B3_REQ 22 bytes come before the data: 8 of message header, 4 of NCCI, 4 for the
        // data pointer, and 2 each for length, handle and flags.
        for (const CapiWireMessage &request : requestsOf(CapiWire::DataB3))
            ASSERT_LE(request.bytes.size() - 22, 1024);
        EXPECT_TRUE(peer().protocolErrors().isEmpty()) << qPrintable(peer().protocolErrors().join(QLatin1Char('\n')));
    }
}

TEST_F(FaxCallTest, AttemptsThatCannotStartSayWhy)
{
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        int result;
        QByteArray line;
    };
    // The order matters, as each case builds on the settings left by the one before. The first
    // needs the document not to exist yet, the next two write it, and the last restores the number
    // and uses the existing file. The overlong number has 21 digits, one more than allowed, and
    // 0x1008 is 4104 in decimal.
    const Case cases[] = {
        {"no file", [] {}, TransmitFaxFileMissing, "NOTICE: Transmit file missing or inaccessible!"},
        {"no number", [this] { writeDocument(1); settings.destinationNumber.clear(); },
         TransmitFaxNoNumber, "NOTICE: No fax number provided"},
        {"a number too long to dial",
         [this] { writeDocument(1); settings.destinationNumber = "030123456789012345678"; },
         TransmitFaxNoNumber,
         "NOTICE: Fax number '030123456789012345678' cannot be dialled: it may hold only up to 20 digits, '*' and '#'"},
        {"registration refused",
         [this] { settings.destinationNumber = Destination; peer().setRegistrationAnswer(0x1008, 0); },
         TransmitFaxInitialisationFailed, "NOTICE: Error registering CAPI! (4104)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.status.clear();
        c.prepare();

        EXPECT_EQ(transmit(), c.result);

        EXPECT_TRUE(backend.status.contains(c.line));
    }
    // The status was cleared before each case, so these two lines come from the refused
    // registration.
    EXPECT_TRUE(backend.status.contains("NOTICE: Failed to connect to device"));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: Initializing fax transmission failed"));
    // Covers all four cases together, since the box keeps the messages of the whole test.
    EXPECT_TRUE(requestsOf(CapiWire::Connect).isEmpty());
}
