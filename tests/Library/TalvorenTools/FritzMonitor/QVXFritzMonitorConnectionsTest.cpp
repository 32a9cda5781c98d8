// The table of calls: records by event, the type bits, labels, drops and merged lookups.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorConnections.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

// Address and name of one box; reports carry the list unchanged.
const QStringList Host = {QStringLiteral("127.0.0.2"), QStringLiteral("fritz.box")};
// A fixed time in UTC, so that the ages in the test of stale calls can be worked out to the
// second.
const QDateTime Start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// Each test gets an empty table and German labels. Calls are fed in as text lines, so the parser
// is part of what is tested.
class ConnectionsTest : public ::testing::Test
{
protected:
    void SetUp() override { Localized::setLanguage(QStringLiteral("de")); }
    void TearDown() override { Localized::setLanguage(QString()); }

    // Takes one line through parser and table. No value comes back when the event changes nothing.
    // The function passed last returns the number as it is, so the remote info in these tests
    // equals the remote number until a lookup result is merged.
    std::optional<QVXFritzMonitorConnections::Change> line(const QByteArray &text, qint64 secondsIn = 0)
    {
        const auto parsed = FritzMonitorEvent::parse(text);
        EXPECT_TRUE(std::holds_alternative<FritzMonitorEvent>(parsed)) << text.constData();
        return connections.apply(std::get<FritzMonitorEvent>(parsed), Host, Start.addSecs(secondsIn),
                                 [](const QString &remote) { return remote; });
    }

    // No change has to be -1, because 0 is a real type, that of a ringing call. A report without
    // the key would read as 0 too.
    static int type(const std::optional<QVXFritzMonitorConnections::Change> &change)
    {
        return change ? change->report.value(QVXFritzMonitorConnectionTypeKey).toInt() : -1;
    }

    // A missing key reads as an empty string, so the absence of a change gets a text of its own.
    static QString text(const std::optional<QVXFritzMonitorConnections::Change> &change, const QString &key)
    {
        return change ? change->report.value(key).toString() : QStringLiteral("<no change>");
    }

    QVXFritzMonitorConnections connections;
};

} // namespace

// Follows one answered call through its three events. They share a record, and each report carries
// on what earlier lines said, as later lines have fewer fields.
TEST_F(ConnectionsTest, IncomingCallFromRingToEnd)
{
    const auto ring = line("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;");
    ASSERT_TRUE(ring);
    EXPECT_EQ(type(ring), QVXFritzMonitorConnectionRingType);
    EXPECT_EQ(ring->report.value(QVXFritzMonitorHostAddressesKey).toStringList(), Host);
    EXPECT_EQ(text(ring, QVXFritzMonitorConnectionIDKey), QStringLiteral("0"));
    EXPECT_EQ(text(ring, QVXFritzMonitorEventDateKey), QStringLiteral("23.06.10 14:03:17"));
    EXPECT_EQ(text(ring, QVXFritzMonitorRemoteNumberKey), QStringLiteral("0301234567"));
    EXPECT_EQ(text(ring, QVXFritzMonitorLocalNumberKey), QStringLiteral("987654"));
    EXPECT_EQ(text(ring, QVXFritzMonitorConnectionChannelKey), QStringLiteral("SIP0"));
    EXPECT_EQ(text(ring, QVXFritzMonitorRemoteInfoKey), QStringLiteral("0301234567"));
    EXPECT_EQ(text(ring, QVXFritzMonitorAdditionalRemoteInfoKey), QString());
    EXPECT_EQ(text(ring, QVXFritzMonitorRemoteLabelKey), QStringLiteral("Anruf von:"));
    EXPECT_EQ(text(ring, QVXFritzMonitorLocalLabelKey), QStringLiteral("Für:"));
    EXPECT_EQ(text(ring, QVXFritzMonitorHeaderLabelKey), QStringLiteral("Ankommender Ruf (Internet)"));
    // Still false, because the lookup is only being asked for: the change names the number to look
    // up, and the flag turns true when the result is merged.
    EXPECT_FALSE(ring->report.value(QVXFritzMonitorDidLookupKey).toBool());
    EXPECT_EQ(ring->lookupNumber, QStringLiteral("0301234567"));
    EXPECT_FALSE(ring->ended);

    const auto connect = line("23.06.10 14:03:21;CONNECT;0;1;0301234567;");
    EXPECT_EQ(type(connect), QVXFritzMonitorConnectionIncomingConnectedType);
    EXPECT_EQ(connect->record, ring->record); // the same call
    EXPECT_EQ(text(connect, QVXFritzMonitorConnectionDeviceKey), QStringLiteral("1"));
    EXPECT_EQ(text(connect, QVXFritzMonitorRemoteLabelKey), QStringLiteral("Verbunden mit:"));
    EXPECT_EQ(text(connect, QVXFritzMonitorLocalLabelKey), QStringLiteral("Über:"));
    // The CONNECT line has no local number, so this one is remembered from the RING.
    EXPECT_EQ(text(connect, QVXFritzMonitorLocalNumberKey), QStringLiteral("987654"));
    // One lookup per call: the result of the first is still to come.
    EXPECT_TRUE(connect->lookupNumber.isEmpty());

    const auto end = line("23.06.10 14:05:40;DISCONNECT;0;139;");
    EXPECT_EQ(type(end), QVXFritzMonitorConnectionIncomingDisconnectedType);
    EXPECT_TRUE(end->ended);
    EXPECT_TRUE(end->lookupNumber.isEmpty());
    // Taken from the line, not worked out from the dates, though both agree here: 14:03:21 to
    // 14:05:40 is 139 s.
    EXPECT_EQ(text(end, QVXFritzMonitorConnectionDurationKey), QStringLiteral("139"));
    EXPECT_EQ(text(end, QVXFritzMonitorHeaderLabelKey), QStringLiteral("Verbindung beendet"));
    // The captions of the connected call stay.
    EXPECT_EQ(text(end, QVXFritzMonitorRemoteLabelKey), QStringLiteral("Verbunden mit:"));
    const int t = type(end);
    EXPECT_FALSE(isOutgoingConnection(t));
    EXPECT_TRUE(isEndedConnection(t));
    // This bit tells an answered call that has ended from one that nobody took.
    EXPECT_TRUE(t & QVXFritzMonitorWasConnectedBit);
}

