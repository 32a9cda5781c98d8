/*
 * Checks the device list that DeviceListing writes and the names that CapiInformation gives to
 * capability bits. The listing tests hand over a probe with prepared answers and two memory
 * streams, then compare the collected text. The answers carry the addresses of two simulated
 * boxes, so that a verbose listing can query them over the simulated network, which the fixture
 * has to set up first. The bit name tests need neither boxes nor fixture.
 */
#include "CAPI20/CapiHost.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "wexmurefax/CapiInformation.h"
#include "wexmurefax/DeviceListing.h"
#include "wexmurefax/StatusLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What the probe would answer for the boxes of a simulated network.
class ListedBoxes final : public CapiBoxProbe
{
public:
    QVariantList boxes;
    QVariantList detectBoxCAPI() override { return boxes; }
};

QVariantMap answer(const QString &name, const QString &address, const QString &type)
{
    return {{QVXFritzBoxHostNameKey, name}, {QVXFritzBoxHostAddressKey, address}, {QVXFritzBoxTypeKey, type},
            {QVXFritzBoxIPPortKey, 5031}};
}

// A FILE that collects what is written to it.
class Collected
{
public:
    // open_memstream keeps the addresses of m_buffer and m_size and writes to them later, so a
    // Collected must stay where it was constructed.
    Collected() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~Collected()
    {
        // The stream is closed first because fclose may still update the buffer; only after that
        // may the buffer be freed.
        std::fclose(m_file);
        std::free(m_buffer);
    }
    std::FILE *file() const { return m_file; }
    QByteArray text()
    {
        // The buffer and its size are only up to date after a flush. The returned array is a copy
        // and stays valid when more is written.
        std::fflush(m_file);
        return QByteArray(m_buffer, static_cast<qsizetype>(m_size));
    }

private:
    // Declared before m_file so that these initialisers run before open_memstream fills in the
    // members, not after it.
    char *m_buffer = nullptr;
    size_t m_size = 0;
    std::FILE *m_file;
};

class DeviceListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            const Result<FakeBox *> box = network.addFixtureBox(QStringLiteral("faxstation"));
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test indexes a
            // box that was not added.
            ASSERT_TRUE(box.ok());
            boxes.append(*box);
        }
        network.applyToNetworkTargets();
    }
    void TearDown() override { CapiHost::set(QString()); }

    QString address(int box) const { return boxes.at(box)->address().toString(); }

    FakeBoxNetwork network;
    QList<FakeBox *> boxes;
    ListedBoxes probe;
    StatusLines::Capture status;
};

TEST_F(DeviceListingTest, OneLinePerBoxForCups)
{
    probe.boxes = {answer(QStringLiteral("fritz.box"), address(0), QStringLiteral("FRITZ!Box Fon WLAN 7390"))};
    Collected out, err;
    DeviceListing::list_devices(probe, false, out.file(), err.file());
    // With a single box the second quoted text is cut to the bare "FRITZ!Box"; the first keeps the
    // whole type.
    EXPECT_EQ(out.text(), "direct wexmurefax://fritz.box \"parlovo FRITZ!Box Fon WLAN 7390\" \"parlovo FRITZ!Box\"\n");
    EXPECT_TRUE(status.contains("DEBUG: wexmurefax: Listing devices"));
    EXPECT_TRUE(status.contains("DEBUG: wexmurefax: detected FRITZ!Box (FRITZ!Box Fon WLAN 7390)"));

    // Two boxes: each carries its whole type; a box without a name is listed by its address.
    probe.boxes = {answer(QStringLiteral("fritz.box"), address(0), QStringLiteral("FRITZ!Box Fon WLAN 7390")),
                   answer(QString(), address(1), QStringLiteral("FRITZ!Box 7170"))};
    Collected two, twoErr;
    DeviceListing::list_devices(probe, false, two.file(), twoErr.file());
    EXPECT_EQ(two.text(), "direct wexmurefax://fritz.box \"parlovo FRITZ!Box Fon WLAN 7390\" \"parlovo FRITZ!Box Fon WLAN 7390\"\n"
                          "direct wexmurefax://" + address(1).toUtf8() + " \"parlovo FRITZ!Box 7170\" \"parlovo FRITZ!Box 7170\"\n");
}

TEST_F(DeviceListingTest, WhatTheProbeReportsCannotBreakALine)
{
    // Quotes and control characters are dropped from both values, and spaces from the host as
    // well: evil"box\n x becomes evilboxx. If the line break in the type survived, "ERROR: x"
    // would start a line of its own.
    const QString line = DeviceListing::listingLine(
        answer(QStringLiteral("evil\"box\n x"), address(0), QStringLiteral("FRITZ!Box\" \"extra\r\nERROR: x")), true);
    EXPECT_EQ(line, QStringLiteral("direct wexmurefax://evilboxx \"parlovo FRITZ!Box extraERROR: x\" \"parlovo FRITZ!Box\""));
    ListedBoxes nameless;
    nameless.boxes = {answer(QString(), QString(), QStringLiteral("FRITZ!Box"))};
    Collected out, err;
    DeviceListing::list_devices(nameless, false, out.file(), err.file());
    EXPECT_TRUE(out.text().isEmpty()) << "a box without host or address cannot be set up";
}

