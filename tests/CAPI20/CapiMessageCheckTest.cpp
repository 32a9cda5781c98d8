/*
 * Compares the verdicts and parameter layouts of CapiMessageCheck with what libcapi20's codec
 * really reads. messageFor turns a layout string into a complete message, which the first test
 * checks, decodes and encodes again, expecting the same bytes back. The other tests feed in
 * hand-written or slightly altered messages whose lengths, commands or structures do not add up,
 * and pin down the verdict for each. Two lengths matter throughout: the one in the first two bytes
 * of the message and the number of bytes received.
 */
#include "CAPI20/CapiMessageCheck.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <capi20.h>

#include <cstring>
#include <vector>

using CapiMessageCheck::Verdict;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the literals merely group the
// bytes.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

Verdict checked(const QByteArray &message)
{
    return CapiMessageCheck::check(reinterpret_cast<const unsigned char *>(message.constData()), message.size());
}

// A message laid out as `parameters` describes: numbers filled with a running
// byte, each structure with `structure` bytes of content (given its ordinal),
// written in the 0xFF three-byte form when `longForm` says so.
QByteArray messageFor(quint8 command, quint8 subcommand, const char *parameters, int (*structure)(int),
                      bool (*longForm)(int) = [](int) { return false; })
{
    QByteArray body;
    // Plain and composed structures share one count, in the order they open, so ordinal 1 may be
    // either kind.
    int structures = 0;
    // Each number gets the next value in all its bytes. A field that is skipped or swapped shows
    // up in the comparison, whatever the byte order.
    char running = 1;
    // Together with composedWide this is a stack of the open parentheses: where each length prefix
    // starts and which form it has. A ')' closes the innermost one, so the parentheses in
    // `parameters` must balance.
    std::vector<qsizetype> composedStarts;
    // Overwrites a prefix that was reserved earlier. The wide form is 0xFF, then the low and the
    // high byte, so 300 becomes ff 2c 01. The short form holds at most 254, since 0xFF marks the
    // wide one.
    const auto writeLength = [&](qsizetype at, int length, bool wide) {
        if (wide)
            body.replace(at, 3, QByteArray("\xff", 1) + char(length & 0xff) + char(length >> 8));
        else
            body[at] = char(length);
    };
    std::vector<bool> composedWide;
    for (const char *p = parameters; *p; ++p) {
        switch (*p) {
        case 'w': body.append(2, running++); break;
        case 'd': body.append(4, running++); break;
        case 'q': body.append(8, running++); break;
        case 's': {
            const int ordinal = structures++;
            const int length = structure(ordinal);
            const bool wide = longForm(ordinal);
            body.append(wide ? 3 : 1, '\0');
            writeLength(body.size() - (wide ? 3 : 1), length, wide);
            // The filler names the structure: the third one, ordinal 2, consists of 0x42 bytes.
            body.append(length, char(0x40 + ordinal));
            break;
        }
        case '(': {
            const bool wide = longForm(structures++);
            composedStarts.push_back(body.size());
            composedWide.push_back(wide);
            // The length is unknown until the matching ')', so its place is reserved here in the
            // right width; adding bytes later would shift the content.
            body.append(wide ? 3 : 1, '\0');
            break;
        }
        case ')': {
            const qsizetype start = composedStarts.back();
            const bool wide = composedWide.back();
            composedStarts.pop_back();
            composedWide.pop_back();
            // The prefix does not count itself. Five structures with one byte of content each take
            // ten bytes, so a short prefix makes the distance from `start` 11 and the length
            // written 10.
            writeLength(start, int(body.size() - start - (wide ? 3 : 1)), wide);
            break;
        }
        }
    }
    // The header is put in front last because its total length includes the body. Bytes 2, 4, 5
    // and 6 are the ApplID, command, subcommand and message number.
    QByteArray message(8, '\0');
    const int length = int(message.size() + body.size());
    message[0] = char(length & 0xff);
    message[1] = char(length >> 8);
    message[2] = 1;
    message[4] = char(command);
    message[5] = char(subcommand);
    message[6] = 7;
    return message + body;
}

struct Known
{
    quint8 command;
    quint8 subcommand;
};

