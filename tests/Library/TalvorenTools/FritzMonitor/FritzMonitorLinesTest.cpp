// From bytes on the wire to events: the line buffer and the line parser.
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorEvent.h"
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorLineBuffer.h"

#include <gtest/gtest.h>

namespace {

using Kind = FritzMonitorEvent::Kind;
using ProblemKind = FritzMonitorEvent::Problem::Kind;

// Passes the chunks on in order and gathers the finished lines. An unfinished rest stays in the
// buffer for the next call. The count is added to what dropped already holds, so the caller has to
// start it at 0.
QList<QByteArray> feed(FritzMonitorLineBuffer &buffer, const QList<QByteArray> &chunks, int *dropped = nullptr)
{
    QList<QByteArray> lines;
    for (const QByteArray &chunk : chunks) {
        const FritzMonitorLineBuffer::Lines got = buffer.append(chunk);
        lines += got.complete;
        if (dropped)
            *dropped += got.dropped;
    }
    return lines;
}

} // namespace

TEST(FritzMonitorLineBuffer, JoinsLinesCutAnywhere)
{
    const QByteArray stream = "a;RING;0;;\r\nb;CALL;1;\r\n\r\nc;x\n";
    // Tries each cut from 0 to the full length, so one of the two chunks may be empty. At 11 the
    // cut falls between the "\r" and "\n" after the ten characters of the first line, which must
    // not produce an extra line.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        FritzMonitorLineBuffer buffer;
        const QList<QByteArray> lines = feed(buffer, {stream.left(cut), stream.mid(cut)});
        // The empty line is handed on rather than skipped, and the last line ends with "\n" alone.
        EXPECT_EQ(lines, (QList<QByteArray>{"a;RING;0;;", "b;CALL;1;", "", "c;x"})) << cut;
        EXPECT_EQ(buffer.pendingSize(), 0);
    }
    FritzMonitorLineBuffer buffer;
    EXPECT_TRUE(feed(buffer, {"half a li"}).isEmpty());
    // Without this the next line would come out as "half a liwhole".
    buffer.clear(); // the connection went away
    EXPECT_EQ(feed(buffer, {"whole\r\n"}), QList<QByteArray>{"whole"});
}

// With a limit of 16, the second line passes it at its second chunk (10 + 10 = 20). The third
// chunk still belongs to that line up to its line end, after which "next" is read normally.
TEST(FritzMonitorLineBuffer, DropsOverLongLinesWhole)
{
    FritzMonitorLineBuffer buffer(16);
    int dropped = 0;
    const QList<QByteArray> lines
        = feed(buffer, {"short\r\n0123456789", "0123456789", "0123456789\r\nnext\r\n", QByteArray(40, 'x'), "\r\nlast\r\n"},
               &dropped);
    EXPECT_EQ(lines, (QList<QByteArray>{"short", "next", "last"}));
    // Counted once per line: the first dropped line came in three pieces, the second as one chunk
    // of 40 bytes.
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(buffer.pendingSize(), 0);
    // Exactly at the limit still counts.
    EXPECT_EQ(feed(buffer, {QByteArray(16, 'y') + "\r\n"}), QList<QByteArray>{QByteArray(16, 'y')});
}

