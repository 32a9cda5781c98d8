// The remote-CAPI probe: which datagrams count, how long it listens, and the
// probe itself against simulated boxes on UDP.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbeCollection.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "tests/fakebox/capi/CapiProbeResponder.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/ManualClock.h"

#include <QMap>
#include <QSet>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Verdict = QVXFritzBoxCapiProbeCollection::Verdict;

// The shortest datagram that counts: five bytes, the fifth 0x80. The cases below refuse four bytes
// and a fifth byte of 0x7F, and accept 0xFF.
const QByteArray answer = QByteArray::fromHex("0101000080");

// --- The collection, on a manual clock

class QVXFritzBoxCapiProbeCollectionTest : public ::testing::Test
{
protected:
    // Installed before a test makes its collection, so its timing follows advance() and no test
    // has to wait.
    void SetUp() override { Clock::install(m_clock); }
    // The clock is shared by the process, and the probe tests further down need real time again.
    void TearDown() override { Clock::install(nullptr); }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    // Counts calls of the finished callback. It must end at one, however the listening ended and
    // whatever arrives later.
    int m_finished = 0;
};

TEST_F(QVXFritzBoxCapiProbeCollectionTest, OnlyAnswersOfRemoteCapiBoxesCount)
{
    const QHostAddress sender(QStringLiteral("192.0.2.1"));
    struct Case
    {
        const char *what;
        QByteArray datagram;
        Verdict verdict;
    };
    // The order matters: the last row is a repeat only because the row before it made the sender
    // known. It also shows that longer datagrams and other fifth bytes from 0x80 up count as
    // answers.
    const QList<Case> cases{
        {"fifth byte 0x7F", QByteArray::fromHex("010100007F"), Verdict::NotAnAnswer},
        {"four bytes", QByteArray::fromHex("01010000"), Verdict::NotAnAnswer},
        {"empty", QByteArray(), Verdict::NotAnAnswer},
        {"fifth byte 0x80", answer, Verdict::NewBox},
        {"the same box again", QByteArray::fromHex("01010000FF0000"), Verdict::Repeat},
    };
    // An empty address list means that any sender counts; the next test passes one address and so
    // restricts it.
    QVXFritzBoxCapiProbeCollection collection({}, [this] { ++m_finished; });
    collection.start();
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(collection.take(each.datagram, sender, 5031), each.verdict);
    }
    // Two valid answers from one sender leave one record, the first.
    ASSERT_EQ(collection.answers().size(), 1);
    EXPECT_EQ(collection.answers().first().address.toString(), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(collection.answers().first().port, 5031);
}

