// Remote CAPI: reassembling the box's stream, and one block of call audio each
// way through the simulated box on loopback, as the fax modem drives it.
#include "CAPI20/CapiBufferPool.h"
#include "CAPI20/CapiHost.h"
#include "CAPI20/CmtpFraming.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"


#include <benchmark/benchmark.h>

#include <capi20.h>

#include <cstring>

namespace {

// 64 DATA_B3_IND frames of 160 samples, read from the socket 1,460 bytes at a time.
void BM_ReassembleAudioStream(benchmark::State &state)
{
    // 22 bytes of header and 160 of samples make 182, or 0xb6, which is the length in the frame
    // header below, low byte first. The explicit size 3 there is needed because the header ends in
    // a zero byte.
    QByteArray message(22 + 160, 'a');
    QByteArray stream;
    for (int i = 0; i < 64; ++i)
        stream += QByteArray("\x80\xb6\x00", 3) + message;
    CmtpReassembler reassembler;
    for (auto _ : state) {
        // The stream is 64 * 185 = 11,840 bytes, so it takes nine pieces, the last of 160 bytes.
        // Most piece borders fall inside a frame, which is what the reassembler has to bridge.
        for (qsizetype offset = 0; offset < stream.size(); offset += 1460)
            reassembler.feed(stream.constData() + offset, std::min<qsizetype>(1460, stream.size() - offset));
        // Emptied after each pass; as the stream ends with a whole frame, the next pass starts at
        // a frame border.
        while (reassembler.hasMessage())
            benchmark::DoNotOptimize(reassembler.takeMessage());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ReassembleAudioStream);

// Receive a block, answer it, send a block of the same length: the fax engine's loop.
void BM_AudioBlockRoundTrip(benchmark::State &state)
{
    const int block = static_cast<int>(state.range(0));
    FakeBoxNetwork network;
    FakeBox *box = network.addFixtureBox(QStringLiteral("basic")).value();
    // The box's address must be in place before capi20_register() looks for the host.
    network.applyToNetworkTargets();
    CapiHost::set(box->address().toString());
    box->service<CapiPeerService>()->setAudioPacing(block, 2 * block);

    unsigned applId = 0;
    // One connection, up to seven unanswered blocks of at most 2,048 bytes, the larger of the two
    // block sizes measured.
    if (capi20_register(1, 7, 2048, &applId) != 0) {
        state.SkipWithError("registration failed");
        return;
    }
    _cmsg cmsg;
    // Drops other messages until the wanted one comes and leaves that one in cmsg, where the
    // callers read its ids and message number. False when a wait of up to five seconds brings
    // nothing.
    const auto next = [&](unsigned char command, unsigned char subcommand) {
        timeval timeout {5, 0};
        while (capi20_waitformessage(applId, &timeout) == 0 && capi_get_cmsg(&cmsg, applId) == 0) {
            if (cmsg.Command == command && cmsg.Subcommand == subcommand)
                return true;
        }
        return false;
    };
    // A CAPI structure: the first byte counts the five that follow.
    unsigned char called[] = {5, 0x80, '0', '3', '0', '1'};
    CONNECT_REQ(&cmsg, static_cast<_cword>(applId), 0, 1, 4, called, nullptr, nullptr, nullptr, 1, 1, 0, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    next(CAPI_CONNECT, CAPI_CONF);
    // Copied at once, because the next message overwrites cmsg; the same goes for the NCCI below.
    const _cdword plci = cmsg.adr.adrPLCI;
    next(CAPI_CONNECT_ACTIVE, CAPI_IND);
    CONNECT_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), cmsg.Messagenumber, plci);
    // The logical connection can be asked for only when the physical one is active, and data can
    // flow only when both are.
    CONNECT_B3_REQ(&cmsg, static_cast<_cword>(applId), 0, plci, nullptr);
    next(CAPI_CONNECT_B3, CAPI_CONF);
    const _cdword ncci = cmsg.adr.adrNCCI;
    next(CAPI_CONNECT_B3_ACTIVE, CAPI_IND);
    CONNECT_B3_ACTIVE_RESP(&cmsg, static_cast<_cword>(applId), cmsg.Messagenumber, ncci);

    QByteArray samples(block, static_cast<char>(0xd5));
    quint16 handle = 0;
    for (auto _ : state) {
        if (!next(CAPI_DATA_B3, CAPI_IND)) {
            state.SkipWithError("no audio from the box");
            break;
        }
        // The answer goes first: it needs the message number and data handle of the indication,
        // and building the request below in the same cmsg overwrites them. Unanswered blocks would
        // also use up the window of seven.
        DATA_B3_RESP(&cmsg, static_cast<_cword>(applId), cmsg.Messagenumber, ncci, cmsg.DataHandle);
        DATA_B3_REQ(&cmsg, static_cast<_cword>(applId), 0, ncci, samples.data(), static_cast<_cword>(block), handle++, 0);
    }
    // Twice the block, as each iteration receives one and sends one.
    state.SetBytesProcessed(state.iterations() * block * 2);
    state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Reached after a failure inside the loop as well, since that breaks instead of returning.
    capi20_release(applId);
}
// Real time, because the loop spends much of its time waiting for the box, which CPU time would
// not show.
BENCHMARK(BM_AudioBlockRoundTrip)->Arg(160)->Arg(2048)->UseRealTime();

// What a fax call's registration holds in receive buffers.
void BM_FaxRegistrationPool(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CapiBufferPool::create(1, 7, 1024));
    // A pool made just to be measured; those of the loop are gone after each iteration.
    const CapiBufferPool pool = *CapiBufferPool::create(1, 7, 1024);
    state.counters["pool_bytes"] = static_cast<double>(pool.bufferCount() * pool.bufferSize());
}
BENCHMARK(BM_FaxRegistrationPool);

} // namespace
