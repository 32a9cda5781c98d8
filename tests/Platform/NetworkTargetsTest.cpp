/*
 * Tests where the program may connect: the default ports and addresses, their replacement through
 * the environment, the host table and the guard that refuses targets outside loopback. These
 * settings belong to the whole process, so the fixture resets them before and after each of its
 * tests. A test that sets an environment variable has to call reset() afterwards, as the fixture's
 * own reset() came earlier.
 */
#include "Platform/NetworkTargets.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

class NetworkTargetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NetworkTargets::reset();
        // Switched on after reset(), so the guard is in force whatever reset() leaves it at.
        NetworkTargets::setLoopbackOnly(true);
    }
    // Host entries and replaced ports must not reach the next test, and the guard stays on for
    // whatever else runs in this process.
    void TearDown() override
    {
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }
};

TEST_F(NetworkTargetsTest, DefaultsAreTheBoxesOwnValues)
{
    using NetworkTargets::Port;
    EXPECT_EQ(NetworkTargets::port(Port::Http), 80);
    EXPECT_EQ(NetworkTargets::port(Port::CallMonitor), 1012);
    EXPECT_EQ(NetworkTargets::port(Port::TR064), 49000);
    EXPECT_EQ(NetworkTargets::port(Port::Capi), 5031);
    EXPECT_EQ(NetworkTargets::port(Port::CapiProbe), 5031);
    EXPECT_EQ(NetworkTargets::port(Port::Ftp), 21);
    EXPECT_EQ(NetworkTargets::port(Port::Ssdp), 1900);
    EXPECT_EQ(NetworkTargets::standardBoxHostName(), QStringLiteral("fritz.box"));
    EXPECT_EQ(NetworkTargets::factoryAddress(), QHostAddress(QStringLiteral("192.168.178.1")));
    EXPECT_EQ(NetworkTargets::ssdpAddress(), QHostAddress(QStringLiteral("239.255.255.250")));
}

TEST_F(NetworkTargetsTest, EnvironmentOverridesDefaults)
{
    qputenv("PARLOVO_PORT_CALLMONITOR", "41012");
    // A list is split at the comma, and the blank after it does not become part of the second
    // address.
    qputenv("PARLOVO_PROBE_BROADCASTS", "127.0.0.2, 127.0.0.3");
    NetworkTargets::reset();
    EXPECT_EQ(NetworkTargets::port(NetworkTargets::Port::CallMonitor), 41012);
    EXPECT_EQ(NetworkTargets::probeBroadcastDestinations(),
              (QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QStringLiteral("127.0.0.3"))}));
    // Removed before TearDown() resets the settings, which would otherwise pick the values up
    // again. The checks above are not fatal, so these lines are reached even when one fails.
    qunsetenv("PARLOVO_PORT_CALLMONITOR");
    qunsetenv("PARLOVO_PROBE_BROADCASTS");
}

TEST_F(NetworkTargetsTest, LoopbackGuardRefusesOtherDestinations)
{
    for (const char *address : {"8.8.8.8", "192.168.178.1", "10.0.0.1", "239.255.255.250", "::1"}) {
        const VoidResult checked = NetworkTargets::checkDestination(QHostAddress(QString::fromLatin1(address)));
        ASSERT_FALSE(checked.ok()) << address;
        EXPECT_EQ(checked.error().code(), QVXPlatformErrorDestinationRefused) << address;
    }
    EXPECT_TRUE(NetworkTargets::checkDestination(QHostAddress(QStringLiteral("127.0.0.3"))).ok());
}

TEST_F(NetworkTargetsTest, LoopbackGuardRefusesLookupsOutsideTheHostTable)
{
    // The name has no entry in the table, so it would need a real lookup; the guard answers with
    // an error instead. An address written out needs no lookup but has to pass the same rule.
    const Result<QList<QHostAddress>> standardName = NetworkTargets::resolve(QStringLiteral("fritz.box"));
    ASSERT_FALSE(standardName.ok());
    EXPECT_EQ(standardName.error().code(), QVXPlatformErrorDestinationRefused);
    EXPECT_FALSE(NetworkTargets::resolve(QStringLiteral("192.168.178.1")).ok());
    EXPECT_FALSE(NetworkTargets::reverseLookup(QHostAddress(QStringLiteral("192.168.178.1"))).ok());

    NetworkTargets::addHost(QStringLiteral("www.example.com"), QHostAddress(QStringLiteral("93.184.216.34")));
    EXPECT_FALSE(NetworkTargets::resolve(QStringLiteral("www.example.com")).ok())
        << "a table entry outside loopback is refused too";
}

TEST_F(NetworkTargetsTest, StaticHostTableResolvesBothWays)
{
    // Entered in mixed case and asked for in lower case: case does not matter, and the reverse
    // lookup gives the lower-case form.
    NetworkTargets::addHost(QStringLiteral("Fritz.Box"), QHostAddress(QStringLiteral("127.0.0.2")));
    const Result<QHostAddress> forward = NetworkTargets::resolveFirst(QStringLiteral("fritz.box"));
    ASSERT_TRUE(forward.ok());
    EXPECT_EQ(*forward, QHostAddress(QStringLiteral("127.0.0.2")));
    const Result<QString> reverse = NetworkTargets::reverseLookup(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(reverse.ok());
    EXPECT_EQ(*reverse, QStringLiteral("fritz.box"));
    // localhost and a loopback address written out need no entry in the table.
    EXPECT_EQ(NetworkTargets::resolveFirst(QStringLiteral("localhost")).value(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(NetworkTargets::resolveFirst(QStringLiteral("127.0.0.9")).value(), QHostAddress(QStringLiteral("127.0.0.9")));
}

TEST_F(NetworkTargetsTest, HostsFileFromEnvironment)
{
    QTemporaryFile hosts;
    // A QTemporaryFile has no name until it is opened. Closing it below writes the content out but
    // keeps the file on disk until the object goes.
    ASSERT_TRUE(hosts.open());
    // One address may carry several names, here fritz.box and box, and a # ends a line early. The
    // empty line and the one that does not begin with an address are skipped without giving up on
    // the rest, so second.box is still read.
    hosts.write("# comment\n127.0.0.2 fritz.box box # trailing\n\nbogus line\n127.0.0.3 second.box\n");
    hosts.close();
    qputenv("PARLOVO_HOSTS", hosts.fileName().toUtf8());
    NetworkTargets::reset();
    NetworkTargets::setLoopbackOnly(true);
    // Removed before the first lookup, so the entries found below must have been read from the
    // file by now.
    qunsetenv("PARLOVO_HOSTS");
    EXPECT_EQ(NetworkTargets::resolveFirst(QStringLiteral("box")).value(), QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(NetworkTargets::resolveFirst(QStringLiteral("second.box")).value(), QHostAddress(QStringLiteral("127.0.0.3")));
}

TEST(NetworkTargetsCurl, ResolveEntryNamesHostPortAndAddress)
{
    // This is the host:port:address form that curl takes to connect to a given address without
    // looking the name up. An entry holds for its port alone, so the port has to match the one in
    // the URL.
    EXPECT_EQ(NetworkTargets::curlResolveEntry(QStringLiteral("fritz.box"), 8080, QHostAddress(QStringLiteral("127.0.0.2"))),
              QByteArray("fritz.box:8080:127.0.0.2"));
}