TEST_F(QVXFritzBoxCapiProbeCollectionTest, WithAConfiguredHostOnlyItsAddressesCount)
{
    const QHostAddress box(QStringLiteral("192.0.2.1"));
    const QHostAddress stray(QStringLiteral("192.0.2.77"));
    QVXFritzBoxCapiProbeCollection collection({box}, [this] { ++m_finished; });
    collection.start();
    EXPECT_EQ(collection.take(answer, stray, 5031), Verdict::ForeignSender);
    // A foreign sender keeps nothing open.
    m_clock->advance(1000ms);
    // Listening began at 0 ms and ends at 1500 ms. Had this answer at 1000 ms counted, it would
    // run on to 2500 ms and the check below would fail.
    EXPECT_EQ(collection.take(answer, stray, 5031), Verdict::ForeignSender);
    m_clock->advance(500ms);
    EXPECT_TRUE(collection.isFinished());
    EXPECT_TRUE(collection.answers().isEmpty());
    // Even the configured box is turned away once listening has ended, so the answers no longer
    // change after the callback.
    EXPECT_EQ(collection.take(answer, box, 5031), Verdict::TooLate);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(QVXFritzBoxCapiProbeCollectionTest, ListeningEndsQuietTimeAfterTheLastValidAnswer)
{
    const QHostAddress first(QStringLiteral("192.0.2.1"));
    const QHostAddress second(QStringLiteral("192.0.2.2"));
    QVXFritzBoxCapiProbeCollection collection({}, [this] { ++m_finished; });
    collection.start();
    // Answers every second keep it going.
    for (int second_ = 0; second_ < 4; ++second_) {
        // Answers arrive at 1000, 2000, 3000 and 4000 ms, each inside the 1500 ms of quiet. The
        // last two are repeats and must extend the time too: counted from the last new box at 2000
        // ms, listening would be over at 3500 ms.
        m_clock->advance(1000ms);
        ASSERT_FALSE(collection.isFinished());
        collection.take(answer, second_ % 2 ? first : second, 5031);
    }
    // A datagram that is no answer does not.
    m_clock->advance(1000ms);
    EXPECT_EQ(collection.take(QByteArray::fromHex("0101000000"), first, 5031), Verdict::NotAnAnswer);
    // The last valid answer came at 4000 ms, so the end is due at 5500 ms. The datagram at 5000 ms
    // changes nothing: 5499 ms is still open, 5500 ms is finished.
    m_clock->advance(499ms);
    EXPECT_FALSE(collection.isFinished());
    m_clock->advance(1ms);
    EXPECT_TRUE(collection.isFinished());
    EXPECT_EQ(m_finished, 1);
    // Four answers, but from two senders in turn, so two records.
    EXPECT_EQ(collection.answers().size(), 2);
}

TEST_F(QVXFritzBoxCapiProbeCollectionTest, ChattySenderIsCutOffAfterTenSeconds)
{
    const QHostAddress chatty(QStringLiteral("192.0.2.1"));
    QVXFritzBoxCapiProbeCollection collection({}, [this] { ++m_finished; });
    collection.start();
    // An answer every 500 ms never lets the quiet time run out, so only the overall limit can end
    // this. Tick 19 is 9500 ms and still open, tick 20 is 10000 ms and finished; the ticks up to
    // 23 go on sending into the closed collection.
    for (int tick = 1; tick < 24; ++tick) {
        m_clock->advance(500ms);
        if (tick * 500 < 10000)
            ASSERT_FALSE(collection.isFinished()) << tick;
        else
            ASSERT_TRUE(collection.isFinished()) << tick;
        collection.take(answer, chatty, 5031);
    }
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(collection.answers().size(), 1);
}

TEST_F(QVXFritzBoxCapiProbeCollectionTest, NothingAnsweringEndsAfterQuietTime)
{
    QVXFritzBoxCapiProbeCollection collection({}, [this] { ++m_finished; });
    collection.start();
    // The limit is exact: open at 1499 ms, finished at 1500 ms.
    m_clock->advance(1499ms);
    EXPECT_FALSE(collection.isFinished());
    m_clock->advance(1ms);
    EXPECT_TRUE(collection.isFinished());
    EXPECT_EQ(m_finished, 1);
}

// --- The probe against simulated boxes (real time: each probe listens 1.5 s)

// Model names by host; notes whom it was asked about, and whether the probe's
// port was free again by then (the collection had ended).
class NamedTypes final : public QVXFritzBoxTypeAnalysis
{
public:
    // Stands in for the real analysis and answers from the names map. Without an entry it returns
    // nothing, and the probe then lists the box with its default type and no model name from here.
    std::optional<QString> boxTypeStringForHostName(QString &host, int &port) override
    {
        asked.append(host);
        QUdpSocket probePort;
        // An exclusive bind fails while another socket holds the port, so true means the probe has
        // let go of its own. The socket is local, so the port is free again when this returns.
        portFreeDuringAnalysis.append(probePort.bind(QHostAddress::AnyIPv4,
                                                     NetworkTargets::port(NetworkTargets::Port::CapiProbeLocal),
                                                     QAbstractSocket::DontShareAddress));
        EXPECT_EQ(port, 0);
        if (const auto it = names.constFind(host); it != names.constEnd())
            return *it;
        return std::nullopt;
    }

    // Keyed by the address as text, the form in which the probe passes the host.
    QMap<QString, QString> names;
    QStringList asked;
    QList<bool> portFreeDuringAnalysis;
};

// Runs the real probe over UDP against two simulated boxes. Addresses and ports reach the probe
// through NetworkTargets, which is shared by the process and therefore put back after each test.
class QVXFritzBoxCapiProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            const Result<FakeBox *> box = m_network.addFixtureBox(QStringLiteral("basic"));
            ASSERT_TRUE(box.ok()) << qPrintable(box.error().toString());
            m_boxes.append(*box);
        }
        m_network.applyToNetworkTargets();
        // No factory-address box unless a test puts one there.
        NetworkTargets::setFactoryAddress(QHostAddress(m_network.networkAddress().toIPv4Address() + 200));
        // Only the first box gets a model name; the second shows what a record looks like when the
        // analysis finds nothing.
        m_types.names.insert(address(0), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    }

    void TearDown() override
    {
        NetworkTargets::reset();
        // Turned on after the reset, so that the tests that follow stay on loopback whatever the
        // reset leaves behind.
        NetworkTargets::setLoopbackOnly(true);
    }

    QString address(int box) const { return m_boxes.at(box)->address().toString(); }
    CapiProbeResponder &responder(int box) const { return *m_boxes.at(box)->service<CapiProbeResponder>(); }
    quint16 probePort(NetworkTargets::Port which) const { return m_network.ports().port(which); }

    // A set, because the order of the records is not fixed. It hides duplicates, so a test that
    // cares about "once" also checks the size of the list.
    static QSet<QString> addressesOf(const QVariantList &records)
    {
        QSet<QString> addresses;
        for (const QVariant &record : records)
            addresses.insert(record.toMap().value(QVXFritzBoxHostAddressKey).toString());
        return addresses;
    }

    FakeBoxNetwork m_network;
    // Plain pointers to the network's boxes, which this class does not delete.
    QList<FakeBox *> m_boxes;
    NamedTypes m_types;
};

