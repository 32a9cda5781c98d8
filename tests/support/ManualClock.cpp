/*
 * Simulates time for code that takes a Clock. The clock owns one entry per timer, and each timer
 * handle edits its entry under the clock's mutex. advance() walks through the due entries and runs
 * their callbacks, while sleepFor() only moves the time and fires nothing. Handles share ownership
 * of the clock, so it outlives them.
 */
#include "tests/support/ManualClock.h"

#include <algorithm>

struct ManualClock::Entry
{
    std::function<void()> callback;
    QDateTime due;
    std::chrono::milliseconds interval{0};
    bool repeating = false;
    bool active = false;
};

class ManualTimer final : public ClockTimer
{
public:
    ManualTimer(std::shared_ptr<ManualClock> clock, ManualClock::Entry *entry)
        : m_clock(std::move(clock)), m_entry(entry)
    {
    }
    ~ManualTimer() override { m_clock->remove(m_entry); }

    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        QMutexLocker lock(&m_clock->m_mutex);
        m_entry->interval = interval;
        m_entry->repeating = repeating;
        m_entry->due = m_clock->m_now.addMSecs(interval.count());
        m_entry->active = true;
    }

    // Changes only the next due time; interval and repetition stay. After start(1000 ms, true),
    // fireIn(50 ms) fires at 50 and then at 1050.
    void fireIn(std::chrono::milliseconds delay) override
    {
        QMutexLocker lock(&m_clock->m_mutex);
        m_entry->due = m_clock->m_now.addMSecs(delay.count());
        m_entry->active = true;
    }

    void stop() override
    {
        QMutexLocker lock(&m_clock->m_mutex);
        m_entry->active = false;
    }

    bool isActive() const override
    {
        QMutexLocker lock(&m_clock->m_mutex);
        return m_entry->active;
    }

    std::chrono::milliseconds interval() const override
    {
        QMutexLocker lock(&m_clock->m_mutex);
        return m_entry->interval;
    }

private:
    std::shared_ptr<ManualClock> m_clock;
    ManualClock::Entry *m_entry;
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

ManualClock::~ManualClock() { qDeleteAll(m_entries); }

QDateTime ManualClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}

// The clock must already be owned by a shared_ptr, or shared_from_this() throws.
std::unique_ptr<ClockTimer> ManualClock::createTimer(std::function<void()> callback)
{
    auto *entry = new Entry;
    entry->callback = std::move(callback);
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
    }
    return std::make_unique<ManualTimer>(shared_from_this(), entry);
}

void ManualClock::sleepFor(std::chrono::milliseconds duration)
{
    QMutexLocker lock(&m_mutex);
    m_sleeps.append(duration);
    m_now = m_now.addMSecs(duration.count());
}

void ManualClock::advance(std::chrono::milliseconds duration)
{
    QDateTime target;
    {
        QMutexLocker lock(&m_mutex);
        target = m_now.addMSecs(duration.count());
    }
    for (;;) {
        std::function<void()> callback;
        {
            QMutexLocker lock(&m_mutex);
            Entry *next = nullptr;
            for (Entry *entry : std::as_const(m_entries)) {
                // The strict comparison lets the entry created first win when two are due at the
                // same time.
                if (entry->active && entry->due <= target && (!next || entry->due < next->due))
                    next = entry;
            }
            if (!next) {
                m_now = target;
                return;
            }
            // An entry can be overdue after sleepFor(): due at 100 ms with the clock at 500, it
            // fires at 500 and the time does not step back to 100.
            m_now = std::max(m_now, next->due);
            // A repeating 100 ms timer under advance(250 ms) fires at 100 and 200 and stays due at
            // 300. With a zero interval it would stay due forever and the loop would not end, so
            // it fires once.
            if (next->repeating && next->interval.count() > 0)
                next->due = m_now.addMSecs(next->interval.count());
            else
                next->active = false;
            callback = next->callback;
        }
        // Runs a copy and without the lock: the callback may call the clock, restart its timer or
        // destroy it, which deletes the entry.
        callback();
    }
}

std::optional<std::chrono::milliseconds> ManualClock::nextFireIn() const
{
    QMutexLocker lock(&m_mutex);
    std::optional<std::chrono::milliseconds> best;
    for (const Entry *entry : m_entries) {
        if (!entry->active)
            continue;
        // Negative for an overdue timer: due at 100 ms with the clock at 500 gives -400 ms.
        const auto left = std::chrono::milliseconds(m_now.msecsTo(entry->due));
        if (!best || left < *best)
            best = left;
    }
    return best;
}

QList<std::chrono::milliseconds> ManualClock::sleeps() const
{
    QMutexLocker lock(&m_mutex);
    return m_sleeps;
}

void ManualClock::clearSleeps()
{
    QMutexLocker lock(&m_mutex);
    m_sleeps.clear();
}

void ManualClock::remove(Entry *entry)
{
    QMutexLocker lock(&m_mutex);
    m_entries.removeAll(entry);
    delete entry;
}