TEST_F(ConnectionsTest, OutgoingCallNumberWithoutTheHash)
{
    const auto call = line("d;CALL;1;2;987654;0897654321#;ISDN;");
    EXPECT_EQ(type(call), QVXFritzMonitorConnectionDialType);
    // The parser has already taken off the "#", so the table compares and reports the bare number.
    EXPECT_EQ(text(call, QVXFritzMonitorRemoteNumberKey), QStringLiteral("0897654321"));
    EXPECT_EQ(text(call, QVXFritzMonitorConnectionDeviceKey), QStringLiteral("2"));
    EXPECT_EQ(text(call, QVXFritzMonitorRemoteLabelKey), QStringLiteral("Anruf bei:"));
    EXPECT_EQ(text(call, QVXFritzMonitorLocalLabelKey), QStringLiteral("Mit:"));
    EXPECT_EQ(text(call, QVXFritzMonitorHeaderLabelKey), QStringLiteral("Ausgehender Ruf (Festnetz)"));
    // The CONNECT may carry the number with or without the "#".
    for (const QByteArray &connectLine : {QByteArray("d;CONNECT;1;2;0897654321#;"), QByteArray("d;CONNECT;1;2;0897654321;")}) {
        // Both lines go to the same call, one after the other. The second finds it connected
        // already and must neither start a new record nor change the type.
        const auto connect = line(connectLine);
        EXPECT_EQ(type(connect), QVXFritzMonitorConnectionOutgoingConnectedType) << connectLine.constData();
        EXPECT_EQ(connect->record, call->record);
    }
    const int t = type(line("d;DISCONNECT;1;141;"));
    EXPECT_EQ(t, QVXFritzMonitorConnectionOutgoingDisconnectedType);
    EXPECT_TRUE(isOutgoingConnection(t));
}

