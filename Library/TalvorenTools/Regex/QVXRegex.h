#pragma once

#include <QString>
#include <QStringList>

#include <regex.h>

#include <memory>
#include <optional>
#include <stdexcept>

// Raised for a pattern that does not compile; callers that build patterns from
// outside data catch it.
class QVXRegexException : public std::runtime_error
{
public:
    explicit QVXRegexException(const QString &reason);

    static QString name() { return QStringLiteral("QVXRegexException"); }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A POSIX extended regular expression (glibc regcomp/regexec), matched on the
// UTF-8 form of the text in a UTF-8 locale whatever the process locale is, so
// "." and bracket expressions take whole characters. Read-only once compiled:
// one instance may be used from several threads.
class QVXRegex
{
public:
    // Compiles `pattern` with the POSIX compile flags `options` (REG_ICASE,
    // REG_NEWLINE, REG_NOSUB) plus REG_EXTENDED. Throws QVXRegexException.
    explicit QVXRegex(const QString &pattern, int options = 0);
    ~QVXRegex();
    QVXRegex(const QVXRegex &) = delete;
    QVXRegex &operator=(const QVXRegex &) = delete;

    // Nothing for a null pattern; throws QVXRegexException for a bad one.
    static std::shared_ptr<const QVXRegex> regexWithPattern(const QString &pattern, int options = 0);

    // Whether the pattern matches anywhere in the text.
    bool matchesString(const QString &text) const;
    // The text of the first match. Nothing when there is none, or when the
    // pattern was compiled with REG_NOSUB.
    std::optional<QString> matchedSubstringOfString(const QString &text) const;
    // The whole match, then each group in the order of its opening parenthesis,
    // "" for a group that took no part. Nothing when there is no match.
    std::optional<QStringList> capturedSubstringsOfString(const QString &text) const;

    // The number of parenthesised groups.
    int groupCount() const;
    const QString &pattern() const { return m_pattern; }

    // The shared empty string that stands for "no text".
    static const QString &null();

private:
    QString m_pattern;
    int m_options = 0;
    regex_t m_compiled {};
};
