#pragma once

#include "Platform/Clock.h"

#include <QList>
#include <QMutex>

// A clock that moves only when told to; timers fire in due order on the thread
// that calls advance(). Records every sleep and timer start for assertions.
class ManualClock final : public Clock, public std::enable_shared_from_this<ManualClock>
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> callback) override;
    void sleepFor(std::chrono::milliseconds duration) override;

    // Moves time forward, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds duration);
    // Time left until the earliest active timer fires, if any.
    std::optional<std::chrono::milliseconds> nextFireIn() const;
    // The durations passed to sleepFor, in order.
    QList<std::chrono::milliseconds> sleeps() const;
    void clearSleeps();

    struct Entry;

private:
    friend class ManualTimer;
    void remove(Entry *entry);

    mutable QMutex m_mutex;
    QDateTime m_now;
    QList<Entry *> m_entries;
    QList<std::chrono::milliseconds> m_sleeps;
};