TEST_F(QVXFritzBoxCapiProbeTest, ConfiguredHostIsProbedAlone)
{
    const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(address(1), m_types);
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().toString());
    ASSERT_EQ(found->size(), 1);
    const QVariantMap record = found->first().toMap();
    EXPECT_EQ(record.value(QVXFritzBoxHostAddressKey).toString(), address(1));
    EXPECT_EQ(record.value(QVXFritzBoxIPPortKey).toInt(), probePort(NetworkTargets::Port::CapiProbe));
    EXPECT_EQ(record.value(QVXFritzBoxTypeKey).toString(), QVXFritzBoxCapiProbe::defaultBoxType);
    EXPECT_FALSE(record.contains(QVXFritzBoxHostNameKey));  // no name for that address

    ASSERT_EQ(responder(1).probesReceived().size(), 1);
    // The probe sends from its fixed local port. That is why a second probe at the same time is
    // impossible, as the last test checks.
    EXPECT_EQ(responder(1).probesReceived().first().port, probePort(NetworkTargets::Port::CapiProbeLocal));
    EXPECT_TRUE(responder(0).probesReceived().isEmpty());

    // By the box's standard name: the first box, with its name and type.
    const Result<QVariantList> byName =
        QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(NetworkTargets::standardBoxHostName(), m_types);
    ASSERT_TRUE(byName.ok());
    ASSERT_EQ(byName->size(), 1);
    const QVariantMap named = byName->first().toMap();
    EXPECT_EQ(named.value(QVXFritzBoxHostAddressKey).toString(), address(0));
    EXPECT_EQ(named.value(QVXFritzBoxHostNameKey).toString(), NetworkTargets::standardBoxHostName());
    EXPECT_EQ(named.value(QVXFritzBoxTypeKey).toString(), QStringLiteral("FRITZ!Box Fon WLAN 7390"));
    // Still the one probe from before: asking by the standard name did not reach the second box.
    EXPECT_EQ(responder(1).probesReceived().size(), 1);
}

