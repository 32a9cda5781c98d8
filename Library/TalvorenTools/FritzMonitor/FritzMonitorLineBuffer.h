#pragma once

#include <QByteArray>
#include <QList>

// Joins the bytes of the call-monitor stream into whole lines ending in CR LF
// (a lone LF ends a line too). A line longer than the limit is dropped whole,
// up to its end, so a peer that never sends a line end cannot fill memory.
class FritzMonitorLineBuffer
{
public:
    static constexpr qsizetype DefaultLimit = 4096;

    explicit FritzMonitorLineBuffer(qsizetype limit = DefaultLimit) : m_limit(limit) {}

    struct Lines
    {
        QList<QByteArray> complete; // without their line ends
        int dropped = 0;            // over-long lines thrown away
    };
    Lines append(const QByteArray &bytes);
    // Forgets a part line (the connection it came from is gone).
    void clear();

    qsizetype pendingSize() const { return m_pending.size(); }

private:
    qsizetype m_limit;
    QByteArray m_pending;
    bool m_discarding = false; // inside an over-long line, until its end
};