// A command is listed with the subcommands that exist for it: ALERT has just a confirmation,
// CONNECT_ACTIVE just an indication. A pair added here needs a layout from
// CapiMessageCheck::parameters, or the test below fails.
const Known knownMessages[] = {
    {CAPI_ALERT, CAPI_CONF},           {CAPI_CONNECT, CAPI_CONF},         {CAPI_CONNECT, CAPI_IND},
    {CAPI_CONNECT_ACTIVE, CAPI_IND},   {CAPI_DISCONNECT, CAPI_CONF},      {CAPI_DISCONNECT, CAPI_IND},
    {CAPI_LISTEN, CAPI_CONF},          {CAPI_INFO, CAPI_CONF},            {CAPI_INFO, CAPI_IND},
    {CAPI_FACILITY, CAPI_CONF},        {CAPI_FACILITY, CAPI_IND},         {CAPI_SELECT_B_PROTOCOL, CAPI_CONF},
    {CAPI_CONNECT_B3, CAPI_CONF},      {CAPI_CONNECT_B3, CAPI_IND},       {CAPI_CONNECT_B3_ACTIVE, CAPI_IND},
    {CAPI_CONNECT_B3_T90_ACTIVE, CAPI_IND}, {CAPI_DISCONNECT_B3, CAPI_CONF}, {CAPI_DISCONNECT_B3, CAPI_IND},
    {CAPI_DATA_B3, CAPI_CONF},         {CAPI_DATA_B3, CAPI_IND},          {CAPI_RESET_B3, CAPI_CONF},
    {CAPI_RESET_B3, CAPI_IND},         {CAPI_MANUFACTURER, CAPI_CONF},    {CAPI_MANUFACTURER, CAPI_IND},
};

} // namespace

TEST(CapiMessageCheck, EveryConfirmationAndIndicationIsLaidOutAsTheCodecReadsIt)
{
    // Decoding and encoding again with libcapi20's own tables gives the same
    // bytes only when our layout takes exactly what its decoder reads.
    const auto lengths = [](int ordinal) { return (ordinal * 3) % 7; };
    // The lengths above run 0, 3, 6, 2, 5, 1, 4, so empty structures occur and neighbours differ.
    // With long forms, a plain structure with ordinal 1 gets the prefix ff 03 00, though its
    // length would fit in one byte.
    const auto wide = [](int ordinal) { return ordinal == 1; };
    for (const Known &known : knownMessages) {
        SCOPED_TRACE(testing::Message() << std::hex << int(known.command) << "." << int(known.subcommand));
        const char *parameters = CapiMessageCheck::parameters(known.command, known.subcommand);
        ASSERT_NE(parameters, nullptr);
        ASSERT_TRUE(CapiMessageCheck::isKnown(known.command, known.subcommand));
        // The codec's form of a data indication carries the 64-bit address the layer adds.
        const bool data = known.command == CAPI_DATA_B3 && known.subcommand == CAPI_IND;
        const std::string codecLayout = std::string(parameters) + (data ? "q" : "");
        for (const bool longForms : {false, true}) {
            // The unary plus turns each lambda into a plain function pointer; without it the two
            // branches would have different types.
            const QByteArray message = messageFor(known.command, known.subcommand, codecLayout.c_str(), lengths,
                                                  longForms ? +wide : +[](int) { return false; });
            // check judges the form the box sends, without the extra address field, so the codec's
            // form of a data indication is compared through the codec alone.
            if (!data) {
                EXPECT_EQ(checked(message), Verdict::Valid);
            }
            QByteArray expected = message;
            if (data)
                expected.replace(12, 4, QByteArray(4, '\0'));  // the codec keeps the address in its 64-bit field
            std::vector<unsigned char> in(message.begin(), message.end());
            in.resize(in.size() + 64, 0);  // a decoder reading too far finds zeros, and the bytes differ
            _cmsg cmsg;
            capi_message2cmsg(&cmsg, in.data());
            std::vector<unsigned char> out(in.size() + 512, 0);
            capi_cmsg2message(&cmsg, out.data());
            // Only the bytes the encoder claims in its own length field are compared; the rest of
            // `out` is spare room.
            const int encodedLength = out[0] | (out[1] << 8);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()), encodedLength).toHex(' ').toStdString(),
                      expected.toHex(' ').toStdString());
        }
    }
}

