/*
 * Runs the sending fax engine against a spandsp receiver inside one process and checks the
 * received pages, the log, the status lines and the stored start page. The fixture owns one job
 * with its log and store, which the engine under test changes and the tests read back. A full call
 * goes through send(): write a document, pass line bytes both ways until phase E is done, finish
 * the engine, then read the received file. Other tests call the phase handlers directly or feed
 * the engine by hand, to reach answers and failures that a willing receiver would not produce.
 */
#include "tests/support/FaxReceiver.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/JobStore.h"
#include "wexmurefax/TFax.h"

#include <spandsp.h>

#include <gtest/gtest.h>

namespace {

const QByteArray StationIdentifier = QByteArrayLiteral("+49 30 1234567");
const QByteArray HeaderInfo = QByteArrayLiteral("parlovo test header");
// Ten minutes of call time: far more than any of these exchanges needs.
constexpr qint64 CallLimitSamples = 8000 * 600;

class TFaxTest : public ::testing::Test
{
protected:
    TFaxTest() : job{QStringLiteral("42"), QStringLiteral("urn:uuid:42"), QStringLiteral("alice"), QStringLiteral("Letter")},
                 log(job), store(job)
    {
        log.setNumber(QStringLiteral("0301234567"));
    }

    QString path(const char *name) const { return backend.environment.path() + QLatin1Char('/') + QLatin1String(name); }

    // The engine works on the fixture's own log and store, so a test sets the start page before
    // the call and reads the outcome from the same objects afterwards.
    std::unique_ptr<TFax> makeFax(const QString &file, const QByteArray &identifier = StationIdentifier,
                                  const QByteArray &header = HeaderInfo)
    {
        return TFax::Fax_init(log, store, true, QFile::encodeName(file), identifier, header, 0);
    }

    struct Call
    {
        int result = 0;
        qint64 samples = 0;
        // T30_ERR_OK is 0, so the starting value -1 cannot pass for a successful reception.
        int receiverCode = -1;
        int receiverPages = 0;
        int bitRate = 0;
        QByteArray remoteIdent;
        QList<FaxTestDocument::Page> received;
    };

    // Sends `pages` to a spandsp receiver, the two wired only through line bytes.
    Call send(const QList<FaxTestDocument::Page> &pages, const QByteArray &header = HeaderInfo)
    {
        const QString document = path("document.tiff");
        EXPECT_TRUE(FaxTestDocument::write(document, pages));
        FaxReceiver receiver(path("received.tiff"));
        std::unique_ptr<TFax> fax = makeFax(document, StationIdentifier, header);
        EXPECT_TRUE(fax);
        Call call;
        // Fax_tx supplies the bytes for the receiver, Fax_rx takes the receiver's answer, and
        // phaseEDone tells when the call is over. The sample limit keeps a call that never gets
        // there from running on without end.
        call.samples = receiver.exchangeWith({[&](uint8_t *bytes, int count) { fax->Fax_tx(bytes, count); },
                                              [&](const uint8_t *bytes, int count) { fax->Fax_rx(bytes, count); },
                                              [&] { return fax->phaseEDone(); }},
                                             CallLimitSamples);
        // Fax_fini takes over the engine and gives its final code; `fax` is empty from here on, so
        // anything asked of the engine has to come before this line.
        call.result = TFax::Fax_fini(std::move(fax));
        call.receiverCode = receiver.completionCode();
        call.receiverPages = receiver.pagesReceived();
        call.bitRate = receiver.bitRate();
        call.remoteIdent = receiver.remoteIdent();
        call.received = FaxTestDocument::read(path("received.tiff"));
        return call;
    }

    // Members are built in this order and destroyed in reverse, so the environment is there before
    // the log and the store are made and goes after them. Both take `job`, which therefore has to
    // stay above them.
    BackendTestEnvironment backend;
    FaxJobContext job;
    FaxLog log;
    JobStore store;
};

} // namespace

