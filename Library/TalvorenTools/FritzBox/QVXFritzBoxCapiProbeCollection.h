#pragma once

#include "Platform/Clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// The answers to one remote-CAPI probe, and when to stop waiting for more.
//
// A datagram is an answer when it has at least five bytes and the fifth has
// its top bit set. With accepted senders (the configured host's addresses) an
// answer from any other address is foreign and ignored. Each box is listed
// once, in the order of its first answer. The collection ends `quietTime`
// after the last valid answer (or after the start when none comes), and at
// the latest `longestCollection` after the start, however often a sender
// answers. Time is the Clock's.
class QVXFritzBoxCapiProbeCollection
{
public:
    static constexpr std::chrono::milliseconds quietTime{1500};
    static constexpr std::chrono::milliseconds longestCollection{10000};

    struct Answer
    {
        QHostAddress address;
        quint16 port = 0;
    };

    enum class Verdict {
        NewBox,         // a box not heard of before
        Repeat,         // another answer of a box already listed
        NotAnAnswer,    // too short, or no remote CAPI
        ForeignSender,  // not from the configured host
        TooLate,        // the collection has ended
    };

    // Every sender counts when `acceptedSenders` is empty. `finished` runs once,
    // on the thread whose clock fires the end (or that takes a datagram).
    QVXFritzBoxCapiProbeCollection(QList<QHostAddress> acceptedSenders, std::function<void()> finished);
    ~QVXFritzBoxCapiProbeCollection();
    QVXFritzBoxCapiProbeCollection(const QVXFritzBoxCapiProbeCollection &) = delete;
    QVXFritzBoxCapiProbeCollection &operator=(const QVXFritzBoxCapiProbeCollection &) = delete;

    // The 12 bytes every box that offers remote CAPI answers.
    static QByteArray request();
    static bool isAnswer(const QByteArray &datagram);

    // Starts the clock: call once the requests are out.
    void start();
    Verdict take(const QByteArray &datagram, const QHostAddress &sender, quint16 port);
    bool isFinished() const { return m_done; }
    QList<Answer> answers() const { return m_answers; }

private:
    void finish();

    const QList<QHostAddress> m_acceptedSenders;
    const std::function<void()> m_onFinished;
    std::unique_ptr<ClockTimer> m_quietTimer;
    std::unique_ptr<ClockTimer> m_deadline;
    std::atomic<bool> m_done{false};
    QList<Answer> m_answers;
};