TEST_F(DeviceListingTest, VerboseListingDumpsEachBoxesCapiInformation)
{
    probe.boxes = {answer(QString(), address(0), QStringLiteral("FRITZ!Box Fon WLAN 7390")),
                   answer(QString(), address(1), QStringLiteral("FRITZ!Box 7170"))};
    Collected out, err;
    DeviceListing::list_devices(probe, true, out.file(), err.file());
    const QByteArray text = out.text();
    SCOPED_TRACE(text.toStdString());

    // The lines are read with value(), which gives an empty array past the end, so a listing that
    // is too short fails its comparisons instead of reading out of range.
    const QList<QByteArray> lines = text.split('\n');
    const QByteArray first = "direct wexmurefax://" + address(0).toUtf8() + " \"parlovo FRITZ!Box Fon WLAN 7390\" \"parlovo FRITZ!Box Fon WLAN 7390\"";
    ASSERT_EQ(lines.value(0), first);
    EXPECT_EQ(lines.value(1), "detected FRITZ!Box Fon WLAN 7390 (FRITZ!Box Fon WLAN 7390)");
    EXPECT_EQ(lines.value(2), "info for CAPI host " + address(0).toUtf8());
    EXPECT_EQ(lines.value(3), "CAPI Manufacturer: AVM GmbH");
    EXPECT_EQ(lines.value(4), "CAPI Version: 2.0 3.11");
    EXPECT_EQ(lines.value(5), "CAPI Serial Number: 0004711");
    // The capital C and the trailing space match headings such as "Controller 1:" but not the line
    // "5 controller found". Two boxes with five controllers make 10.
    EXPECT_EQ(text.count("Controller "), 10) << "five controllers per box";
    // Each mask is followed by the names of its set bits, lowest first: 0x00000011 has bits 0 and
    // 4, 0x00000003 has bits 0 and 1.
    EXPECT_TRUE(text.contains("\n5 controller found, enumerating...\n\nController 1:\n\tManufacturer: AVM GmbH\n"
                              "\tCAPI Version: 2.0\n\tManufacturer Version: 0.48-11  (3.11)\n\tSerial Number: 0004711\n"
                              "\tBChannels: 2\n\tGlobal Options: 0x00000011\n\t   internal controller supported\n"
                              "\t   Supplementary Services supported\n\tB1 protocols support: 0x00000003\n"
                              "\t   64 kbit/s with HDLC framing\n\t   64 kbit/s bit-transparent operation\n"));
    EXPECT_TRUE(text.contains("\tManufacturer Specific Information:\n\t  00 00 00 00   00 00 00 00   "));
    EXPECT_TRUE(text.contains("\n\tSupplementary services support: 0x00000001\n\t   Hold / Retrieve\n\n"));
    EXPECT_TRUE(text.contains("info for CAPI host " + address(1).toUtf8()));
    EXPECT_TRUE(err.text().isEmpty()) << err.text().toStdString();
    for (FakeBox *box : boxes) {
        auto *capi = box->service<CapiPeerService>();
        // The box may handle the release a little after list_devices returns, hence a wait and not
        // a single look.
        EXPECT_TRUE(capi->waitUntil([](const CapiPeer &peer) { return peer.applications().isEmpty(); }))
            << "each registration is released before the next box";
    }
}

TEST(CapiInformationTest, BitNamesInBitOrder)
{
    EXPECT_EQ(CapiInformation::globalOptionNames(0x00000011),
              (QStringList{QStringLiteral("internal controller supported"), QStringLiteral("Supplementary Services supported")}));
    // Bits 8 and 16 are set; only bit 8 yields a name.
    EXPECT_EQ(CapiInformation::globalOptionNames(0x00010100), QStringList{QStringLiteral("reserved 8")})
        << "bits above 15 are not listed";
    EXPECT_EQ(CapiInformation::b2ProtocolNames(0x00001010),
              (QStringList{QStringLiteral("T.30 fro fax group 3"), QStringLiteral("LAPD with Q.921 including free SAPI selection")}));
    // Bits 6 and 31 are set. Unlike the global options, the B3 protocols are listed up to bit 31.
    EXPECT_EQ(CapiInformation::b3ProtocolNames(0x80000040), (QStringList{QStringLiteral("reserved"), QStringLiteral("reserved 31")}));
    // 0xc00 is bits 10 and 11: the first has a name, the second is listed by its number.
    EXPECT_EQ(CapiInformation::supplementaryServiceNames(0x00000c00),
              (QStringList{QStringLiteral("CONF"), QStringLiteral("reserved 11")}));
}

} // namespace
