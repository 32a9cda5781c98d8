/*
 * Cuts a byte stream into lines, carrying an unfinished tail in m_pending from one append() to the
 * next, so a chunk may end anywhere, even between CR and LF.
 */
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorLineBuffer.h"

FritzMonitorLineBuffer::Lines FritzMonitorLineBuffer::append(const QByteArray &bytes)
{
    Lines lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!m_discarding) {
            m_pending.append(bytes.constData() + start, stop - start);
            // The limit is on the text; a CR waiting for its LF does not count.
            if (m_pending.size() - (m_pending.endsWith('\r') ? 1 : 0) > m_limit) {
                // At a limit of 4096, a 4097th text byte drops the line; m_discarding then skips
                // its remainder through the LF, so it is counted once.
                m_pending.clear();
                m_discarding = true;
                ++lines.dropped;
            }
        }
        if (end < 0)
            break;
        if (!m_discarding) {
            if (m_pending.endsWith('\r'))
                m_pending.chop(1);
            lines.complete.append(m_pending);
        }
        m_pending.clear();
        m_discarding = false;
        start = end + 1;
    }
    return lines;
}

void FritzMonitorLineBuffer::clear()
{
    m_pending.clear();
    m_discarding = false;
}