TEST(FritzMonitorEvent, ReadsEachKindOfLine)
{
    // If the parser returned a problem, std::get would throw and the test would fail. The date
    // stays the text the box sent, and so "d" is enough in the lines below.
    const auto ring = std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;"));
    EXPECT_EQ(ring.kind, Kind::Ring);
    EXPECT_EQ(ring.date, QStringLiteral("23.06.10 14:03:17"));
    EXPECT_EQ(ring.connectionId, QStringLiteral("0"));
    EXPECT_EQ(ring.remoteNumber, QStringLiteral("0301234567"));
    EXPECT_EQ(ring.localNumber, QStringLiteral("987654"));
    EXPECT_EQ(ring.channel, QStringLiteral("SIP0"));

    // The order differs from RING: the device comes first, then the local number, then the remote
    // one.
    const auto call = std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("d;CALL;1;2;987654;0897654321#;ISDN;"));
    EXPECT_EQ(call.kind, Kind::Call);
    EXPECT_EQ(call.device, QStringLiteral("2"));
    EXPECT_EQ(call.localNumber, QStringLiteral("987654"));
    EXPECT_EQ(call.remoteNumber, QStringLiteral("0897654321")); // one trailing "#" goes
    EXPECT_EQ(call.channel, QStringLiteral("ISDN"));

    // Just the last "#" is cut off; the one inside the number and the first of the two at the end
    // belong to it and stay.
    const auto connect = std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("d;CONNECT;1;2;*31#0897##"));
    EXPECT_EQ(connect.kind, Kind::Connect);
    EXPECT_EQ(connect.device, QStringLiteral("2"));
    EXPECT_EQ(connect.remoteNumber, QStringLiteral("*31#0897#"));

    const auto end = std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("d;DISCONNECT;1;141;"));
    EXPECT_EQ(end.kind, Kind::Disconnect);
    EXPECT_EQ(end.duration, QStringLiteral("141"));

    // Names are UTF-8.
    const auto umlaut = std::get<FritzMonitorEvent>(FritzMonitorEvent::parse("d;RING;0;;M\xc3\xbcller;POTS;"));
    EXPECT_EQ(umlaut.localNumber, QStringLiteral("Müller"));
}

TEST(FritzMonitorEvent, LinesThatAreNoEvents)
{
    struct Case
    {
        QByteArray line;
        ProblemKind kind;
        const char *text;
    };
    // The type is checked before the number of fields, so "just text" is an unknown type with an
    // empty name. A trailing ";" counts as one more, empty field: "d;RING;3;030;" has five and
    // falls one short of six. The line with bad bytes has enough fields, so its text alone is what
    // fails it.
    const Case cases[] = {
        {"", ProblemKind::Empty, ""},
        {"d;HANGUP;3;0;", ProblemKind::UnknownType, "Unknown message type from box: 'HANGUP'"},
        {"just text", ProblemKind::UnknownType, "Unknown message type from box: ''"},
        {"d;ring;0;1;2;3;", ProblemKind::UnknownType, "Unknown message type from box: 'ring'"},
        {"d;RING;3;030;", ProblemKind::TooFewFields, "message doesn't contain at least 6 elements"},
        {"d;RING;0;1;2", ProblemKind::TooFewFields, "message doesn't contain at least 6 elements"},
        {"d;CALL;4;1;987654;", ProblemKind::TooFewFields, "message doesn't contain at least 7 elements"},
        {"d;CONNECT;5;1", ProblemKind::TooFewFields, "message doesn't contain at least 5 elements"},
        {"d;DISCONNECT;6", ProblemKind::TooFewFields, "message doesn't contain at least 4 elements"},
        {"d;RING;0;\xff\xfe;2;3;", ProblemKind::UndecodableText, "line is not UTF-8 text"},
    };
    for (const Case &c : cases) {
        const auto parsed = FritzMonitorEvent::parse(c.line);
        // Ends the test here if a line was accepted, since the std::get below needs a problem.
        ASSERT_TRUE(std::holds_alternative<FritzMonitorEvent::Problem>(parsed)) << c.line.constData();
        const auto &problem = std::get<FritzMonitorEvent::Problem>(parsed);
        EXPECT_EQ(problem.kind, c.kind) << c.line.constData();
        EXPECT_EQ(problem.text, QString::fromUtf8(c.text)) << c.line.constData();
    }
    // The least a line may have: a trailing ";" gives the last, empty field.
    EXPECT_TRUE(std::holds_alternative<FritzMonitorEvent>(FritzMonitorEvent::parse("d;DISCONNECT;6;")));
}
