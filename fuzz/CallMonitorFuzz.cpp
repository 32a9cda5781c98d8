// Call-monitor stream: bytes joined into lines, each line read as an event.
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorEvent.h"
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorLineBuffer.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte says how the stream arrives in pieces.
    const size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    FritzMonitorLineBuffer buffer(256);
    for (size_t at = size > 0 ? 1 : 0; at < size; at += piece) {
        const FritzMonitorLineBuffer::Lines lines = buffer.append(FuzzInput::bytes(data + at, std::min(piece, size - at)));
        for (const QByteArray &line : lines.complete) {
            FUZZ_CHECK(line.size() <= 256);
            const auto parsed = FritzMonitorEvent::parse(line);
            if (const auto *event = std::get_if<FritzMonitorEvent>(&parsed))
                FUZZ_CHECK(!event->connectionId.isNull() || event->connectionId.isEmpty());
        }
        FUZZ_CHECK(buffer.pendingSize() <= 256 + 1);  // a CR waiting for its LF does not count
    }
    return 0;
}
