/*
 * Checks the answer CapiResponse::build gives to each kind of indication, byte by byte. Indication
 * builds a message from the layout in CapiMessageCheck, has it judged valid and decodes it; build
 * then fills a response from it and a Choice, and the codec encodes that response for comparison
 * as hex. Because the numbers in the indication are running bytes, the expected strings show which
 * of them were carried over. The last test covers messages that must get no answer.
 */
#include "CAPI20/CapiMessageCheck.h"
#include "CAPI20/CapiResponse.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An indication from the box, decoded by the codec: ApplID 1, message number 7,
// address 01010101, every further number a running byte, every structure
// `structureLength` bytes long.
struct Indication
{
    Indication(quint8 command, int structureLength)
    {
        const char *parameters = CapiMessageCheck::parameters(command, CAPI_IND);
        // Room for the header, which is filled in after the loop once the total length is known.
        bytes.assign(8, 0);
        unsigned char running = 1;
        for (const char *p = parameters; *p; ++p) {
            if (*p == 'w' || *p == 'd')
                bytes.insert(bytes.end(), *p == 'w' ? 2 : 4, running++);
            if (*p == 's') {
                // The three-byte form is used whatever the length; 2,000 becomes ff d0 07.
                bytes.insert(bytes.end(), {0xff, static_cast<unsigned char>(structureLength & 0xff),
                                           static_cast<unsigned char>(structureLength >> 8)});
                bytes.insert(bytes.end(), structureLength, 0x5a);
            }
            if (*p == '(')
                bytes.push_back(0);  // an empty additional info
        }
        bytes[0] = bytes.size() & 0xff;
        bytes[1] = bytes.size() >> 8;
        bytes[2] = 1;
        bytes[4] = command;
        bytes[5] = CAPI_IND;
        bytes[6] = 7;
        // The length field is already written and still says 22, the size check is given below.
        // The added bytes are there for the decoder alone.
        if (command == CAPI_DATA_B3)
            bytes.resize(bytes.size() + 8, 0);  // the codec's 64-bit data field
        EXPECT_EQ(CapiMessageCheck::check(bytes.data(), command == CAPI_DATA_B3 ? 22 : qsizetype(bytes.size())),
                  CapiMessageCheck::Verdict::Valid);
        // Decoding comes last because the decoded message points into `bytes`; growing the vector
        // afterwards could move its storage and leave those pointers dangling.
        capi_message2cmsg(&message, bytes.data());
    }

    std::vector<unsigned char> bytes;
    _cmsg message {};
};

std::string encoded(_cmsg &response)
{
    std::vector<unsigned char> out(4096, 0);
    capi_cmsg2message(&response, out.data());
    return QByteArray(reinterpret_cast<const char *>(out.data()), out[0] | (out[1] << 8)).toHex().toStdString();
}

} // namespace

TEST(CapiResponse, EveryIndicationIsAnsweredFromItsHeaderAndOurOwnValuesOnly)
{
    struct Case
    {
        quint8 command;
        CapiResponse::Choice choice;
        const char *response;
    };
    // A structure with its length in front: two bytes of content.
    static const unsigned char b3Configuration[] = {2, 0xaa, 0xbb};
    // A rejected call gets zero protocols even though the choice names a B1 protocol. In the
    // accepted call the three-byte B3 configuration replaces a single zero byte, so the message
    // grows from 34 (0x22) to 36 (0x24) bytes. The DATA_B3 answer ends in 0404 because the handle
    // is the fourth number of the indication, after the address, the data field and the data
    // length.
    const Case cases[] = {
        {CAPI_CONNECT, {.reject = 1, .b1Protocol = 1},
         "2200010002830700010101010100" "0a00000000000000000000" "000000" "050000000000"},
        {CAPI_CONNECT, {.reject = 0, .b1Protocol = 1, .b2Protocol = 1, .b3Protocol = 0, .b3Configuration = const_cast<unsigned char *>(b3Configuration)},
         "2400010002830700010101010000" "0c010001000000000002aabb00" "000000" "050000000000"},
        {CAPI_CONNECT_ACTIVE, {}, "0c00010003830700" "01010101"},
        {CAPI_DISCONNECT, {}, "0c00010004830700" "01010101"},
        {CAPI_INFO, {}, "0c00010008830700" "01010101"},
        {CAPI_FACILITY, {}, "0f00010080830700" "01010101" "0202" "00"},
        {CAPI_CONNECT_B3, {}, "0f00010082830700" "01010101" "0000" "00"},
        {CAPI_CONNECT_B3, {.reject = 2}, "0f00010082830700" "01010101" "0200" "00"},
        {CAPI_CONNECT_B3_ACTIVE, {}, "0c00010083830700" "01010101"},
        {CAPI_CONNECT_B3_T90_ACTIVE, {}, "0c00010088830700" "01010101"},
        {CAPI_DISCONNECT_B3, {}, "0c00010084830700" "01010101"},
        {CAPI_DATA_B3, {}, "0e00010086830700" "01010101" "0404"},
        {CAPI_RESET_B3, {}, "0c00010087830700" "01010101"},
        {CAPI_MANUFACTURER, {}, "190001" "00ff830700" "01010101" "02020202" "03030303" "04040404" "00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.command));
        // Structures far longer than the codec's buffer of 2,048 bytes: none of them may come back.
        Indication indication(c.command, 2000);
        ASSERT_TRUE(CapiResponse::isIndication(indication.message));
        _cmsg response;
        // The response starts out as garbage, so a field that build leaves unset would reach the
        // encoder as 0x77 bytes instead of passing as zero.
        std::memset(&response, 0x77, sizeof response);
        ASSERT_TRUE(CapiResponse::build(indication.message, response, c.choice));
        EXPECT_EQ(encoded(response), c.response);
    }
}

TEST(CapiResponse, ConfirmationsAndOtherMessagesGetNoAnswer)
{
    _cmsg message {};
    _cmsg response {};
    for (const quint8 subcommand : {CAPI_REQ, CAPI_CONF, CAPI_RESP}) {
        message.Command = CAPI_CONNECT;
        message.Subcommand = subcommand;
        EXPECT_FALSE(CapiResponse::isIndication(message));
        EXPECT_FALSE(CapiResponse::build(message, response));
    }
    message.Command = CAPI_ALERT;  // ALERT has no indication
    message.Subcommand = CAPI_IND;
    EXPECT_FALSE(CapiResponse::build(message, response));
    // The command byte of a management message, which has no answer as an indication either.
    message.Command = 0x20;
    EXPECT_FALSE(CapiResponse::build(message, response));
}
