#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The suite's one-line log records, to the system log (and to standard error
// when PARLOVO_LOG_STDERR is set):
//   error:    "ERROR <Tag> text"
//   info:     "<Tag Info> text"
//   notice:   "INFO <Tag> text"
//   tagged:   "<Tag> text"
//   prefixed: "Prefix: text", for the small programs that name themselves so (at error level)
// Never pass request bodies, passwords, session ids or whole pages.
namespace Log {

enum class Level { Error, Info, Debug };

void error(const QString &tag, const QString &text);
void info(const QString &tag, const QString &text);
void notice(const QString &tag, const QString &text);
void tagged(const QString &tag, const QString &text);
void prefixed(const QString &prefix, const QString &text);
// Details only wanted while hunting a fault; dropped unless PARLOVO_LOG_DEBUG is set.
void debug(const QString &tag, const QString &text);

// The formatted line, without writing it.
QString formatError(const QString &tag, const QString &text);
QString formatInfo(const QString &tag, const QString &text);
QString formatNotice(const QString &tag, const QString &text);
QString formatTagged(const QString &tag, const QString &text);
QString formatPrefixed(const QString &prefix, const QString &text);

// Text from outside (a page, an answer) shortened for a log line.
QString excerpt(const QString &text, int maxCharacters = 200);
// Text from outside kept as it is but on one line: control characters are written as
// escapes ("\n" as the two characters \ and n, others as \xHH or \u{HHHH}), a backslash
// as "\\", so no text can forge a line; cut after `maxCharacters` with "…".
QString escaped(const QString &text, int maxCharacters = 1000);

// Receives every line written while it lives; for tests.
class Capture
{
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();

    // Hands a written line to every live capture.
    static void deliver(const QString &line);

private:
    struct Private;
    Private *d;
};

} // namespace Log
