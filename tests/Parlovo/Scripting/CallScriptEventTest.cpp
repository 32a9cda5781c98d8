// Which script runs for which report, and what its handler receives.
#include "Parlovo/Scripting/CallScriptEvent.h"
#include "tests/Parlovo/Scripting/CallScriptFixture.h"

#include <gtest/gtest.h>

namespace {

// Adds one setting to an enabled entry, so a row's result hangs on that setting and not on a
// missing isEnabled.
QVariantMap enabledWith(const QString &key, const QVariant &value)
{
    return {{QStringLiteral("isEnabled"), true}, {key, value}};
}

} // namespace

TEST(CallScriptFilter, EntryAndDirectionDecide)
{
    const QVariantMap incoming = callReport(QVXFritzMonitorConnectionRingType);
    const QVariantMap outgoingFromLine = callReport(QVXFritzMonitorConnectionDialType);
    // Device 2 makes this the call from the ignored extension; the reports above keep the default
    // device 1.
    const QVariantMap outgoingFromTwo = callReport(QVXFritzMonitorConnectionOutgoingConnectedType, QStringLiteral("1"),
                                                   QStringLiteral("0897654321"), QStringLiteral("5551234"),
                                                   QStringLiteral("2"));
    const QVariantMap incomingOnTwo = callReport(QVXFritzMonitorConnectionIncomingDisconnectedType, QStringLiteral("2"),
                                                 QStringLiteral("0301234567"), QStringLiteral("987654"),
                                                 QStringLiteral("2"));
    // Equal to callReport's default local number, so it hits the reports that don't name another
    // one.
    const QVariantList ownNumber{QStringLiteral("5551234")};
    const QVariantList extensionTwo{QStringLiteral("2")};
    // Own numbers filter incoming calls only, and extensions filter outgoing calls only. The rows
    // that cross them over, such as an outgoing call from an ignored own number, must therefore
    // run. A missing isEnabled counts as off, the text YES as on, and an extension stored as the
    // number 2 matches the device "2".
    const struct
    {
        const char *what;
        QVariantMap report;
        QVariantMap entry;
        bool runs;
    } cases[] = {
        {"incoming, no isEnabled", incoming, {}, false},
        {"incoming, isEnabled NO", incoming, {{QStringLiteral("isEnabled"), false}}, false},
        {"incoming, enabled", incoming, {{QStringLiteral("isEnabled"), true}}, true},
        {"incoming, isEnabled as text", incoming, {{QStringLiteral("isEnabled"), QStringLiteral("YES")}}, true},
        {"incoming, ignoreInbound", incoming, enabledWith(QStringLiteral("ignoreInbound"), true), false},
        {"incoming to an ignored own number", incoming, enabledWith(QStringLiteral("msnsIgnored"), ownNumber), false},
        {"incoming to another own number", incomingOnTwo, enabledWith(QStringLiteral("msnsIgnored"), ownNumber), true},
        {"outgoing from an ignored own number", outgoingFromLine, enabledWith(QStringLiteral("msnsIgnored"), ownNumber),
         true},
        {"outgoing from an ignored extension", outgoingFromTwo,
         enabledWith(QStringLiteral("extensionsIgnored"), extensionTwo), false},
        {"outgoing from another extension", outgoingFromLine,
         enabledWith(QStringLiteral("extensionsIgnored"), extensionTwo), true},
        {"incoming on an ignored extension", incomingOnTwo,
         enabledWith(QStringLiteral("extensionsIgnored"), extensionTwo), true},
        {"extension stored as a number", outgoingFromTwo, enabledWith(QStringLiteral("extensionsIgnored"), QVariantList{2}),
         false},
        {"outgoing, ignoreOutbound", outgoingFromLine, enabledWith(QStringLiteral("ignoreOutbound"), true), false},
        {"outgoing, ignoreInbound", outgoingFromLine, enabledWith(QStringLiteral("ignoreInbound"), true), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(callScriptRunsFor(c.entry, c.report), c.runs) << c.what;
}

TEST(CallScriptEvent, PhaseDirectionAndDetails)
{
    // Connected is 0 while the call is being set up, 1 once it is answered and 2 when it is over.
    // In this table even types are incoming and odd ones outgoing: 10 gives 1 and incoming, 13
    // gives 2 and outgoing.
    const struct
    {
        int type;
        int connected;
        bool incoming;
    } cases[] = {
        {0, 0, true}, {1, 0, false}, {10, 1, true}, {11, 1, false},
        {4, 2, true}, {5, 2, false}, {12, 2, true}, {13, 2, false},
    };
    for (const auto &c : cases) {
        const CallScriptEvent event = CallScriptEvent::fromConnection(callReport(c.type));
        EXPECT_EQ(event.connected, c.connected) << c.type;
        EXPECT_EQ(event.incoming, c.incoming) << c.type;
    }

    QVariantMap report = callReport(QVXFritzMonitorConnectionIncomingDisconnectedType);
    report.insert(QVXFritzMonitorConnectionDurationKey, QStringLiteral("139"));
    // A key outside DetailKeys, which must not reach the script's handler.
    report.insert(QStringLiteral("imageData"), QByteArray("picture"));
    const CallScriptEvent event = CallScriptEvent::fromConnection(report);
    EXPECT_EQ(event.from, QStringLiteral("0301234567"));
    QStringList expected = CallScriptEvent::DetailKeys;
    // A QVariantMap gives its keys in sorted order, so the expected list has to be sorted before
    // the two can be compared.
    expected.sort();
    EXPECT_EQ(event.details.keys(), expected) << "the eleven keys, and nothing of the lookup or the labels";
    // The duration stays the text of the report and is not turned into a number.
    EXPECT_EQ(event.details.value(QVXFritzMonitorConnectionDurationKey), QStringLiteral("139"));
}
