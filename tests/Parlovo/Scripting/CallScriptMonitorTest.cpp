// The call monitor against the simulated box hands every report to the scripts.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Parlovo/Scripting/CallScriptEvent.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "tests/Parlovo/Scripting/CallScriptFixture.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/directory/DirectoryService.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>


// Follows one call along the whole chain: the simulated box plays a recorded call, the monitor
// reads it from its connection, the runner passes each report to the script, and the script's log
// call adds a line to commands->given. Such a line has four fields joined by '|': the phase, the
// number, the incoming flag and the sorted detail keys. The checks at the end split it up again.
TEST_F(CallScriptFixture, MonitorReportsOfAnIncomingCallReachTheHandler)
{
    FakeBoxNetwork network;
    const Result<FakeBox *> box = network.addFixtureBox(QStringLiteral("calls"));
    ASSERT_TRUE(box.ok()) << qPrintable(box.error().localizedDescription());
    ASSERT_TRUE(network.startNetworkServices().ok());
    network.applyToNetworkTargets();
    network.networkService<DirectoryService>()->applyToNetworkTargets();
    CallMonitorService *callMonitor = (*box)->service<CallMonitorService>();

    configure(install(QStringLiteral("record.js"), QStringLiteral(
        "function fritzBoxConnection(from, given) {\n"
        "    application.log([given.connected, from, given.incoming,\n"
        "                     Object.keys(given.details).sort().join(',')].join('|'));\n"
        "}\n")));
    startRunner();
    const auto numbering =
        QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
    auto monitor = QVXFritzMonitor::fritzMonitorWithHost((*box)->address().toString(), numbering);
    ASSERT_TRUE(monitor);
    // The runner has to be attached before monitoring starts, or the first reports could arrive
    // with no scripts to go to.
    monitor->setCallScripts(runner);
    EXPECT_EQ(monitor->monitorActionsInstalled(), QStringList{MonitorActionsFolders::userFolder() + QStringLiteral("/record.js")});

    monitor->startMonitoring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->monitorStatus() == QVXFritzMonitorStatusOpen; }, 5000));
    // The open status is the monitor's own view of the connection. The box must have counted it as
    // well, or the recorded call could be played with nobody connected.
    ASSERT_TRUE(callMonitor->waitForConnections(1));
    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("incoming-call.txt")).ok());
    // The call's end and the lookup's repeat may come in either order; the monitor
    // reports nothing more once it is stopped, so wait for both.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QStringList given = commands->given;
        // A leading '2' marks the end phase, while didLookup among the keys marks the report sent
        // after the lookup. The two conditions may be met by different lines.
        return std::any_of(given.begin(), given.end(), [](const QString &call) { return call.startsWith('2'); })
            && std::any_of(given.begin(), given.end(), [](const QString &call) { return call.contains(QLatin1String("didLookup")); });
    }, 10000)) << qPrintable(commands->given.join(QLatin1Char('\n')));
    monitor->stopMonitoring();
    // Lookups still running could report late, so their queue is drained first and the runner
    // settled after it. Only then does the list stop growing and can be walked.
    QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
    settle();

    // A repeat after the lookup may come in between; the phases come in order.
    QStringList phases;
    // Gathers the keys of all reports together, because a single report need not carry every
    // detail.
    QStringList seen;
    for (const QString &call : std::as_const(commands->given)) {
        const QStringList fields = call.split(QLatin1Char('|'));
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields.at(1), QStringLiteral("0301234567"));
        EXPECT_EQ(fields.at(2), QStringLiteral("true"));
        // Only a change of phase is recorded: 0, 0, 1, 2 becomes 0, 1, 2, while a step back such
        // as 0, 1, 0, 2 stays visible and fails the comparison.
        if (phases.isEmpty() || phases.last() != fields.at(0))
            phases.append(fields.at(0));
        for (const QString &key : fields.at(3).split(QLatin1Char(',')))
            if (!seen.contains(key))
                seen.append(key);
    }
    EXPECT_EQ(phases, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    seen.sort();
    QStringList eleven = CallScriptEvent::DetailKeys;
    eleven.sort();
    // Both lists are sorted and free of repeats, so a missing key fails here just as an additional
    // one does.
    EXPECT_EQ(seen, eleven);
}