TEST_F(QVXFritzBoxCapiProbeTest, WithoutAHostEveryBoxIsListedOnce)
{
    // The first box answers the broadcast, its standard name and the factory address.
    NetworkTargets::setFactoryAddress(m_boxes.at(0)->address());
    const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPI(m_types);
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().toString());
    // Broadcast, standard name and factory address all lead to the first box, while the second
    // hears only the broadcast. Four probes arrive, yet the list below holds two boxes.
    EXPECT_EQ(responder(0).probesReceived().size(), 3);
    EXPECT_EQ(responder(1).probesReceived().size(), 1);
    ASSERT_EQ(found->size(), 2);
    EXPECT_EQ(addressesOf(*found), (QSet<QString>{address(0), address(1)}));

    // One analysis per box, each after the listening had ended.
    EXPECT_EQ(QSet<QString>(m_types.asked.cbegin(), m_types.asked.cend()), (QSet<QString>{address(0), address(1)}));
    // The set above would hide a second question about the same box, so the number is checked as
    // well.
    EXPECT_EQ(m_types.asked.size(), 2);
    EXPECT_EQ(m_types.portFreeDuringAnalysis, (QList<bool>{true, true}));
}

TEST_F(QVXFritzBoxCapiProbeTest, StrayAnswerFromAForeignAddressCountsOnlyInASearch)
{
    const QHostAddress foreign = m_network.networkAddress();
    // The second box now also answers from an address that is not its own; its normal answer still
    // arrives, as both results below contain it.
    responder(1).setStrayAnswersFrom(foreign);

    const Result<QVariantList> configured = QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(address(1), m_types);
    ASSERT_TRUE(configured.ok());
    EXPECT_EQ(addressesOf(*configured), QSet<QString>{address(1)});

    // Without a host the same stray sender is one more box.
    const Result<QVariantList> search = QVXFritzBoxCapiProbe::detectBoxCAPI(m_types);
    ASSERT_TRUE(search.ok());
    EXPECT_EQ(addressesOf(*search), (QSet<QString>{address(0), address(1), foreign.toString()}));
}

TEST_F(QVXFritzBoxCapiProbeTest, BoxesWithoutRemoteCapiGiveAnEmptyList)
{
    responder(0).setAnswering(false);
    // Twelve bytes, but the fifth is 0x7F: length alone does not make an answer.
    responder(1).setAnswer(QByteArray::fromHex("010100007F00000000000000"));
    const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPI(m_types);
    // Finding no box is a success with an empty list, unlike a probe that could not run.
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().toString());
    EXPECT_TRUE(found->isEmpty());
    EXPECT_EQ(responder(0).probesReceived().size(), 2);  // broadcast and standard name
    EXPECT_TRUE(m_types.asked.isEmpty());
}

TEST_F(QVXFritzBoxCapiProbeTest, UnresolvableHostFallsBackToTheSearch)
{
    // Has to exist before the call, as it is what records the error line checked below.
    Log::Capture log;
    const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(QStringLiteral("nirgendwo.example"), m_types);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(addressesOf(*found), (QSet<QString>{address(0), address(1)}));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzBox> Could not resolve address: nirgendwo.example")));
}

TEST_F(QVXFritzBoxCapiProbeTest, SecondProbeOnTheSamePortIsReportedAsImpossible)
{
    const quint16 localPort = probePort(NetworkTargets::Port::CapiProbeLocal);
    // The port is taken once exclusively and once in a way that allows sharing. Both must stop the
    // probe, since two sockets sharing the port could take each other's answers.
    const QList<QAbstractSocket::BindMode> modes{QAbstractSocket::DontShareAddress,
                                                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint};
    for (const QAbstractSocket::BindMode mode : modes) {
        SCOPED_TRACE(int(mode));
        // Local to the loop, so the port is released before the next mode is tried.
        QUdpSocket otherProbe;
        ASSERT_TRUE(otherProbe.bind(QHostAddress::AnyIPv4, localPort, mode));
        Log::Capture log;
        const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPI(m_types);
        ASSERT_FALSE(found.ok());
        EXPECT_TRUE(found.error().is(QVXFritzBoxCapiProbeErrorDomain, QVXFritzBoxCapiProbeErrorImpossible));
        EXPECT_TRUE(log.contains(QStringLiteral("probe impossible")));
        // The probe gives up before it sends anything, so the boxes hear nothing of the attempt.
        EXPECT_TRUE(responder(0).probesReceived().isEmpty());
    }
}

} // namespace
