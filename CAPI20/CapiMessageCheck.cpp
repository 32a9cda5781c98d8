#include "CAPI20/CapiMessageCheck.h"

#include <capi20.h>

#include <iterator>

namespace CapiMessageCheck {
namespace {

constexpr quint8 ManagementCommand = 0x20;
constexpr qsizetype HeaderLength = 8;

struct Layout
{
    quint8 command;
    quint8 subcommand;
    const char *parameters;
};

// Every parameter list starts with the address (controller, PLCI or NCCI).
constexpr Layout layouts[] = {
    {CAPI_ALERT, CAPI_CONF, "dw"},
    {CAPI_CONNECT, CAPI_CONF, "dw"},
    // CIP value, called and calling party number and subaddress, BC, LLC, HLC,
    // additional info (B channel information, keypad facility, user-user data,
    // facility data array, sending complete).
    {CAPI_CONNECT, CAPI_IND, "dwsssssss(sssss)"},
    // Connected number and subaddress, LLC.
    {CAPI_CONNECT_ACTIVE, CAPI_IND, "dsss"},
    {CAPI_DISCONNECT, CAPI_CONF, "dw"},
    {CAPI_DISCONNECT, CAPI_IND, "dw"},
    {CAPI_LISTEN, CAPI_CONF, "dw"},
    {CAPI_INFO, CAPI_CONF, "dw"},
    {CAPI_INFO, CAPI_IND, "dws"},
    {CAPI_FACILITY, CAPI_CONF, "dwws"},
    {CAPI_FACILITY, CAPI_IND, "dws"},
    {CAPI_SELECT_B_PROTOCOL, CAPI_CONF, "dw"},
    {CAPI_CONNECT_B3, CAPI_CONF, "dw"},
    {CAPI_CONNECT_B3, CAPI_IND, "ds"},
    {CAPI_CONNECT_B3_ACTIVE, CAPI_IND, "ds"},
    {CAPI_CONNECT_B3_T90_ACTIVE, CAPI_IND, "ds"},
    {CAPI_DISCONNECT_B3, CAPI_CONF, "dw"},
    {CAPI_DISCONNECT_B3, CAPI_IND, "dws"},
    {CAPI_DATA_B3, CAPI_CONF, "dww"},
    // 32-bit data address, data length, data handle, flags; the data follows the message.
    {CAPI_DATA_B3, CAPI_IND, "ddwww"},
    {CAPI_RESET_B3, CAPI_CONF, "dw"},
    {CAPI_RESET_B3, CAPI_IND, "ds"},
    // Manufacturer id, class, function, manufacturer data.
    {CAPI_MANUFACTURER, CAPI_CONF, "dddds"},
    {CAPI_MANUFACTURER, CAPI_IND, "dddds"},
};

const Layout *layoutOf(quint8 command, quint8 subcommand)
{
    for (const Layout &layout : layouts) {
        if (layout.command == command && layout.subcommand == subcommand)
            return &layout;
    }
    return nullptr;
}

// Steps over one structure at `position`: a length byte, or 0xFF and a 16-bit
// length, then that many bytes. Gives the position behind it, or -1 when the
// structure reaches past `end`.
qsizetype structureEnd(const unsigned char *message, qsizetype position, qsizetype end, qsizetype *contentStart = nullptr)
{
    if (position >= end)
        return -1;
    qsizetype start = position + 1;
    qsizetype length = message[position];
    if (length == 0xff) {
        if (position + 3 > end)
            return -1;
        length = message[position + 1] | (message[position + 2] << 8);
        start = position + 3;
    }
    if (contentStart)
        *contentStart = start;
    return start + length <= end ? start + length : -1;
}

// Walks the parameters from `parameters` up to its end or the closing
// parenthesis of a composed structure, moving `position`; false when one
// reaches past `end`. A composed structure is read as the codec reads it:
// an empty one is its length byte alone, any other is the structures inside,
// which must fill it exactly.
bool walk(const unsigned char *message, qsizetype &position, qsizetype end, const char *&parameters)
{
    for (; *parameters && *parameters != ')'; ++parameters) {
        switch (*parameters) {
        case 'w': position += 2; break;
        case 'd': position += 4; break;
        case 'q': position += 8; break;
        case 's':
            position = structureEnd(message, position, end);
            if (position < 0)
                return false;
            break;
        case '(': {
            qsizetype contentStart = 0;
            const qsizetype composedEnd = structureEnd(message, position, end, &contentStart);
            if (composedEnd < 0)
                return false;
            const bool empty = message[position] == 0;
            position = contentStart;
            ++parameters;
            if (empty) {
                for (int depth = 0; *parameters != ')' || depth > 0; ++parameters)
                    depth += *parameters == '(' ? 1 : *parameters == ')' ? -1 : 0;
            } else if (!walk(message, position, composedEnd, parameters) || position != composedEnd) {
                return false;
            }
            break;
        }
        default: return false;
        }
        if (position > end)
            return false;
    }
    return true;
}

} // namespace

bool isKnown(quint8 command, quint8 subcommand)
{
    return layoutOf(command, subcommand) != nullptr;
}

const char *parameters(quint8 command, quint8 subcommand)
{
    const Layout *layout = layoutOf(command, subcommand);
    return layout ? layout->parameters : nullptr;
}

Verdict check(const unsigned char *message, qsizetype received)
{
    if (!message || received < HeaderLength)
        return Verdict::TooShort;
    const qsizetype length = message[0] | (message[1] << 8);
    const quint8 command = message[4];
    const quint8 subcommand = message[5];
    if (command == ManagementCommand)
        return Verdict::ManagementMessage;
    const Layout *layout = layoutOf(command, subcommand);
    if (!layout)
        return Verdict::UnknownCommand;
    // Only a data indication carries bytes behind the message.
    const bool carriesData = command == CAPI_DATA_B3 && subcommand == CAPI_IND;
    if (length < HeaderLength || length > received || (!carriesData && length != received))
        return Verdict::LengthMismatch;
    qsizetype position = HeaderLength;
    const char *parameters = layout->parameters;
    return walk(message, position, length, parameters) ? Verdict::Valid : Verdict::PastTheEnd;
}

QString describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid: return QStringLiteral("a valid message");
    case Verdict::TooShort: return QStringLiteral("a message shorter than its header");
    case Verdict::LengthMismatch: return QStringLiteral("a message whose length disagrees with the bytes received");
    case Verdict::UnknownCommand: return QStringLiteral("a message of a command CAPI 2.0 does not send applications");
    case Verdict::ManagementMessage: return QStringLiteral("a management message no exchange asked for");
    case Verdict::PastTheEnd: return QStringLiteral("a message whose parameters reach past its end");
    }
    return {};
}

} // namespace CapiMessageCheck
