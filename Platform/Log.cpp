/*
 * Formats log records, writes them to syslog and hands them to the live captures. The level
 * functions format their text and go through write(), which also echoes to standard error on
 * request before delivering the line. Captures register in a shared list with its own mutex, and
 * each has another mutex for its lines; delivery takes the list's first, then the capture's. The
 * environment switches are read anew on each use.
 */
#include "Platform/Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <syslog.h>

namespace Log {

struct Capture::Private
{
    // Mutable so that the const readers can lock it.
    mutable QMutex mutex;
    QStringList lines;
};

namespace {

QMutex capturesMutex;
QList<Capture *> captures;

bool envSet(const char *name)
{
    const char *value = std::getenv(name);
    // Unset, empty and exactly "0" mean off; other values, even "no", mean on.
    return value && *value && std::string_view(value) != "0";
}

void write(int priority, const QString &line)
{
    static std::once_flag once;
    std::call_once(once, [] { openlog(nullptr, LOG_PID, LOG_USER); });

    const QByteArray utf8 = line.toUtf8();
    // The line is passed as an argument, never as the format, because a percent sign in it would
    // otherwise be read as a conversion.
    syslog(priority, "%s", utf8.constData());
    if (envSet("PARLOVO_LOG_STDERR")) {
        std::fprintf(stderr, "%s\n", utf8.constData());
        std::fflush(stderr);
    }
    Capture::deliver(line);
}

} // namespace

QString formatError(const QString &tag, const QString &text) { return QStringLiteral("ERROR <%1> %2").arg(tag, text); }
QString formatInfo(const QString &tag, const QString &text) { return QStringLiteral("<%1 Info> %2").arg(tag, text); }
QString formatNotice(const QString &tag, const QString &text) { return QStringLiteral("INFO <%1> %2").arg(tag, text); }
QString formatTagged(const QString &tag, const QString &text) { return QStringLiteral("<%1> %2").arg(tag, text); }
QString formatPrefixed(const QString &prefix, const QString &text) { return QStringLiteral("%1: %2").arg(prefix, text); }

void error(const QString &tag, const QString &text) { write(LOG_ERR, formatError(tag, text)); }
void info(const QString &tag, const QString &text) { write(LOG_INFO, formatInfo(tag, text)); }
void notice(const QString &tag, const QString &text) { write(LOG_NOTICE, formatNotice(tag, text)); }
void tagged(const QString &tag, const QString &text) { write(LOG_INFO, formatTagged(tag, text)); }
void prefixed(const QString &prefix, const QString &text) { write(LOG_ERR, formatPrefixed(prefix, text)); }

void debug(const QString &tag, const QString &text)
{
    // Tested before formatting, so a dropped line costs little; captures do not see it either.
    if (envSet("PARLOVO_LOG_DEBUG"))
        write(LOG_DEBUG, formatTagged(tag, text));
}

QString excerpt(const QString &text, int maxCharacters)
{
    const QString flat = text.simplified();
    if (flat.size() <= maxCharacters)
        return flat;
    // The count is that of the original text, before whitespace was collapsed: "a  bcd" with a
    // limit of 3 gives "a b… (6 characters)".
    return flat.left(maxCharacters) + QStringLiteral("… (%1 characters)").arg(text.size());
}

QString escaped(const QString &text, int maxCharacters)
{
    // The limit applies before escaping, so the result can be longer: 1000 newlines become 2000
    // characters.
    QString kept = text.size() > maxCharacters ? text.left(maxCharacters) : text;
    // Only a cut can split a surrogate pair here; text that fits is not shortened.
    if (kept.size() < text.size() && !kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1); // never half a character
    QString line;
    line.reserve(kept.size());
    for (const QChar c : kept) {
        switch (c.unicode()) {
        case '\\': line += QLatin1String("\\\\"); break;
        case '\n': line += QLatin1String("\\n"); break;
        case '\r': line += QLatin1String("\\r"); break;
        case '\t': line += QLatin1String("\\t"); break;
        default:
            // The other C0 controls, DEL, C1, and the Unicode line and paragraph separators.
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
                line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else if (c.unicode() == 0x2028 || c.unicode() == 0x2029)
                line += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                line += c;
        }
    }
    if (kept.size() < text.size())
        line += QStringLiteral("…");
    return line;
}

Capture::Capture() : d(new Private)
{
    QMutexLocker lock(&capturesMutex);
    captures.append(this);
}

Capture::~Capture()
{
    {
        // Delivery holds this same mutex throughout, so once the capture is off the list no thread
        // is still writing to it and its data can be deleted.
        QMutexLocker lock(&capturesMutex);
        captures.removeAll(this);
    }
    delete d;
}

void Capture::deliver(const QString &line)
{
    QMutexLocker lock(&capturesMutex);
    // Iterating as const keeps the shared list from being copied.
    for (Capture *capture : std::as_const(captures)) {
        QMutexLocker captureLock(&capture->d->mutex);
        capture->d->lines.append(line);
    }
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&d->mutex);
    // Returns a copy, so the caller can go through it while new lines arrive.
    return d->lines;
}

bool Capture::contains(const QString &fragment) const
{
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &line) { return line.contains(fragment); });
}

void Capture::clear()
{
    QMutexLocker lock(&d->mutex);
    d->lines.clear();
}

} // namespace Log