// Checks the types as plain numbers, which fixes the values themselves and not just the names of
// the constants.
TEST_F(ConnectionsTest, TypesOfEachCourse)
{
    struct Course
    {
        QList<QByteArray> lines;
        QList<int> types;
    };
    // The numbers are sums of bits: an outgoing call has 1, an ended one 4, and one that was
    // answered 8, with 2 added while it is connected. An answered outgoing call therefore goes 1,
    // then 11 (8 + 2 + 1), then 13 (8 + 4 + 1); unanswered it goes from 1 to 5.
    const Course courses[] = {
        {{"d;RING;5;030111;987654;POTS;", "d;DISCONNECT;5;0;"}, {0, 4}},
        {{"d;CALL;5;1;987654;030111;POTS;", "d;DISCONNECT;5;0;"}, {1, 5}},
        {{"d;RING;5;030111;987654;POTS;", "d;CONNECT;5;1;030111;", "d;DISCONNECT;5;9;", "d;DISCONNECT;5;9;"},
         {0, 10, 12, 12}},
        {{"d;CALL;5;1;987654;030111;POTS;", "d;CONNECT;5;1;030111;", "d;DISCONNECT;5;9;", "d;DISCONNECT;5;9;"},
         {1, 11, 13, 13}},
        // A CONNECT of a call never seen starts a connected incoming call.
        {{"d;CONNECT;5;1;030111;", "d;DISCONNECT;5;9;"}, {10, 12}},
    };
    for (const Course &course : courses) {
        // The courses use the same identifier 5, so each needs a table of its own, or a call left
        // over from the course before would change the result.
        QVXFritzMonitorConnections table;
        QList<int> types;
        for (const QByteArray &text : course.lines) {
            const auto change = table.apply(std::get<FritzMonitorEvent>(FritzMonitorEvent::parse(text)), Host, Start,
                                            [](const QString &remote) { return remote; });
            types.append(change ? change->report.value(QVXFritzMonitorConnectionTypeKey).toInt() : -1);
        }
        // A repeated DISCONNECT gives the same type again instead of no change, because an ended
        // call stays in the table until it is dropped.
        EXPECT_EQ(types, course.types) << course.lines.first().constData();
    }
}

TEST_F(ConnectionsTest, CallsWithoutNumbersAndStrangers)
{
    // Without a number there is nothing to look up, so the call counts as looked up from the start
    // and no lookup is asked for.
    const auto anonymous = line("d;RING;2;;987654;POTS;");
    EXPECT_EQ(text(anonymous, QVXFritzMonitorRemoteInfoKey), QStringLiteral("Unbekannt"));
    EXPECT_TRUE(anonymous->report.value(QVXFritzMonitorDidLookupKey).toBool());
    EXPECT_TRUE(anonymous->lookupNumber.isEmpty());

    // A DISCONNECT of an unknown call changes nothing.
    EXPECT_FALSE(line("d;DISCONNECT;9;0;"));
    // Just the anonymous call: the DISCONNECT for 9 must not have created a record.
    EXPECT_EQ(connections.count(), 1);

    // A CONNECT for an identifier never seen: a new record with only what the line says.
    const auto stranger = line("d;CONNECT;7;3;040555;");
    ASSERT_TRUE(stranger);
    EXPECT_EQ(type(stranger), QVXFritzMonitorConnectionIncomingConnectedType);
    // The keys are missing altogether rather than present with empty values, so a reader of the
    // report can tell "not known" from "empty".
    EXPECT_FALSE(stranger->report.contains(QVXFritzMonitorLocalNumberKey));
    EXPECT_FALSE(stranger->report.contains(QVXFritzMonitorConnectionChannelKey));
    // With no channel to go by, the header takes the wording for the fixed network.
    EXPECT_EQ(text(stranger, QVXFritzMonitorHeaderLabelKey), QStringLiteral("Ankommender Ruf (Festnetz)"));
    EXPECT_EQ(stranger->lookupNumber, QStringLiteral("040555"));

    // A CONNECT whose number differs from the call's: a call of its own, which is looked up too.
    const auto ring = line("d;RING;8;040111;987654;POTS;");
    Log::Capture log;
    const auto other = line("d;CONNECT;8;3;040222;");
    EXPECT_NE(other->record, ring->record);
    EXPECT_EQ(other->lookupNumber, QStringLiteral("040222"));
    EXPECT_TRUE(log.contains(QStringLiteral("CONNECT: connection doesn't match: 8")));
}

