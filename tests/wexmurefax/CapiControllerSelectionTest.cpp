/*
 * Checks how a fax line type becomes a CAPI controller number, first as plain arithmetic on a
 * controller count, then through a query to a simulated box. ControllerBox writes a box
 * description, adds that box to a fake network and makes it the CAPI host, so the lookup under
 * test asks it for its count. Captured status lines show what the user or the log would see.
 * Failures must arrive both as an error code and as one ERROR line.
 */
#include "CAPI20/CapiHost.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "wexmurefax/CapiControllerSelection.h"
#include "wexmurefax/StatusLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A box whose remote CAPI reports `controllers` controllers, made the CAPI host.
class ControllerBox
{
public:
    explicit ControllerBox(int controllers)
    {
        QFile description(QDir(m_fixture.path()).filePath(QStringLiteral("box.json")));
        EXPECT_TRUE(description.open(QIODevice::WriteOnly));
        // QString::arg fills both %1 places at once, so 5 gives a box named "box with 5
        // controllers" that reports 5.
        description.write(QStringLiteral(R"({"name": "box with %1 controllers", "capi": {"controllers": %1}})")
                              .arg(controllers).toUtf8());
        // Closing flushes the description to disk before addBox reads the folder.
        description.close();
        const Result<FakeBox *> box = m_network.addBox(m_fixture.path());
        // A constructor cannot use the ASSERT macros, and the lines below dereference the box, so
        // a failed setup ends the whole run.
        if (!box.ok()) {
            ADD_FAILURE() << qPrintable(box.error().localizedDescription());
            std::abort();
        }
        m_network.applyToNetworkTargets();
        CapiHost::set((*box)->address().toString());
    }

private:
    // Declared before the network and so destroyed after it; the description folder outlasts the
    // box made from it.
    QTemporaryDir m_fixture;
    FakeBoxNetwork m_network;
};

} // namespace

TEST(CapiControllerSelection, LineTypesMapToControllersByTheBoxsCount)
{
    struct Case
    {
        int controllers;
        int s0, other, analog, voip;
    };
    // Analog is the count less one and VoIP the count itself, so 3 gives 2 and 3, while 7 gives
    // the same as 5. With 3 controllers the other line has none and yields 0; a count of 0 pushes
    // analog down to -1.
    for (const Case &c : {Case{5, 1, 3, 4, 5}, Case{7, 1, 3, 4, 5}, Case{3, 1, 0, 2, 3}, Case{0, 1, 0, -1, 0}}) {
        SCOPED_TRACE(c.controllers);
        EXPECT_EQ(controllerForType(CapiControllerS0Extern, c.controllers), c.s0);
        EXPECT_EQ(controllerForType(CapiControllerOther, c.controllers), c.other);
        EXPECT_EQ(controllerForType(CapiControllerAnalogExtern, c.controllers), c.analog);
        EXPECT_EQ(controllerForType(CapiControllerVoIP, c.controllers), c.voip);
        EXPECT_EQ(controllerForType(7, c.controllers), 1) << "an unknown type takes the ISDN line";
    }
}

TEST(CapiControllerSelection, LineTypeNamesGiveTheirServices)
{
    EXPECT_EQ(capiLineChoiceFor(QStringLiteral("CapiCtrlS0Extern"))->type, CapiControllerS0Extern);
    EXPECT_EQ(capiLineChoiceFor(QStringLiteral("CapiCtrlAnalogExtern"))->type, CapiControllerAnalogExtern);
    const std::optional<CapiLineChoice> voip = capiLineChoiceFor(QStringLiteral("CapiCtrlVoIP"));
    // The optional must hold a value before the lines below read through it.
    ASSERT_TRUE(voip);
    EXPECT_EQ(voip->type, CapiControllerVoIP);
    EXPECT_EQ(voip->cipValue, 17u);
    EXPECT_TRUE(voip->voip);
    EXPECT_EQ(capiLineChoiceFor(QStringLiteral("CapiCtrlS0Extern"))->cipValue, 4u);
    EXPECT_FALSE(capiLineChoiceFor(QStringLiteral("CapiCtrlDefault")));
    // Names are matched with their case, so the lower-case spelling finds nothing.
    EXPECT_FALSE(capiLineChoiceFor(QStringLiteral("capictrlvoip")));
}

TEST(CapiControllerSelection, AsksTheBoxForItsControllers)
{
    StatusLines::Capture status;
    {
        ControllerBox box(5);
        EXPECT_EQ(*getCapiControllerForType(CapiControllerAnalogExtern), 4);
        EXPECT_EQ(*getCapiControllerForType(CapiControllerVoIP), 5);
        EXPECT_EQ(*getCapiControllerForType(CapiControllerOther), 3);
        // The capture spans both blocks; it must still be empty here for the exact list below to
        // belong to the box with 7 controllers alone.
        EXPECT_TRUE(status.lines().isEmpty());
    }
    {
        ControllerBox box(7);
        EXPECT_EQ(*getCapiControllerForType(CapiControllerVoIP), 5);
        // Each on a line of its own, so the next status line is not glued to them.
        EXPECT_EQ(status.lines(), (QList<QByteArray>{"DEBUG: QVXCapiUtils: Number of Controllers = 7",
                                                     "DEBUG: QVXCapiUtils: capi_profile.ncontroller = 7 (0x7)"}));
    }
}

TEST(CapiControllerSelection, ABoxWithoutAControllerForTheLineFailsTheJob)
{
    StatusLines::Capture status;
    ControllerBox box(3);
    EXPECT_EQ(*getCapiControllerForType(CapiControllerAnalogExtern), 2);

    const Result<int> other = getCapiControllerForType(CapiControllerOther);
    ASSERT_FALSE(other.ok());
    EXPECT_TRUE(other.error().is(QVXCapiControllerErrorDomain, QVXCapiControllerErrorNoController));
    // The list is exact, so it also shows that the successful analog lookup before it wrote no
    // line.
    EXPECT_EQ(status.lines(), (QList<QByteArray>{"ERROR: The box has no CAPI controller for the chosen line (it reports 3 "
                                                 "controllers); choose another line in the fax settings"}));
}

TEST(CapiControllerSelection, AFailedProfileQueryFailsTheJobInsteadOfDialling)
{
    StatusLines::Capture status;
    FakeBoxNetwork network;
    network.applyToNetworkTargets();
    // An address of this network that no box has.
    CapiHost::set(QHostAddress(network.networkAddress().toIPv4Address() + 249).toString());

    // The S0 line maps to controller 1 even for a count of 0, so a failed query mistaken for an
    // empty box would still yield a number to dial.
    const Result<int> controller = getCapiControllerForType(CapiControllerS0Extern);

    ASSERT_FALSE(controller.ok());
    EXPECT_TRUE(controller.error().is(QVXCapiControllerErrorDomain, QVXCapiControllerErrorProfileUnavailable));
    ASSERT_EQ(status.lines().size(), 1);
    // Only the start is compared, which leaves the CAPI error code itself open.
    EXPECT_TRUE(status.lines().first().startsWith("ERROR: The box did not tell its CAPI controllers (CAPI error 0x"));
}
