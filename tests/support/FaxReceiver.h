#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct fax_state_s;
struct t30_state_s;

// A plain spandsp fax receiver on the line bytes of an ISDN B channel (A-law
// with the bit order reversed), for tests and the simulated box. It converts
// with spandsp's own G.711 code, apart from the backend's tables, and writes
// the pages it receives into a TIFF file.
class FaxReceiver
{
public:
    explicit FaxReceiver(const QString &receivedFile, const QByteArray &localIdent = QByteArrayLiteral("+49 30 7654321"));
    ~FaxReceiver();
    FaxReceiver(const FaxReceiver &) = delete;
    FaxReceiver &operator=(const FaxReceiver &) = delete;

    // Audio from the sender.
    void receive(const uint8_t *bytes, int count);
    // Audio for the sender.
    void transmit(uint8_t *bytes, int count);

    // T.30 phase B has begun: the sender's DCS arrived.
    bool phaseBSeen() const { return m_phaseBSeen; }
    bool finished() const { return m_finished; }
    int completionCode() const { return m_completionCode; }
    int pagesReceived() const;
    int bitRate() const;
    // The sender's station identifier (TSI) as received.
    QByteArray remoteIdent() const;

    // The sender's side of a call, as line bytes.
    struct Sender
    {
        std::function<void(uint8_t *, int)> transmit;
        std::function<void(const uint8_t *, int)> receive;
        std::function<bool()> finished;
    };

    // Wires the sender to this receiver back to back, `blockSamples` at a time,
    // until both ends have finished or `limitSamples` have passed; returns the
    // samples run (8,000 a second of call time).
    qint64 exchangeWith(const Sender &sender, qint64 limitSamples, int blockSamples = 160);

private:
    static int phaseBHandler(t30_state_s *t30, void *userData, int code);
    static void phaseEHandler(t30_state_s *t30, void *userData, int code);

    fax_state_s *m_fax = nullptr;
    QByteArray m_file;
    bool m_phaseBSeen = false;
    bool m_finished = false;
    int m_completionCode = -1;
};
