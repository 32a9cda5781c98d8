#pragma once

#include "tests/fakebox/capi/CapiCallHandler.h"
#include "tests/fakebox/capi/CapiPeerSettings.h"

#include <memory>

class FaxReceiver;

// The far end of a fax call: a spandsp receiver on the call's A-law audio that
// answers with audio of its own and writes the pages it receives into a TIFF
// file. It notes on the call "fax phase B", "fax page <n>" for every page it
// received, "fax from <the sender's station identifier>" and "fax ended
// <completion code>" once T.30 is over.
class FaxAnsweringStation final : public CapiCallHandler
{
public:
    FaxAnsweringStation(FaxStationSettings settings, const QString &receivedFile);
    ~FaxAnsweringStation() override;

    // Where the station of a call writes its pages: <folder>/fax-<call id>.tiff.
    static QString receivedFileFor(const QString &folder, int callId);

    void audioFromClient(CapiCall &call, QByteArrayView samples) override;
    QByteArray audioToClient(CapiCall &call, int count) override;

private:
    void noteProgress(CapiCall &call);
    void cutShort(CapiCall &call);

    FaxStationSettings m_settings;
    std::unique_ptr<FaxReceiver> m_receiver;
    bool m_phaseBNoted = false;
    int m_pagesNoted = 0;
    bool m_endNoted = false;
    bool m_ended = false;
    // Audio received since the pages to take were in, for the drop after pages.
    qsizetype m_samplesAfterPages = 0;
    static constexpr qsizetype DropDelaySamples = 3 * 8000;
};
