// The fax backend's build of the probe: its type analysis reads only the home page.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxBackendTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/tr064/SsdpResponder.h"
#include "tests/fakebox/web/WebInterfaceService.h"

#include <gtest/gtest.h>

namespace {

// Sets up two boxes for the tests, which refer to them by position: box 0 is open and also serves
// as the factory address, box 1 wants a password.
class QVXFritzBoxBackendProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters, since the tests expect the open box first.
        for (const QString &fixture : {QStringLiteral("session-open"), QStringLiteral("web-7170")}) {
            const Result<FakeBox *> box = m_network.addFixtureBox(fixture);
            ASSERT_TRUE(box.ok()) << qPrintable(box.error().toString());
            m_boxes.append(*box);
        }
        ASSERT_TRUE(m_network.startNetworkServices().ok());
        // Comes after the boxes and services have started, so that the targets can point at what
        // is running.
        m_network.applyToNetworkTargets();
        NetworkTargets::setFactoryAddress(m_boxes.first()->address());
    }

    void TearDown() override
    {
        // The targets are static and outlive the test, so they must be undone here. Loopback only
        // is set last, so that reset() cannot undo it and later tests stay off the real network.
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // Lists the HTTP methods in the order the box received them, so a test can tell which kinds of
    // request were made.
    QList<QByteArray> methodsReceived(int box) const
    {
        QList<QByteArray> methods;
        for (const HttpRequest &request : m_boxes.at(box)->service<WebInterfaceService>()->receivedRequests())
            methods.append(request.method);
        return methods;
    }

    FakeBoxNetwork m_network;
    QList<FakeBox *> m_boxes;
};

TEST_F(QVXFritzBoxBackendProbeTest, IdentificationReadsTheHomePageAsLatin1WithoutAskingForTheCharset)
{
    const std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
    model->invalidate();
    model->setBoxHTTPHostName(m_boxes.first()->address().toString());
    model->setAnalyzeFull(false);
    // Everything checked below must come from the home page, not from a boxInfo file.
    model->setShouldLoadFromDisk(false);
    QVXFritzBoxBackendIdentification identification;
    ASSERT_TRUE(identification.analyzeBox(*model));
    EXPECT_EQ(model->boxTypeString(), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    EXPECT_EQ(model->boxType(), 29);
    EXPECT_EQ(model->minorVersion(), 80);
    EXPECT_EQ(model->encoding(), TextCodec::ISOLatin1);
    EXPECT_EQ(model->loginType(), QVXFritzBoxLoginTypeOpen);
    // Latin-1 was therefore assumed and not asked for, in contrast to the full analysis, which
    // starts with a HEAD request.
    EXPECT_FALSE(methodsReceived(0).contains("HEAD"));
    EXPECT_EQ(m_network.networkService<SsdpResponder>()->searchesReceived(), 0);
}

TEST_F(QVXFritzBoxBackendProbeTest, ProbeListsEveryBoxWithWhatItsHomePageSays)
{
    const std::unique_ptr<QVXFritzBoxTypeAnalysis> analysis = makeBackendTypeAnalysis();
    const Result<QVariantList> found = QVXFritzBoxCapiProbe::detectBoxCAPI(*analysis);
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().toString());
    ASSERT_EQ(found->size(), 2);
    // Keyed by address, so the checks do not depend on the order in which the boxes were found.
    QMap<QString, QString> types;
    for (const QVariant &record : *found)
        types.insert(record.toMap().value(QVXFritzBoxHostAddressKey).toString(),
                     record.toMap().value(QVXFritzBoxTypeKey).toString());
    EXPECT_EQ(types.value(m_boxes.at(0)->address().toString()), QStringLiteral("FRITZ!Box Fon WLAN 7170"));
    // The backend keeps no passwords: a box that wants one is listed by its kind only.
    EXPECT_EQ(types.value(m_boxes.at(1)->address().toString()), QVXFritzBoxCapiProbe::defaultBoxType);
    // Even with two boxes to find, the probe sent no SSDP search.
    EXPECT_EQ(m_network.networkService<SsdpResponder>()->searchesReceived(), 0);
}

} // namespace