// An ended call stays until it is dropped by its identifier. By then the box may have given that
// identifier to a new call, which must survive the drop.
TEST_F(ConnectionsTest, EndedCallsLeaveAndReusedIdentifiersStay)
{
    line("d;RING;0;030111;987654;POTS;");
    line("d;DISCONNECT;0;0;");
    connections.dropEnded(QStringLiteral("0"));
    EXPECT_FALSE(connections.record(QStringLiteral("0")));

    line("d;RING;1;030111;987654;POTS;");
    line("d;DISCONNECT;1;0;");
    line("d;RING;1;030222;987654;POTS;"); // a new call took the identifier
    Log::Capture log;
    // Identifier 1 now belongs to a call that is ringing (state 0), so the drop leaves it alone
    // and only logs what it found.
    connections.dropEnded(QStringLiteral("1"));
    ASSERT_TRUE(connections.record(QStringLiteral("1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unexpected connection state: 0 for connection 1")));
    // The second drop of a call ended twice finds nothing.
    connections.dropEnded(QStringLiteral("0"));
    EXPECT_TRUE(log.contains(QStringLiteral("Unexpected connection state: 0 for connection 0")));

    // Calls whose end never comes are forgotten after the limit.
    line("d;RING;2;030333;987654;POTS;", 3600);
    // Call 1 rang at Start and call 2 an hour later. At 86399 s neither has reached 24 h. At 86400
    // s call 1 has reached the limit exactly, which is enough, while call 2 is 82800 s old and
    // stays until 90000 s.
    EXPECT_EQ(connections.dropStale(Start.addSecs(86399), std::chrono::hours(24)), 0);
    EXPECT_EQ(connections.dropStale(Start.addSecs(86400), std::chrono::hours(24)), 1); // call 1, 24 h old
    EXPECT_EQ(connections.count(), 1);
    EXPECT_EQ(connections.dropStale(Start.addSecs(3600 + 86400), std::chrono::hours(24)), 1);
    EXPECT_EQ(connections.count(), 0);
}

// Merges one kind of result after another into a fresh ringing call and checks which of its values
// end up in the two lines shown for the remote side.
TEST_F(ConnectionsTest, LookupResultsAreMergedOnce)
{
    struct Case
    {
        const char *what;
        std::optional<QVariantMap> result;
        QString remoteInfo;
        QString additional;
    };
    // A name takes the first line. The second is then the label for an address book entry, but the
    // number for a directory entry, even if the area is known. Without a name the number stays
    // first and is followed by the area, or by the country if there is no area; the country code
    // is turned into a name in the current language.
    const Case cases[] = {
        {"address book",
         QVariantMap{{QVXPhoneNumberLookupIsAddressBookLookupKey, true},
                     {QVXPhoneNumberLookupNameKey, QStringLiteral("Anna Muster")},
                     {QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey, QStringLiteral("Arbeit")},
                     {QVXPhoneNumberLookupImageDataKey, QByteArray("png")}},
         QStringLiteral("Anna Muster"), QStringLiteral("Arbeit")},
        {"directory",
         QVariantMap{{QVXPhoneNumberLookupIsDirectoryLookupKey, true},
                     {QVXPhoneNumberLookupNameKey, QStringLiteral("Praxis Dr. Weber")},
                     {QVXTelephoneNumberingAreaKey, QStringLiteral("Berlin")}},
         QStringLiteral("Praxis Dr. Weber"), QStringLiteral("0301234567")},
        {"area", QVariantMap{{QVXTelephoneNumberingAreaKey, QStringLiteral("Berlin")},
                             {QVXTelephoneNumberingTwoLetterCountryCodeKey, QStringLiteral("DE")}},
         QStringLiteral("0301234567"), QStringLiteral("Berlin")},
        {"country", QVariantMap{{QVXTelephoneNumberingTwoLetterCountryCodeKey, QStringLiteral("AT")}},
         QStringLiteral("0301234567"), QStringLiteral("Österreich")},
        {"nothing", std::nullopt, QStringLiteral("0301234567"), QString()},
    };
    for (const Case &c : cases) {
        QVXFritzMonitorConnections table;
        const auto ring = table.apply(std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("d;RING;0;0301234567;987654;POTS;")),
                                      Host, Start, [](const QString &remote) { return remote; });
        // The result is matched by record, not by identifier, so it finds its call even after the
        // identifier has been given away.
        const std::optional<QVariantMap> merged = table.mergeLookupResult(ring->record, c.result);
        // A lookup that found nothing also gives a report, since the call has to be marked as
        // looked up in that case too.
        ASSERT_TRUE(merged) << c.what;
        EXPECT_TRUE(merged->value(QVXFritzMonitorIsDuplicateMessageKey).toBool()) << c.what;
        EXPECT_TRUE(merged->value(QVXFritzMonitorDidLookupKey).toBool()) << c.what;
        EXPECT_EQ(merged->value(QVXFritzMonitorRemoteInfoKey).toString(), c.remoteInfo) << c.what;
        EXPECT_EQ(merged->value(QVXFritzMonitorAdditionalRemoteInfoKey).toString(), c.additional) << c.what;
        if (c.result) {
            // Besides the two lines shown, the values of the result go into the report under their
            // own keys, such as the picture.
            for (auto it = c.result->cbegin(); it != c.result->cend(); ++it)
                EXPECT_EQ(merged->value(it.key()), it.value()) << c.what << " " << qPrintable(it.key());
        }
        // A second result is dropped; later events keep what was found and drop the repeat mark.
        EXPECT_FALSE(table.mergeLookupResult(ring->record, c.result)) << c.what;
        const auto end = table.apply(std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("d;DISCONNECT;0;0;")), Host,
                                     Start, [](const QString &remote) { return remote; });
        EXPECT_EQ(end->report.value(QVXFritzMonitorRemoteInfoKey).toString(), c.remoteInfo) << c.what;
        // The mark must be gone, not false: it belongs to the repeated report alone and must not
        // stick to the record.
        EXPECT_FALSE(end->report.contains(QVXFritzMonitorIsDuplicateMessageKey)) << c.what;
    }
}

