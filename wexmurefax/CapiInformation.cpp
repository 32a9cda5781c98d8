/*
 * Reads what a CAPI box tells about itself and its controllers and prints it as indented text.
 * capiinfo selects the host, checks that CAPI answers, takes the number of controllers from the
 * profile of controller 0 and registers one application, which the service query of every
 * controller then shares. The capability fields of a profile are bit masks, which namesOf turns
 * into text through the tables, with the bit number as index. A controller that fails is told on
 * `err` and the loop goes on with the next, so capiinfo still returns 0 then.
 */
#include "wexmurefax/CapiInformation.h"

#include "CAPI20/CapiHost.h"

#include <QStringList>

#include <capi20.h>
#include <capiutils.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/time.h>

namespace CapiInformation {
namespace {

// A box answers a FACILITY_REQ at once; one that does not within this is given up.
constexpr int FacilityWaitSeconds = 5;
// More than a box can have; a profile claiming more is not believed.
constexpr int MostControllers = 127;

// Entry n names bit n of its mask, here and in the tables below, so entries must not be reordered
// or dropped. A bit without a meaning inside a table needs a placeholder, as bit 6 of the B3 table
// has.
const std::array<const char *, 8> GlobalOptions = {
    "internal controller supported", "external equipment supported", "handset supported", "DTMF supported",
    "Supplementary Services supported", "channel allocation supported (leased lines)",
    "Parameter B channel operation supported", "Line Interconnect supported"};
const std::array<const char *, 10> B1Protocols = {
    "64 kbit/s with HDLC framing", "64 kbit/s bit-transparent operation",
    "V.110 asynchronous operation with start/stop byte framing", "V.110 synchronous operation with HDLC framing",
    "T.30 modem for fax group 3", "64 kbit/s inverted with HDLC framing", "56 kbit/s bit-transparent operation",
    "Modem with all negotiations", "Modem asynchronous operation with start/stop byte framing",
    "Modem synchronous operation with HDLC framing"};
const std::array<const char *, 13> B2Protocols = {
    "ISO 7776 (X.75 SLP)", "Transparent", "SDLC", "LAPD with Q.921 for D channel X.25 (SAPI 16)",
    "T.30 fro fax group 3", "Point-to-Point Protocol (PPP)", "Tranparent (ignoring framing errors of B1 protocol)",
    "Modem error correction and compression (V.42bis or MNP5)", "ISO 7776 (X.75 SLP) with V.42bis compression",
    "V.120 asynchronous mode", "V.120 asynchronous mode with V.42bis compression", "V.120 bit-transparent mode",
    "LAPD with Q.921 including free SAPI selection"};
const std::array<const char *, 8> B3Protocols = {
    "Transparent", "T.90NL, T.70NL, T.90", "ISO 8208 (X.25 DTE-DTE)", "X.25 DCE", "T.30 for fax group 3",
    "T.30 for fax group 3 with extensions", "reserved", "Modem"};
const std::array<const char *, 11> SupplementaryServices = {
    "Hold / Retrieve", "Terminal Portability", "ECT", "3PTY", "Call Forwarding", "Call Deflection", "MCID", "CCBS",
    "MWI", "CCNR", "CONF"};

// Goes through the mask from bit 0 upwards. With 8 names and 16 bits, mask 0x102 has bits 1 and 8
// set and gives the second name and "reserved 8". Bits from `bits` on are left out; `bits` must
// not exceed 32, the width of the shifted 1u.
template <size_t N>
QStringList namesOf(quint32 mask, const std::array<const char *, N> &names, int bits = 32)
{
    QStringList result;
    for (int bit = 0; bit < bits; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        result.append(static_cast<size_t>(bit) < N ? QString::fromLatin1(names[static_cast<size_t>(bit)])
                                                   : QStringLiteral("reserved %1").arg(bit));
    }
    return result;
}

// CAPI numbers come lowest byte first. Putting them together byte by byte works for any host byte
// order and alignment: the bytes 02 01 give 0x0102, which is 258.
quint16 word(const unsigned char *bytes) { return static_cast<quint16>(bytes[0] | bytes[1] << 8); }
quint32 dword(const unsigned char *bytes)
{
    // The top byte is made unsigned before the shift, because a value from 0x80 up would otherwise
    // be shifted into the sign bit of an int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<quint32>(bytes[3]) << 24;
}

// The raw value is printed before the names, so bits that got no name can still be read from it.
void printMask(std::FILE *out, const char *label, quint32 mask, const QStringList &names)
{
    std::fprintf(out, "\t%s: 0x%08x\n", label, mask);
    for (const QString &name : names)
        std::fprintf(out, "\t   %s\n", name.toLatin1().constData());
}

// The manufacturer's text as a C string of at most 63 bytes.
QByteArray manufacturer(unsigned controller)
{
    unsigned char text[64] = {};
    if (!capi20_get_manufacturer(controller, text))
        return {};
    text[63] = 0;
    return QByteArray(reinterpret_cast<const char *>(text));
}

// At most seven characters: the eighth byte is overwritten with zero, so the text ends even if the
// buffer was filled. Empty when the serial number cannot be read, which leaves the printed field
// blank.
QByteArray serialNumber(unsigned controller)
{
    unsigned char text[8] = {};
    if (!capi20_get_serial_number(controller, text))
        return {};
    text[7] = 0;
    return QByteArray(reinterpret_cast<const char *>(text));
}

// CAPI major and minor version, then the manufacturer's major and minor. All four stay 0 when the
// version cannot be read, so callers print "0.0" and need no error path.
std::array<unsigned long, 4> version(unsigned controller)
{
    std::array<unsigned, 4> words {};
    std::array<unsigned long, 4> result {};
    if (capi20_get_version(controller, reinterpret_cast<unsigned char *>(words.data()))) {
        for (size_t i = 0; i < 4; ++i)
            result[i] = words[i];
    }
    return result;
}

// Prints bytes 44 to 63 of the profile, then all 64 bytes once more in hex. The line breaks before
// bytes 2, 4, 8, 12 and 16 fall where printController starts reading its fields, so each dumped
// line can be compared with a decoded value above it.
void printManufacturerSpecific(std::FILE *out, const unsigned char *profile)
{
    std::fprintf(out, "\tManufacturer Specific Information:\n\t  ");
    for (int i = 0; i < 20; ++i) {
        if (i == 4 || i == 8 || i == 12 || i == 16)
            std::fprintf(out, "  ");
        std::fprintf(out, "%02x ", profile[44 + i]);
    }
    for (int i = 0; i < 64; ++i) {
        if (i == 0)
            std::fprintf(out, "\n\n\t  ");
        else if (i == 2 || i == 4 || i == 8 || i == 12 || i == 16 || i == 20 || i == 44)
            std::fprintf(out, "\n\t  ");
        else if (i % 4 == 0)
            std::fprintf(out, " ");
        std::fprintf(out, "%02x", profile[i]);
    }
    std::fprintf(out, "\n");
}

// FACILITY_REQ "get supported services" and its confirmation's mask.
void printSupplementaryServices(std::FILE *out, std::FILE *err, unsigned applId, unsigned controller)
{
    _cmsg message {};
    // A length byte of 3, then the function number 0 as a word and an empty parameter structure.
    unsigned char request[] = {3, 0, 0, 0};
    // The controller number doubles as message number. One application asks all controllers in
    // turn, so a late answer from an earlier controller does not match and is not taken for this
    // one's.
    const auto number = static_cast<_cword>(controller);
    if (const unsigned info = FACILITY_REQ(&message, static_cast<_cword>(applId), number, controller, 3, request); info != 0) {
        std::fprintf(err, "FAC REQ - %s (%#x)\n", capi_info2str(static_cast<_cword>(info)), info);
        return;
    }
    // Messages other than the awaited confirmation are read and dropped. The timeout is set up
    // afresh for each wait, as the call gets a pointer to it.
    for (;;) {
        struct timeval timeout {FacilityWaitSeconds, 0};
        if (const unsigned info = capi20_waitformessage(applId, &timeout); info != 0) {
            std::fprintf(err, "FAC WAIT - %s (%#x)\n", capi_info2str(static_cast<_cword>(info)), info);
            return;
        }
        if (const unsigned info = capi_get_cmsg(&message, applId); info != 0) {
            std::fprintf(err, "FAC GET - %s (%#x)\n", capi_info2str(static_cast<_cword>(info)), info);
            return;
        }
        if (message.Command == CAPI_FACILITY && message.Subcommand == CAPI_CONF && message.Messagenumber == number)
            break;
    }
    // The request was delivered, but the confirmation carries its own result, which can still be a
    // refusal.
    if (message.Info != 0) {
        std::fprintf(err, "FAC GET - Info: %s (%#x)\n", capi_info2str(message.Info), message.Info);
        return;
    }
    const unsigned char *parameter = message.FacilityConfirmationParameter;
    // Nine bytes must follow the length byte: function (1-2), inner length (3), result (4-5) and
    // the mask (6-9). With fewer, reading the mask at offset 6 would run past the parameter.
    if (!parameter || parameter[0] != 9) {
        std::fprintf(err, "FAC GET - (len)\n");
        return;
    }
    const quint32 mask = dword(parameter + 6);
    std::fprintf(out, "\n");
    printMask(out, "Supplementary services support", mask, supplementaryServiceNames(mask));
    std::fprintf(out, "\n");
}

// Manufacturer, versions and serial number come from calls of their own and are printed even if
// the profile cannot be read; the masks and the service query are then left out.
void printController(std::FILE *out, std::FILE *err, unsigned applId, unsigned controller)
{
    std::fprintf(out, "Controller %u:\n", controller);
    const QByteArray maker = manufacturer(controller);
    std::fprintf(out, "\tManufacturer: %s\n", maker.constData());
    const std::array<unsigned long, 4> w = version(controller);
    std::fprintf(out, "\tCAPI Version: %lu.%lu\n", w[0], w[1]);
    // This maker packs its version into half bytes across both words. With w[2] = 0x31 and w[3] =
    // 0x15 the major is 3, the minor 0x11 = 17 and the last part 5, printed as "3.17-05  (49.21)".
    if (maker.contains("AVM"))
        std::fprintf(out, "\tManufacturer Version: %lu.%02lu-%02lu  (%lu.%lu)\n", (w[2] >> 4) & 0x0f,
                     ((w[2] << 4) & 0xf0) | ((w[3] >> 4) & 0x0f), w[3] & 0x0f, w[2], w[3]);
    else
        std::fprintf(out, "\tManufacturer Version: %lu.%lu\n", w[2], w[3]);
    std::fprintf(out, "\tSerial Number: %s\n", serialNumber(controller).constData());

    unsigned char profile[64] = {};
    if (const unsigned info = capi20_get_profile(controller, profile); info != 0) {
        std::fprintf(err, "ERROR - CAPI20_GET_PROFILE - %s (%#x)\n", capi_info2str(static_cast<_cword>(info)), info);
        return;
    }
    // The word at offset 0 is the number of controllers, which capiinfo reads, so the fields of
    // this controller start at offset 2.
    std::fprintf(out, "\tBChannels: %u\n", word(profile + 2));
    printMask(out, "Global Options", dword(profile + 4), globalOptionNames(dword(profile + 4)));
    printMask(out, "B1 protocols support", dword(profile + 8), b1ProtocolNames(dword(profile + 8)));
    printMask(out, "B2 protocols support", dword(profile + 12), b2ProtocolNames(dword(profile + 12)));
    printMask(out, "B3 protocols support", dword(profile + 16), b3ProtocolNames(dword(profile + 16)));
    printManufacturerSpecific(out, profile);
    printSupplementaryServices(out, err, applId, controller);
}

} // namespace

// Only the low 16 bits are named; higher ones show up just in the raw value that printMask writes.
QStringList globalOptionNames(quint32 mask) { return namesOf(mask, GlobalOptions, 16); }
QStringList b1ProtocolNames(quint32 mask) { return namesOf(mask, B1Protocols); }
QStringList b2ProtocolNames(quint32 mask) { return namesOf(mask, B2Protocols); }
QStringList b3ProtocolNames(quint32 mask) { return namesOf(mask, B3Protocols); }
QStringList supplementaryServiceNames(quint32 mask) { return namesOf(mask, SupplementaryServices); }

int capiinfo(const QString &host, std::FILE *out, std::FILE *err)
{
    if (!host.isEmpty()) {
        std::fprintf(out, "info for CAPI host %s\n", host.toUtf8().constData());
        // Must come before the first CAPI call, so that the check below and all queries go to this
        // host.
        CapiHost::set(host);
    }
    if (capi20_isinstalled() != 0) {
        std::fprintf(err, "capi not installed - %s (%d)\n", std::strerror(errno), errno);
        return 2;
    }
    unsigned char profile[64] = {};
    if (const unsigned info = capi20_get_profile(0, profile); info != 0) {
        std::fprintf(err, "ERROR - CAPI20_GET_PROFILE - %s (%#x)\n", capi_info2str(static_cast<_cword>(info)), info);
        return 2;
    }
    // Controller 0 stands for the box as a whole, and its first word is the number of controllers.
    // A claim of 300 is cut to 127, which bounds the loop below.
    const int controllers = std::min<int>(word(profile), MostControllers);
    std::fprintf(out, "CAPI Manufacturer: %s\n", manufacturer(0).constData());
    const std::array<unsigned long, 4> w = version(0);
    std::fprintf(out, "CAPI Version: %lu.%lu %lu.%lu\n", w[0], w[1], w[2], w[3]);
    std::fprintf(out, "CAPI Serial Number: %s\n", serialNumber(0).constData());

    unsigned applId = 0;
    // No connections and no data blocks are asked for, since this application only exchanges
    // FACILITY messages. From here on every path must reach the release below.
    if (const unsigned info = capi20_register(0, 0, 2048, &applId); info != 0) {
        std::fprintf(err, "could not register - %s (%#x)\n", capi_info2str(static_cast<_cword>(info)), info);
        return 1;
    }
    std::fprintf(out, "\n%d controller found, enumerating...\n\n", controllers);
    for (int controller = 1; controller <= controllers; ++controller)
        printController(out, err, applId, static_cast<unsigned>(controller));
    // Released, so the box has no leftover application when the next box is asked.
    capi20_release(applId);
    std::fflush(out);
    return 0;
}

} // namespace CapiInformation
