/*
 * Plays the answering side of a fax call by feeding the client's audio to a FaxReceiver and
 * handing that receiver's own audio back. Each incoming block goes to the receiver first, then its
 * progress becomes notes on the call, and only then is it decided whether to end the call early,
 * because that decision reads the counters the notes advance.
 */
#include "tests/fakebox/capi/FaxAnsweringStation.h"

#include "tests/support/FaxReceiver.h"

#include <QDir>

FaxAnsweringStation::FaxAnsweringStation(FaxStationSettings settings, const QString &receivedFile)
    : m_settings(std::move(settings)), m_receiver(std::make_unique<FaxReceiver>(receivedFile, m_settings.localIdent))
{
}

FaxAnsweringStation::~FaxAnsweringStation() = default;

QString FaxAnsweringStation::receivedFileFor(const QString &folder, int callId)
{
    return QDir(folder).filePath(QStringLiteral("fax-%1.tiff").arg(callId));
}

void FaxAnsweringStation::audioFromClient(CapiCall &call, QByteArrayView samples)
{
    m_receiver->receive(reinterpret_cast<const uint8_t *>(samples.data()), static_cast<int>(samples.size()));
    noteProgress(call);
    // Cutting short happens once; later audio still reaches the receiver and its notes, but causes
    // no second hang-up.
    if (m_ended)
        return;
    // Samples count only once enough pages are noted, and DropDelaySamples is 24000, three seconds
    // at 8000 samples a second.
    if (m_settings.ending == FaxStationSettings::DropAfterPages) {
        // Some seconds into the next page, so the sender has the confirmation of the last one.
        if (m_pagesNoted >= m_settings.dropAfterPages && (m_samplesAfterPages += samples.size()) >= DropDelaySamples)
            cutShort(call);
    } else if (m_phaseBNoted && m_settings.ending != FaxStationSettings::Complete) {
        cutShort(call);
    }
}

QByteArray FaxAnsweringStation::audioToClient(CapiCall &, int count)
{
    QByteArray samples(count, '\0');
    m_receiver->transmit(reinterpret_cast<uint8_t *>(samples.data()), count);
    return samples;
}

void FaxAnsweringStation::noteProgress(CapiCall &call)
{
    if (!m_phaseBNoted && m_receiver->phaseBSeen()) {
        m_phaseBNoted = true;
        call.note(QStringLiteral("fax phase B"));
    }
    // Catches up page by page: a rise from 1 to 3 gives "fax page 2" and "fax page 3".
    for (const int pages = m_receiver->pagesReceived(); m_pagesNoted < pages;)
        call.note(QStringLiteral("fax page %1").arg(++m_pagesNoted));
    if (!m_endNoted && m_receiver->finished()) {
        m_endNoted = true;
        call.note(QStringLiteral("fax from %1").arg(QString::fromLatin1(m_receiver->remoteIdent())));
        call.note(QStringLiteral("fax ended %1").arg(m_receiver->completionCode()));
    }
}

void FaxAnsweringStation::cutShort(CapiCall &call)
{
    m_ended = true;
    if (m_settings.ending != FaxStationSettings::SilentAfterPhaseB) {
        call.note(QStringLiteral("fax dropped"));
        call.hangUp(m_settings.dropReason);
    } else {
        call.note(QStringLiteral("fax silent"));
        call.goSilent();
    }
}
