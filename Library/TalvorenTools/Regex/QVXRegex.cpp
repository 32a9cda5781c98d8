/*
 * Wraps the C library's POSIX regex functions for QString. The constructor compiles the pattern
 * once, and the matching methods convert their text to UTF-8, run it through execute and cut
 * results out of those same bytes. Compiling and matching both switch the calling thread to a
 * UTF-8 locale for their duration and then restore the previous one.
 */
#include "Library/TalvorenTools/Regex/QVXRegex.h"

#include <locale.h>

#include <vector>

namespace {

// glibc's regex engine reads the thread's locale: compile and match in UTF-8,
// since the text is handed over as UTF-8 and offsets must fall on characters.
locale_t utf8Locale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        if (!made)
            made = newlocale(LC_ALL_MASK, "C.utf8", locale_t(nullptr));
        return made;
    }();
    return locale;
}

// Switches this thread's locale for the lifetime of the object; other threads are unaffected. If
// no UTF-8 locale could be made, m_previous stays null and neither constructor nor destructor
// changes anything.
class Utf8LocaleScope
{
public:
    Utf8LocaleScope() : m_previous(utf8Locale() ? uselocale(utf8Locale()) : locale_t(nullptr)) {}
    ~Utf8LocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    Utf8LocaleScope(const Utf8LocaleScope &) = delete;
    Utf8LocaleScope &operator=(const Utf8LocaleScope &) = delete;

private:
    locale_t m_previous;
};

} // namespace

QVXRegexException::QVXRegexException(const QString &reason)
    : std::runtime_error(reason.toStdString())
    , m_reason(reason)
{
}

QVXRegex::QVXRegex(const QString &pattern, int options)
    : m_pattern(pattern)
    , m_options(options | REG_EXTENDED)
{
    const QByteArray utf8 = pattern.toUtf8();
    const Utf8LocaleScope scope;
    const int status = regcomp(&m_compiled, utf8.constData(), m_options);
    if (status != 0) {
        char reason[256] = {};
        regerror(status, &m_compiled, reason, sizeof reason);
        // Freed here because the destructor does not run when the constructor throws; the message
        // has to be fetched before that.
        regfree(&m_compiled);
        throw QVXRegexException(QStringLiteral("Could not compile regex \"%1\": %2").arg(pattern, QString::fromUtf8(reason)));
    }
}

QVXRegex::~QVXRegex()
{
    regfree(&m_compiled);
}

std::shared_ptr<const QVXRegex> QVXRegex::regexWithPattern(const QString &pattern, int options)
{
    // A null pattern gives no object, while a pattern that does not compile throws from the
    // constructor.
    if (pattern.isNull())
        return nullptr;
    return std::make_shared<const QVXRegex>(pattern, options);
}

int QVXRegex::groupCount() const
{
    return static_cast<int>(m_compiled.re_nsub);
}

const QString &QVXRegex::null()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

namespace {

// Runs the pattern over the whole UTF-8 text (embedded NULs included); fills
// `matches` when it has room. True on a match.
bool execute(const regex_t &compiled, const QByteArray &utf8, std::vector<regmatch_t> &matches)
{
    regmatch_t whole {};
    if (matches.empty())
        matches.push_back(whole);
    // With REG_STARTEND the first element is also input: it gives the byte range to search, so the
    // text's length does not depend on a terminating NUL.
    matches[0].rm_so = 0;
    matches[0].rm_eo = static_cast<regoff_t>(utf8.size());
    const Utf8LocaleScope scope;
    return regexec(&compiled, utf8.constData(), matches.size(), matches.data(), REG_STARTEND) == 0;
}

} // namespace

bool QVXRegex::matchesString(const QString &text) const
{
    std::vector<regmatch_t> matches(1);
    return execute(m_compiled, text.toUtf8(), matches);
}

std::optional<QString> QVXRegex::matchedSubstringOfString(const QString &text) const
{
    // A pattern compiled with REG_NOSUB reports no offsets, so there is nothing to cut out even
    // when the text matches.
    if (m_options & REG_NOSUB)
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    std::vector<regmatch_t> matches(1);
    if (!execute(m_compiled, utf8, matches))
        return std::nullopt;
    // Offsets count UTF-8 bytes, not QString characters: in "é1" the digit is at bytes 2 to 3 but
    // at index 1 of the string. The cut is therefore made before converting back.
    return QString::fromUtf8(utf8.mid(matches[0].rm_so, matches[0].rm_eo - matches[0].rm_so));
}

std::optional<QStringList> QVXRegex::capturedSubstringsOfString(const QString &text) const
{
    if (m_options & REG_NOSUB)
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // One slot more than there are groups, since slot 0 holds the whole match.
    std::vector<regmatch_t> matches(m_compiled.re_nsub + 1);
    if (!execute(m_compiled, utf8, matches))
        return std::nullopt;
    QStringList captured;
    captured.reserve(static_cast<qsizetype>(matches.size()));
    for (const regmatch_t &match : matches) {
        // A group that took no part has offset -1 and gets a placeholder, so indexes still equal
        // group numbers: "a(b)?(c)" on "ac" gives "ac", null() and "c".
        if (match.rm_so < 0)
            captured.append(null());
        else
            captured.append(QString::fromUtf8(utf8.mid(match.rm_so, match.rm_eo - match.rm_so)));
    }
    return captured;
}
