// The calls list, from the web interface's CSV file and from TR-064.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCalls.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "Parlovo/TR064/TR064.h"
#include "tests/fakebox/core/FakeBoxFixture.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace {

using Outcome = WebcmRequest::Outcome;

// The three bytes of a UTF-8 byte-order mark. The charset cases put them before real UTF-8 and
// also before bytes that are not, since the mark alone must not decide the charset.
const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Adds a model prepared for the web interface and direct access to both the simulated box's calls
// file and the fixture's bytes, so a test can compare what the model returns with what the box
// holds.
class QVXFritzBoxCallsTest : public FritzBoxTest
{
protected:
    // A model of the calls box that knows it speaks the web interface.
    std::shared_ptr<QVXFritzBox> webModel()
    {
        auto model = modelFor(QStringLiteral("webcalls"));
        storeBoxPassword(model, QStringLiteral("geheim"));
        // The type and the cleared due flag stand in for a finished analysis. Without them
        // callsList gives up with QVXFritzBoxCallsErrorNotAnalysed, as the last test shows.
        model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        model->setAnalysisDue(false);
        return model;
    }

    // This is the box's live file, not a copy: setContent on it changes what the next callsList
    // fetches.
    CallsListFile &callsFile() const { return *m_box->service<WebInterfaceService>()->callsListFile(); }

    // A path the fixture does not hold reads as an empty array, so a mistyped path shows up as a
    // failed comparison.
    QByteArray fixtureBytes(const QString &fixture, const QString &path) const
    {
        return FakeBoxFixture::load(fakeBoxFixturesFolder() + u'/' + fixture).value().read(path).value_or(QByteArray());
    }
};

TEST_F(QVXFritzBoxCallsTest, WebInterfaceListComesAfterTheCallsPageHasWrittenIt)
{
    const auto model = webModel();
    const Result<QVXFritzBoxCallsList> list = QVXFritzBoxCalls::callsList(*model);
    ASSERT_TRUE(list.ok()) << qPrintable(list.error().toString());
    EXPECT_EQ(list->format, QVXFritzBoxCallsList::Format::CSV);
    const QByteArray bytes = fixtureBytes(QStringLiteral("webcalls"), QStringLiteral("calls/FRITZ!Box_Anrufliste.csv"));
    EXPECT_EQ(list->csv, QString::fromLatin1(bytes));
    // The umlauts show that the bytes were really decoded as ISO Latin 1, and the fixed text keeps
    // the comparison above from passing on two empty strings.
    EXPECT_TRUE(list->csv.contains(QStringLiteral("Bäckerei Müller")));

    // The calls page first (it makes the box write the file), then the file.
    const QList<WebcmRequest> requests = webcm().requests();
    // Earlier requests are left open, so the test counts from the end; this guard keeps size() - 2
    // from going negative.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.at(requests.size() - 2).value(QStringLiteral("var:pagename")), QStringLiteral("foncalls"));
    EXPECT_EQ(requests.last().outcome, Outcome::File);
    EXPECT_EQ(requests.last().value(QStringLiteral("getpage")), QStringLiteral("../html/de/FRITZ!Box_Anrufliste.csv"));
    EXPECT_EQ(callsFile().preparedFiles(), QStringList{QStringLiteral("de/FRITZ!Box_Anrufliste.csv")});
}

TEST_F(QVXFritzBoxCallsTest, TextIsReadInTheCharsetTheFileHas)
{
    const QString row = QStringLiteral("1;14.06.10 09:30;Bäckerei Müller;0301234567;Küche;987654;0:02\r\n");
    struct Case
    {
        const char *what;
        QByteArray body;
        QByteArray contentType;
        QString expected;
    };
    // 0xFC is "ü" in ISO Latin 1 but cannot occur in UTF-8. The literal is split because "c" is a
    // hex digit and would otherwise be read as part of the escape.
    const QByteArray notUtf8 = byteOrderMark + QByteArrayLiteral("K\xFC" "che\r\n");
    // Where the text is read as UTF-8 the mark is dropped, so the expected text is the bare row.
    // In the last case the whole body falls back to ISO Latin 1, and the mark stays as three
    // ordinary characters before "Küche".
    const QList<Case> cases{
        {"ISO Latin 1 without a charset", row.toLatin1(), "text/csv", row},
        {"UTF-8 behind a byte-order mark", byteOrderMark + row.toUtf8(), "text/csv", row},
        {"UTF-8 with a byte-order mark and its charset", byteOrderMark + row.toUtf8(), "text/csv; charset=utf-8", row},
        {"UTF-8 named by the answer", row.toUtf8(), "text/csv; charset=utf-8", row},
        {"a byte-order mark before bytes that are no UTF-8", notUtf8, "text/csv", QString::fromLatin1(notUtf8)},
    };
    const auto model = webModel();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // The content changes under the same model, so each call has to fetch the file again. A
        // list kept from an earlier case would fail the last one, which expects different text.
        callsFile().setContent(each.body, each.contentType);
        const Result<QVXFritzBoxCallsList> list = QVXFritzBoxCalls::callsList(*model);
        ASSERT_TRUE(list.ok()) << qPrintable(list.error().toString());
        EXPECT_EQ(list->csv, each.expected);
    }
}

