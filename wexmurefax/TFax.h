#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

class FaxLog;
class JobStore;
struct fax_state_s;
struct t30_state_s;

// One T.30 fax exchange (spandsp's combined fax context, sending) on the
// A-law audio of an ISDN B channel. The phase handlers report the exchange:
// status lines for CUPS, connection and page lines in the fax log, and the
// count of confirmed pages in the resume store.
class TFax
{
public:
    // The result before phase B, and from phase B until phase E gives its completion code.
    static constexpr int ResultCreated = -4;
    static constexpr int ResultInPhaseB = -1;
    // What T.30 carries of the station identifier and the page header.
    static constexpr int MaxStationIdentifierBytes = 20;
    static constexpr int MaxHeaderInfoBytes = 50;
    // Idle samples are run in steps of this many at most.
    static constexpr int IdleChunkSamples = 100;

    // `stationIdentifier` keeps only what T.30 allows (digits, "+", blank), at
    // most 20 of them; `headerInfo` (the page header's text, in code page 850)
    // at most 50 bytes. `modemSelection` 0 keeps the engine's modems, else it is
    // a mask of spandsp's T30_SUPPORT_* modem bits. Null when the engine cannot be made.
    static std::unique_ptr<TFax> Fax_init(FaxLog &log, JobStore &store, bool outgoing, const QByteArray &fileName,
                                          const QByteArray &stationIdentifier, const QByteArray &headerInfo,
                                          int modemSelection);
    ~TFax();
    TFax(const TFax &) = delete;
    TFax &operator=(const TFax &) = delete;

    // Feeds a received block of line bytes; 0 normally, `count` once the exchange
    // has passed phase E (the engine then disconnects).
    int Fax_rx(const uint8_t *bytes, int count);
    // Fills `buffer` with `count` line bytes to send; returns the samples the engine produced.
    int Fax_tx(uint8_t *buffer, int count);
    // Runs the exchange for `count` samples of a silent line without keeping the
    // audio, so the engine's timers can reach phase E after the line dropped;
    // stops once it has.
    int Fax_tx(int count);
    // Ends the exchange and releases the engine; returns the result.
    static int Fax_fini(std::unique_ptr<TFax> fax);

    // The fax engine's text for a completion code of phase E.
    static QByteArray completionText(int code);

    int result() const { return m_result; }
    bool phaseEDone() const { return m_phaseEDone; }
    t30_state_s *t30State() const;

    static int phase_b_handler(t30_state_s *t30, void *userData, int code);
    static int phase_d_handler(t30_state_s *t30, void *userData, int code);
    static void phase_e_handler(t30_state_s *t30, void *userData, int code);

private:
    TFax(FaxLog &log, JobStore &store);

    fax_state_s *m_fax = nullptr;
    int m_result = ResultCreated;
    bool m_phaseEDone = false;
    FaxLog &m_log;
    JobStore &m_store;
};
