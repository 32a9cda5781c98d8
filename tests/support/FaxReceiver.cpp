/*
 * Runs a spandsp fax terminal as the answering end of a call, fed in blocks of line bytes. The
 * receiving and transmitting methods convert between bit-reversed A-law and the 16-bit samples
 * spandsp works on. Handling those samples moves the T.30 session forward, and spandsp reports its
 * phases through two static handlers that set flags on the object. The exchange loop drives both
 * ends of a call and stops on these flags.
 */
#include "tests/support/FaxReceiver.h"

#include <QFile>

#include <spandsp.h>

#include <vector>

FaxReceiver::FaxReceiver(const QString &receivedFile, const QByteArray &localIdent)
    : m_file(QFile::encodeName(receivedFile))
{
    // The 0 selects the answering side. With nullptr spandsp allocates the state itself, which the
    // destructor frees.
    m_fax = fax_init(nullptr, 0);
    // Makes spandsp send silence while it has nothing to say, so the line stays filled.
    fax_set_transmit_on_idle(m_fax, 1);
    t30_state_t *t30 = fax_get_t30_state(m_fax);
    t30_set_tx_ident(t30, localIdent.constData());
    t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
    t30_set_supported_resolutions(t30, T30_SUPPORT_STANDARD_RESOLUTION | T30_SUPPORT_FINE_RESOLUTION
                                           | T30_SUPPORT_SUPERFINE_RESOLUTION | T30_SUPPORT_R8_RESOLUTION);
    t30_set_supported_image_sizes(t30, T30_SUPPORT_215MM_WIDTH | T30_SUPPORT_UNLIMITED_LENGTH | T30_SUPPORT_A4_LENGTH
                                           | T30_SUPPORT_US_LETTER_LENGTH | T30_SUPPORT_US_LEGAL_LENGTH);
    t30_set_ecm_capability(t30, 1);
    // The -1 sets no limit on the number of pages.
    t30_set_rx_file(t30, m_file.constData(), -1);
    // spandsp keeps the plain `this` for both handlers, so the object must stay at its address.
    t30_set_phase_b_handler(t30, phaseBHandler, this);
    t30_set_phase_e_handler(t30, phaseEHandler, this);
}

FaxReceiver::~FaxReceiver() { fax_free(m_fax); }

int FaxReceiver::phaseBHandler(t30_state_t *, void *userData, int)
{
    static_cast<FaxReceiver *>(userData)->m_phaseBSeen = true;
    return T30_ERR_OK;
}

void FaxReceiver::phaseEHandler(t30_state_t *, void *userData, int code)
{
    auto *receiver = static_cast<FaxReceiver *>(userData);
    receiver->m_finished = true;
    receiver->m_completionCode = code;
}

void FaxReceiver::receive(const uint8_t *bytes, int count)
{
    std::vector<int16_t> samples(static_cast<size_t>(count));
    // The bit order is turned round before decoding, and after encoding in the other direction:
    // 0x01 on the line is the A-law byte 0x80.
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = alaw_to_linear(bit_reverse8(bytes[i]));
    fax_rx(m_fax, samples.data(), count);
}

void FaxReceiver::transmit(uint8_t *bytes, int count)
{
    // Zeroed, so samples that fax_tx() does not fill go out as silence.
    std::vector<int16_t> samples(static_cast<size_t>(count), 0);
    fax_tx(m_fax, samples.data(), count);
    for (int i = 0; i < count; ++i)
        bytes[i] = bit_reverse8(linear_to_alaw(samples[size_t(i)]));
}

int FaxReceiver::pagesReceived() const
{
    t30_stats_t statistics {};
    t30_get_transfer_statistics(fax_get_t30_state(m_fax), &statistics);
    return statistics.pages_rx;
}

int FaxReceiver::bitRate() const
{
    t30_stats_t statistics {};
    t30_get_transfer_statistics(fax_get_t30_state(m_fax), &statistics);
    return statistics.bit_rate;
}

QByteArray FaxReceiver::remoteIdent() const
{
    const char *ident = t30_get_rx_ident(fax_get_t30_state(m_fax));
    return ident ? QByteArray(ident) : QByteArray();
}

// Both ends transmit before either receives, so the two directions cover the same stretch of time.
// The limit is checked before each block, so the result may exceed it: a limit of 1,000 with
// blocks of 160 runs seven blocks and returns 1,120. blockSamples must be positive for the count
// to advance.
qint64 FaxReceiver::exchangeWith(const Sender &sender, qint64 limitSamples, int blockSamples)
{
    std::vector<uint8_t> toReceiver(static_cast<size_t>(blockSamples));
    std::vector<uint8_t> toSender(static_cast<size_t>(blockSamples));
    qint64 samples = 0;
    while (samples < limitSamples && !(finished() && sender.finished())) {
        sender.transmit(toReceiver.data(), blockSamples);
        transmit(toSender.data(), blockSamples);
        receive(toReceiver.data(), blockSamples);
        sender.receive(toSender.data(), blockSamples);
        samples += blockSamples;
    }
    return samples;
}