TEST(CapiMessageCheck, MessagesThatWouldTakeTheDecoderPastTheirEndAreRefused)
{
    struct Case
    {
        const char *what;
        QByteArray message;
        Verdict verdict;
    };
    const QByteArray connectB3 = bytes("1000010082820100010101000300aabb");
    // Some cases break more than one rule and so fix the order of the checks. Five bytes claiming
    // to be seven are TooShort, not LengthMismatch. The NCPI of three bytes ends at byte 16, which
    // is where the received bytes end, but the header says 15, so LengthMismatch is reported
    // before the structures are looked at.
    const Case cases[] = {
        {"a CONNECT_B3_IND claiming a 65,535-byte NCPI in a 15-byte message", bytes("0f00010082820100010101 00ffffff"),
         Verdict::PastTheEnd},
        {"an NCPI one byte longer than what follows", bytes("0f000100828201000101010003aabb"), Verdict::PastTheEnd},
        {"an NCPI exactly to the end", bytes("0f000100828201000101010003aabbcc"), Verdict::LengthMismatch},
        {"an NCPI in the three-byte form cut after its first length byte", bytes("0d00010082820100010101 00ff"),
         Verdict::PastTheEnd},
        {"a command CAPI 2.0 does not know", bytes("080001000000 0000"), Verdict::UnknownCommand},
        {"a request, which boxes never send", bytes("0c000100058001000100 0000"), Verdict::UnknownCommand},
        {"a LISTEN indication, which does not exist", bytes("0e0001000582010001000000 0000"),
         Verdict::UnknownCommand},
        {"a management confirmation", bytes("1400010020810000000009000000 060000000000"),
         Verdict::ManagementMessage},
        {"a header alone, shorter than eight bytes", bytes("0700010002"), Verdict::TooShort},
        {"a length field longer than the bytes received", bytes("10000100048201000100000090"), Verdict::LengthMismatch},
        {"a length field shorter than the bytes received", bytes("0c00010004820100010000009034"), Verdict::LengthMismatch},
        {"a DISCONNECT_IND without its reason", bytes("0c0001000482010001000000"), Verdict::PastTheEnd},
        {"a CONNECT_IND whose additional info ends after four of its five structures",
         messageFor(CAPI_CONNECT, CAPI_IND, "dwsssssss(ssss)", [](int) { return 1; }), Verdict::PastTheEnd},
        {"a CONNECT_IND whose additional info says it is longer than its structures",
         [] {
             // Called and calling number, their subaddresses, BC, LLC and HLC take
             // two bytes each behind the PLCI and CIP value; the additional info follows.
             QByteArray m = messageFor(CAPI_CONNECT, CAPI_IND, "dwsssssss(sssss)", [](int) { return 1; });
             // The additional info's length byte is at 8 + 4 + 2 + 7 * 2 = 28 and holds 10. The
             // appended zero takes the message from 39 to 40 bytes and the additional info to 11.
             // It still ends with the message, but one byte behind its fifth structure.
             m.append('\0');
             m[0] = char(m.size());
             m[28] = char(m[28] + 1);
             return m;
         }(),
         Verdict::PastTheEnd},
        {"a DATA_B3_IND shorter than its parameters", bytes("1400010086820100010101000000000004000100"),
         Verdict::PastTheEnd},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(checked(c.message), c.verdict) << c.what << ": " << c.message.toHex(' ').constData();
        EXPECT_FALSE(CapiMessageCheck::describe(c.verdict).isEmpty());
    }
    EXPECT_EQ(checked(connectB3), Verdict::Valid);
    // Nothing received is refused by its length, with a null pointer as the address.
    EXPECT_EQ(CapiMessageCheck::check(nullptr, 0), Verdict::TooShort);
}

TEST(CapiMessageCheck, ADataIndicationCarriesItsDataBehindTheMessage)
{
    // The length field says 22 while 26 bytes arrive. A data indication may be longer than its
    // length field says, because that field leaves out the data.
    QByteArray indication = bytes("1600010086820100010101000000000004000100 0000") + QByteArray("\x11\x22\x33\x44", 4);
    EXPECT_EQ(checked(indication), Verdict::Valid);
    EXPECT_EQ(checked(indication.left(22)), Verdict::Valid) << "the data itself is checked against its length later";
    // Now the header claims 48 bytes and 26 are there; the exception for data does not cover a
    // message that is too short.
    indication[0] = 0x30;
    EXPECT_EQ(checked(indication), Verdict::LengthMismatch);
}
