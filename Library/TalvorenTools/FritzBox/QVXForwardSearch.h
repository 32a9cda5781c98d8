#pragma once

#include <QStringView>

// The next position of a kind of character in a text, for scans that ask with
// positions that only grow: the answer is kept and a search starts only when
// the asked position has passed it, so a whole scan reads the text once. The
// box's pages are read this way, never by patterns that read the rest of the
// page again from every place where a match could start.
template <typename Matches>
class QVXForwardSearch
{
public:
    QVXForwardSearch(QStringView text, Matches matches) : m_text(text), m_matches(matches) {}

    // The first position at or after `from` whose character matches; -1 for none.
    qsizetype from(qsizetype from)
    {
        if (m_searchedFrom >= 0 && from >= m_searchedFrom && (m_found < 0 || m_found >= from))
            return m_found;
        m_searchedFrom = from;
        m_found = -1;
        for (qsizetype i = from; i < m_text.size(); ++i) {
            if (m_matches(m_text[i])) {
                m_found = i;
                break;
            }
        }
        return m_found;
    }

private:
    QStringView m_text;
    Matches m_matches;
    qsizetype m_searchedFrom = -1;  // where the kept answer was searched from
    qsizetype m_found = -1;
};

// The next place of one character.
inline auto qvxSearchFor(QStringView text, QChar wanted)
{
    return QVXForwardSearch(text, [wanted](QChar c) { return c == wanted; });
}

// Each place of `head` in `page`, in order, with the first ">" at or behind its
// end: `tag(start, end)` returns true to stop. Ends, too, when no ">" is left,
// since no later tag can end either.
template <typename Tag>
void qvxForEachTag(QStringView page, QStringView head, Tag tag)
{
    auto tagEnd = qvxSearchFor(page, u'>');
    for (qsizetype start = page.indexOf(head); start >= 0; start = page.indexOf(head, start + 1)) {
        const qsizetype end = tagEnd.from(start + head.size());
        if (end < 0 || tag(start, end))
            return;
    }
}