// A lookup may take longer than the call. Its result belongs to the call that asked for it, even
// if another one now has the same identifier.
TEST_F(ConnectionsTest, ResultForACallWhoseIdentifierWasTaken)
{
    const auto first = line("d;RING;0;030111;987654;POTS;");
    line("d;DISCONNECT;0;0;");
    // Takes identifier 0 from the first call, whose record now lives on through the change kept
    // above.
    const auto second = line("d;RING;0;030222;987654;POTS;");
    const std::optional<QVariantMap> merged = connections.mergeLookupResult(
        first->record, QVariantMap{{QVXPhoneNumberLookupNameKey, QStringLiteral("First caller")}});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->value(QVXFritzMonitorRemoteNumberKey).toString(), QStringLiteral("030111"));
    // The new call still shows its own number; had the result gone by identifier, "First caller"
    // would stand here.
    EXPECT_EQ(connections.record(QStringLiteral("0"))->value(QVXFritzMonitorRemoteInfoKey).toString(),
              QStringLiteral("030222"));
}

// The repeat is put together when it is asked for, not when the result is merged. Otherwise it
// would show an ended call as ringing again.
TEST_F(ConnectionsTest, RepeatShowsTheCallAsItStandsWhenReported)
{
    const auto ring = line("d;RING;0;0301234567;987654;POTS;");
    ASSERT_TRUE(connections.mergeLookupResult(ring->record, QVariantMap{{QVXPhoneNumberLookupNameKey, QStringLiteral("Anna")}}));
    // The call ends before the repeat reaches the main thread.
    line("d;DISCONNECT;0;0;");
    const QVariantMap repeat = connections.repeatReport(ring->record);
    // The call ended without a CONNECT, so this is the type of a failed call and not that of a
    // disconnected one.
    EXPECT_EQ(repeat.value(QVXFritzMonitorConnectionTypeKey).toInt(), QVXFritzMonitorConnectionIncomingFailedType);
    EXPECT_TRUE(repeat.value(QVXFritzMonitorIsDuplicateMessageKey).toBool());
    EXPECT_EQ(repeat.value(QVXFritzMonitorRemoteInfoKey).toString(), QStringLiteral("Anna"));
}

TEST_F(ConnectionsTest, LabelsInEnglish)
{
    // Must come before the first line, because the labels are read from the report that the table
    // builds while handling the event. TearDown undoes this choice as well.
    Localized::setLanguage(QStringLiteral("en"));
    const auto ring = line("d;RING;0;;987654;SIP2;");
    EXPECT_EQ(text(ring, QVXFritzMonitorRemoteInfoKey), QStringLiteral("Unknown"));
    EXPECT_EQ(text(ring, QVXFritzMonitorRemoteLabelKey), QStringLiteral("Call from:"));
    // SIP2 gives the Internet wording just as SIP0 does in the German test, so the header doesn't
    // depend on the number after "SIP".
    EXPECT_EQ(text(ring, QVXFritzMonitorHeaderLabelKey), QStringLiteral("Incoming call (Internet)"));
    EXPECT_EQ(text(line("d;DISCONNECT;0;0;"), QVXFritzMonitorHeaderLabelKey), QStringLiteral("Call ended"));
}