TEST_F(TFaxTest, SendsPagesWithStationIdentifierAndHeaderLine)
{
    for (const int pageCount : {1, 3}) {
        SCOPED_TRACE(pageCount);
        // Both rounds share one fixture. Without this reset the second round would start from the
        // stored page 1, number its first page 2 and find the first round's log entries and status
        // lines.
        store.removeJobStartPage();
        // Resizing fails when there is no log file yet, which is just as good a start, so a
        // missing file is accepted too.
        ASSERT_TRUE(QFile::resize(FaxLog::logPath(), 0) || !QFile::exists(FaxLog::logPath()));
        backend.status.clear();

        QList<FaxTestDocument::Page> pages;
        for (int i = 0; i < pageCount; ++i)
            pages.append(FaxTestDocument::textPage(i));
        const Call call = send(pages);

        EXPECT_EQ(call.result, T30_ERR_OK);
        EXPECT_EQ(call.receiverCode, T30_ERR_OK);
        EXPECT_EQ(call.receiverPages, pageCount);
        // 14400 bit/s is the top rate of V.17; a lower figure would mean that the modems had
        // fallen back during training.
        EXPECT_EQ(call.bitRate, 14400);
        EXPECT_EQ(call.remoteIdent, StationIdentifier);
        ASSERT_EQ(call.received.size(), pageCount);
        for (int i = 0; i < pageCount; ++i) {
            const FaxTestDocument::Page &got = call.received.at(i);
            // The engine puts the header above the page, so the extra rows are the header's
            // height. If 1000 rows were sent and 1020 came in, headerRows is 20 and row 20 onwards
            // must equal the original.
            const int headerRows = int(got.rows.size() - pages.at(i).rows.size());
            ASSERT_GT(headerRows, 0) << "a header line above the page";
            EXPECT_TRUE(got.hasBlackIn(0, headerRows)) << "the header line is drawn";
            EXPECT_TRUE(got.rows.mid(headerRows) == pages.at(i).rows) << "page " << i + 1 << " arrived unchanged";
        }

        // The closing entry names the page after the last confirmed one, even in a call that
        // succeeded. With 3 pages the list is the connection, pages 1 to 3 with code 0, then page
        // 4 with code 6.
        QList<QByteArray> expected{"Connection\t102\tFax connection established"};
        for (int i = 1; i <= pageCount; ++i)
            expected.append("Page " + QByteArray::number(i) + "\t0\tTransmitted successful");
        expected.append("Page " + QByteArray::number(pageCount + 1) + "\t6\tTransmission failed, will retry");
        EXPECT_EQ(BackendTestEnvironment::loggedEntries(), expected);
        EXPECT_EQ(store.jobStartPage(), pageCount);
        // The status line reads the same for each page and carries no running number, so the
        // number of matches is the number of pages reported.
        EXPECT_EQ(backend.status.startingWith("PAGE: 1 1").size(), pageCount);
        EXPECT_TRUE(backend.status.contains("PAGE: total " + QByteArray::number(pageCount)));
        EXPECT_TRUE(backend.status.contains("INFO: Fax übertragen..."));
        EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: FAX INIT 1, '"
                                            + QFile::encodeName(path("document.tiff")) + "', '" + StationIdentifier + "'"));
        EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: Phase B: bit rate 14400"));
        EXPECT_LT(call.samples, CallLimitSamples);
    }
}

// A stored start page of 2 makes the single page of this document page 3 in the log. Its
// confirmation raises the store to 3, the closing entry becomes page 4, and the PAGE total stays
// at 1.
TEST_F(TFaxTest, AResumedJobCountsOnFromTheStoredPages)
{
    store.setJobStartPage(2);
    const Call call = send({FaxTestDocument::textPage(7)}, QByteArray());

    EXPECT_EQ(call.result, T30_ERR_OK);
    ASSERT_EQ(call.received.size(), 1);
    EXPECT_TRUE(call.received.first().rows == FaxTestDocument::textPage(7).rows) << "no header line without header text";
    EXPECT_EQ(store.jobStartPage(), 3);
    EXPECT_EQ(BackendTestEnvironment::loggedEntries(), (QList<QByteArray>{"Connection\t102\tFax connection established",
                                                  "Page 3\t0\tTransmitted successful",
                                                  "Page 4\t6\tTransmission failed, will retry"}));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: page 3 transmitted successfully"));
    EXPECT_TRUE(backend.status.contains("PAGE: total 1")) << "the pages of this attempt";
}