TEST_F(QVXFritzBoxCallsTest, BoxKindDecidesWhereTheListComesFrom)
{
    struct Case
    {
        int analyzeType;
        int boxType;
        int major;
        int minor;
        bool webInterface;
    };
    // Box type, major and minor are weighed together. With TR-064, 54.4.5 still uses the web
    // interface and 54.4.6 does not; 54.6.5 does not either, so the major number outranks the
    // minor. 84.4.5 shows that the limit depends on the box type.
    const QList<Case> cases{
        {QVXFritzBoxAnalyzeTypeWebInterface, 84, 5, 50, true},
        {QVXFritzBoxAnalyzeTypeTR064, 29, 4, 88, true},
        {QVXFritzBoxAnalyzeTypeTR064, 54, 4, 5, true},   // TR-064 without a calls list yet
        {QVXFritzBoxAnalyzeTypeTR064, 74, 5, 5, true},
        {QVXFritzBoxAnalyzeTypeTR064, 54, 4, 6, false},
        {QVXFritzBoxAnalyzeTypeTR064, 54, 6, 5, false},
        {QVXFritzBoxAnalyzeTypeTR064, 84, 4, 5, false},
        {QVXFritzBoxAnalyzeTypeUnknown, 0, 0, 0, false},
    };
    const auto model = QVXFritzBox::create();
    for (const Case &each : cases) {
        SCOPED_TRACE(::testing::Message() << each.analyzeType << " " << each.boxType << "." << each.major << "."
                                          << each.minor);
        // One model serves all rows, so every value is set each time; one left over from the row
        // before could decide the wrong case.
        model->setAnalyzeType(each.analyzeType);
        model->setBoxType(each.boxType);
        model->setMajorVersion(each.major);
        model->setMinorVersion(each.minor);
        model->setAnalysisDue(false);
        EXPECT_EQ(QVXFritzBoxCalls::usesWebInterface(*model), each.webInterface);
    }
}

TEST_F(QVXFritzBoxCallsTest, TR064ListIsTheBoxDocument)
{
    const auto model = modelFor(QStringLiteral("tr064"));
    model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    model->setTr064Port(m_box->port(NetworkTargets::Port::TR064));
    // 84.5.50 is also the version in the first row of the table above, which uses the web
    // interface. Only the analysis type differs here.
    model->setBoxType(84);
    model->setMajorVersion(5);
    model->setMinorVersion(50);
    model->setAnalysisDue(false);
    storeBoxPassword(model, QStringLiteral("tr064-geheim"));

    const Result<QVXFritzBoxCallsList> list = QVXFritzBoxCalls::callsList(*model);
    ASSERT_TRUE(list.ok()) << qPrintable(list.error().toString());
    EXPECT_EQ(list->format, QVXFritzBoxCallsList::Format::XML);
    // Compared byte for byte: the XML is handed on as the box sent it, while CSV is decoded to
    // text first.
    EXPECT_EQ(list->xml, fixtureBytes(QStringLiteral("tr064"), QStringLiteral("tr064/calllist.xml")));
    // No webcm request at all, so the list came over TR-064 without trying the web interface
    // first.
    EXPECT_TRUE(webcm().requests().isEmpty());
}

TEST_F(QVXFritzBoxCallsTest, TR064BoxRefusingThePasswordAsksForIt)
{
    const auto model = modelFor(QStringLiteral("tr064"));
    const auto panels = std::make_shared<PasswordPanelCounter>();
    model->setDelegate(panels);
    model->setAllowUI(true);
    model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    const quint16 port = m_box->port(NetworkTargets::Port::TR064);
    model->setTr064Port(port);
    // The analysis made its client while the box still took that password.
    model->setTr064(TR064::tr064WithServer(m_box->address().toString(), port, QStringLiteral("falsch")).value());

    const Result<QVXFritzBoxCallsList> list = QVXFritzBoxCalls::callsList(*model);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().domain(), QVXURLErrorDomain);
    EXPECT_EQ(model->tr064(), nullptr);  // the next analysis makes one with the password then
    // Runs the events still queued, so that a panel asked for through the event loop is counted as
    // well.
    QCoreApplication::processEvents();
    EXPECT_EQ(panels->panels, 1);
}

TEST_F(QVXFritzBoxCallsTest, EmptyListIsToldApartFromABoxThatDoesNotAnswer)
{
    // A box without calls: the file holds its header lines only.
    const auto model = webModel();
    callsFile().setContent("sep=;\r\nTyp;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer;Dauer\r\n", "text/csv");
    const Result<QVXFritzBoxCallsList> empty = QVXFritzBoxCalls::callsList(*model);
    ASSERT_TRUE(empty.ok()) << qPrintable(empty.error().toString());
    // The text ends in a line break, which would give an empty third part; skipping it leaves the
    // separator line and the column titles.
    EXPECT_EQ(empty->csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 2);

    // An empty file is an empty list, not a failure.
    callsFile().setContent({}, "text/csv");
    const Result<QVXFritzBoxCallsList> nothing = QVXFritzBoxCalls::callsList(*model);
    ASSERT_TRUE(nothing.ok()) << qPrintable(nothing.error().toString());
    EXPECT_TRUE(nothing->csv.isEmpty());

    // With the box stopped the same call has to fail with a URL error, where the two lists above
    // were successes without calls.
    m_box->stop();
    const Result<QVXFritzBoxCallsList> unreachable = QVXFritzBoxCalls::callsList(*model);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().domain(), QVXURLErrorDomain);
}

TEST_F(QVXFritzBoxCallsTest, BoxNotYetAnalysedIsNotAsked)
{
    const auto model = modelFor(QStringLiteral("webcalls"));
    const Result<QVXFritzBoxCallsList> list = QVXFritzBoxCalls::callsList(*model);
    ASSERT_FALSE(list.ok());
    EXPECT_TRUE(list.error().is(QVXFritzBoxCallsErrorDomain, QVXFritzBoxCallsErrorNotAnalysed));
    // The refusal comes before any network traffic: the box has not seen a single request.
    EXPECT_TRUE(m_box->service<WebInterfaceService>()->receivedRequests().isEmpty());
}

} // namespace
