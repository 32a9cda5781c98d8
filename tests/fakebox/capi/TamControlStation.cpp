/*
 * Checks a fixed sequence of three control blocks from the client and, after the third, has
 * TamControl delete the message it names and sends an answer of the configured kind.
 * infoRequested() counts the blocks and compares them with expectedBlock(), and answer() runs only
 * when the third has matched. Once a block is refused, later ones on the call are ignored.
 */
#include "tests/fakebox/capi/TamControlStation.h"

#include "tests/fakebox/capi/TamControl.h"

#include <initializer_list>

namespace {

constexpr quint16 UserUserInformation = 0x7e;
constexpr int MessageNumberByte = 14;

// Takes ints so that values above 0x7f and variables can stand in the braces without narrowing to
// char.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int value : values)
        out.append(static_cast<char>(value));
    return out;
}

// A block of `length` zero bytes with `head` at its start and `tail` at `tailAt`.
QByteArray zeroBlock(int length, const QByteArray &head, int tailAt, const QByteArray &tail)
{
    QByteArray block(length, '\0');
    // Both replacements cover as many bytes as they insert, so the block keeps its length as long
    // as the tail fits: 63 + 16 = 79, 63 + 12 = 75 and 62 + 18 = 80 for the three blocks.
    block.replace(0, head.size(), head);
    block.replace(tailAt, tail.size(), tail);
    return block;
}

} // namespace

QByteArray TamControlStation::expectedBlock(int block, quint8 messageNumber)
{
    switch (block) {
    case 1:
        return zeroBlock(79,
                         bytes({0x00, 0x77, 0x0d, 0x80, 0x81, 0x00, 0xd5, 0x00, 0x06, 0x03, 0x01, 0x04, 0x02, 0x88, 0x01, 0x01}),
                         63,
                         bytes({0xcf, 0x85, 0xe0, 0x8c, 0x50, 0x15, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
    case 2:
        return zeroBlock(75, bytes({0x00, 0x77, 0x09, 0x80, 0x81, 0x00, 0xd5, 0x00, 0x06, 0x03, 0x81, 0x05}), 63,
                         bytes({0xcf, 0x85, 0xe0, 0x8c, 0x33, 0x16, 0x42, 0x00, 0x81, 0x00, 0x00, 0x00}));
    case 3:
        // Fourteen values precede messageNumber in the head, which puts it at index
        // MessageNumberByte.
        return zeroBlock(80,
                         bytes({0x00, 0x77, 0x0e, 0x80, 0x81, 0x00, 0xd5, 0x00, 0x06, 0x03, 0x01, 0x05, 0x04, 0x03,
                                messageNumber, 0xff, 0x03}),
                         62,
                         bytes({0x8c, 0xcb, 0x85, 0xe0, 0x8c, 0xc5, 0x15, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00,
                                0x00, 0x00, 0x04}));
    // The empty result makes infoRequested() refuse a fourth block.
    default:
        return {};
    }
}

void TamControlStation::infoRequested(CapiCall &call, const QByteArray &, const QByteArray &userUserData)
{
    if (m_broken)
        return;
    const int block = ++m_blocksTaken;
    if (call.record().state != QLatin1String("b3 active")) {
        m_broken = true;
        call.protocolError(QStringLiteral("answering-machine control block %1 before the B channel was up").arg(block));
        return;
    }
    // The received number is put into the expected block, so this byte cannot cause a difference;
    // whether a message has that number is left to deleteMessage(). A block of 14 bytes or fewer
    // gives 0 and then fails on its length.
    const quint8 number = userUserData.size() > MessageNumberByte ? static_cast<quint8>(userUserData[MessageNumberByte]) : 0;
    const QByteArray expected = expectedBlock(block, number);
    if (expected.isEmpty() || userUserData != expected) {
        m_broken = true;
        call.protocolError(QStringLiteral("answering-machine control block %1 differs: %2 (%3 bytes)")
                               .arg(block)
                               .arg(QString::fromLatin1(userUserData.toHex(' ')))
                               .arg(userUserData.size()));
        return;
    }
    if (block == 3)
        answer(call, number);
}

void TamControlStation::answer(CapiCall &call, int messageNumber)
{
    const TamControlSettings::Answer kind = m_control.settings().answer;
    // This comes before the deletion, so with HangUp the message stays in the storage.
    if (kind == TamControlSettings::HangUp) {
        call.note(QStringLiteral("tam hung up"));
        call.hangUp(0x3490);
        return;
    }
    const std::optional<TamDelete> deleted = m_control.deleteMessage(messageNumber);
    call.note(deleted ? QStringLiteral("tam deleted %1").arg(messageNumber) : QStringLiteral("tam no message %1").arg(messageNumber));
    // The answer depends on the setting alone; whether a message was deleted shows only in the
    // note above.
    switch (kind) {
    case TamControlSettings::Long:
        call.sendInfo(UserUserInformation, bytes({0x00, 0x77, 0x0f, 0x80, 0x81, 0x00, 0xd5, 0x00, 0x06, 0x03, 0x88,
                                                  0x1f, 0x01, 0x05, 0x04, 0x03, messageNumber, 0x00}));
        break;
    case TamControlSettings::Short:
        call.sendInfo(UserUserInformation, bytes({0x00, 0x77, 0x09, 0x80, 0x81, 0x00, 0xd5, 0x00, 0x06, 0x03, 0x88, 0x1f}));
        break;
    case TamControlSettings::Bogus:
        call.sendInfo(UserUserInformation, bytes({0x00, 0x77, 0x0f, 0x80, 0x81, 0x00, 0xd5}));
        break;
    case TamControlSettings::Other:
        call.sendInfo(UserUserInformation, bytes({0x00, 0x77, 0x0a, 0x80, 0x81, 0x00, 0xd5, 0x00, 0x06, 0x03, 0x88, 0x1f, 0x00}));
        break;
    // None has deleted the message but stays quiet, while HangUp has already returned.
    case TamControlSettings::None:
    case TamControlSettings::HangUp:
        break;
    }
}