TEST_F(TFaxTest, OnlyAConfirmedPageCounts)
{
    // No such file exists. Fax_init accepts the name all the same, and this test never runs the
    // call far enough to need the file.
    std::unique_ptr<TFax> fax = makeFax(path("unused.tiff"));
    ASSERT_TRUE(fax);
    struct Case { int response; bool confirmed; };
    // MCF, RTP and PIP are T.30's positive answers: the page counts even when a retrain or an
    // interrupt is asked for with it. RTN and PIN are the negative ones and leave the start page
    // where it was.
    const Case cases[] = {{T30_MCF, true}, {T30_RTP, true}, {T30_PIP, true}, {T30_RTN, false}, {T30_PIN, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(t30_frametype(uint8_t(c.response)));
        // Each case starts again from 2, so a confirmed page gives 3 and a refused one stays at 2,
        // while the log speaks of page 3 both times.
        store.setJobStartPage(2);
        backend.status.clear();
        QFile::remove(FaxLog::logPath());

        // The handler answers 0 even for a refused page, which lets spandsp go on with the call.
        EXPECT_EQ(TFax::phase_d_handler(fax->t30State(), fax.get(), c.response), 0);
        EXPECT_EQ(store.jobStartPage(), c.confirmed ? 3 : 2);
        EXPECT_EQ(backend.status.contains("PAGE: 1 1"), c.confirmed);
        EXPECT_EQ(BackendTestEnvironment::loggedEntries(), QList<QByteArray>{c.confirmed ? "Page 3\t0\tTransmitted successful"
                                                                  : "Page 3\t6\tTransmission failed, will retry"});
    }
}

TEST_F(TFaxTest, AFailedExchangeIsReportedInPhaseE)
{
    store.setJobStartPage(1);
    std::unique_ptr<TFax> fax = makeFax(path("unused.tiff"));
    ASSERT_TRUE(fax);
    EXPECT_EQ(fax->result(), TFax::ResultCreated);
    uint8_t block[160] = {};
    // Fax_rx gives the number of samples it left unprocessed: 0 of 160 while the call is alive,
    // all 160 once phase E is over.
    EXPECT_EQ(fax->Fax_rx(block, 160), 0);

    // Calling the handler directly stands for a call in which the far end never identified itself.
    // One page was stored and none sent in this attempt, hence total 0 and page 2 in the closing
    // entry.
    TFax::phase_e_handler(fax->t30State(), fax.get(), T30_ERR_TX_NODIS);
    const QByteArray text = t30_completion_code_to_str(T30_ERR_TX_NODIS);
    const QByteArray code = QByteArray::number(T30_ERR_TX_NODIS);
    EXPECT_TRUE(backend.status.contains("NOTICE: Error in Phase E handler: " + text + " (" + code + " / 0x"
                                        + QByteArray::number(T30_ERR_TX_NODIS, 16) + ")"));
    EXPECT_TRUE(backend.status.contains("PAGE: total 0"));
    EXPECT_EQ(BackendTestEnvironment::loggedEntries(), (QList<QByteArray>{"Connection\t100\tError from Fax connection: " + text + " (" + code + ")",
                                                  "Page 2\t6\tTransmission failed, will retry"}));
    EXPECT_EQ(fax->Fax_rx(block, 160), 160) << "past phase E the engine disconnects";
    EXPECT_EQ(fax->Fax_tx(16000), 0);
    // The code given to the phase E handler is kept by the engine and comes back here as the
    // call's result.
    EXPECT_EQ(TFax::Fax_fini(std::move(fax)), T30_ERR_TX_NODIS);
}

TEST_F(TFaxTest, IdleSamplesAfterALineDropReachPhaseE)
{
    std::unique_ptr<TFax> fax = makeFax(path("unused.tiff"));
    ASSERT_TRUE(fax);
    uint8_t block[160];
    fax->Fax_tx(block, 160);
    // The form of Fax_tx without a buffer moves the engine's clock on with no line attached. 16000
    // samples are 2 seconds at 8000 a second, too short for the engine to give up.
    EXPECT_EQ(fax->Fax_tx(16000), 16000);
    EXPECT_FALSE(fax->phaseEDone());
    // No answer from the far end: the engine gives up by its own timers.
    const int produced = fax->Fax_tx(8000 * 120);
    EXPECT_TRUE(fax->phaseEDone());
    EXPECT_LT(produced, 8000 * 120);
    EXPECT_NE(TFax::Fax_fini(std::move(fax)), T30_ERR_OK);
    EXPECT_EQ(store.jobStartPage(), 0);
}

TEST_F(TFaxTest, AFileThatCannotBeReadEndsTheCallWithAnError)
{
    FaxReceiver receiver(path("received.tiff"));
    std::unique_ptr<TFax> fax = makeFax(path("missing.tiff"));
    // A missing file does not make Fax_init fail. The error appears during the call and is
    // reported through phase E, once.
    ASSERT_TRUE(fax);
    receiver.exchangeWith({[&](uint8_t *bytes, int count) { fax->Fax_tx(bytes, count); },
                           [&](const uint8_t *bytes, int count) { fax->Fax_rx(bytes, count); },
                           [&] { return fax->phaseEDone(); }},
                          CallLimitSamples);
    EXPECT_TRUE(fax->phaseEDone());
    EXPECT_NE(TFax::Fax_fini(std::move(fax)), T30_ERR_OK);
    EXPECT_EQ(store.jobStartPage(), 0);
    EXPECT_EQ(backend.status.startingWith("NOTICE: Error in Phase E handler: ").size(), 1);
    EXPECT_FALSE(backend.status.startingWith("DEBUG: wexmurefax: TIFFOpen: ").isEmpty())
        << "libtiff's complaint arrives as a debug line, not bare on standard error";
}

TEST_F(TFaxTest, IdentityAndHeaderFitWhatT30Carries)
{
    std::unique_ptr<TFax> fax =
        makeFax(path("unused.tiff"), "+49 (30) 1234-5678 ext. 9876543210", QByteArray(80, 'h'));
    ASSERT_TRUE(fax);
    // Brackets, the hyphen, letters and the dot are dropped, digits, "+" and spaces stay. The
    // spaces on both sides of "ext." end up side by side, and the cut at T.30's 20 characters
    // leaves 987 of the last number.
    EXPECT_STREQ(t30_get_tx_ident(fax->t30State()), "+49 30 12345678  987");
    char header[T30_MAX_PAGE_HEADER_INFO + 1] = {};
    t30_get_tx_page_header_info(fax->t30State(), header);
    EXPECT_EQ(QByteArray(header), QByteArray(TFax::MaxHeaderInfoBytes, 'h'));
}
