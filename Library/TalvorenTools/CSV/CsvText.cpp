/*
 * Writes and reads separated text and splits text into lines. record builds on field, which quotes
 * only where needed; readRecords undoes this in one pass, gathering characters in a field, fields
 * in a record and records in the result. Line splitting and record reading share lineEndLength, so
 * they agree on what ends a line.
 */
#include "Library/TalvorenTools/CSV/CsvText.h"

namespace {

constexpr QChar quote = u'"';

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The length of the line end at `at` (CR LF counts as one), or 0.
qsizetype lineEndLength(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    // The bound is tested before the next character is read, so a CR at the very end of the text
    // counts as one.
    if (text.at(at) == u'\r')
        return at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    return text.at(at) == u'\n' ? 1 : 0;
}

QVXError malformed(CsvTextErrorCode code, qsizetype record)
{
    const QString why = code == CsvTextErrorUnclosedQuote ? QStringLiteral("a quoted field is not closed")
                                                          : QStringLiteral("a quote stands inside a field");
    // Callers pass the number of finished records, which is the zero-based index of the bad one:
    // after two good records the message says "Record 3".
    return QVXError(CsvTextErrorDomain, code, QStringLiteral("Record %1 is malformed: %2.").arg(record + 1).arg(why));
}

} // namespace

namespace CsvText {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype end = lineEndLength(text, at);
        if (end == 0) {
            ++at;
            continue;
        }
        // Two line ends in a row give an empty line: "a\r\n\nb" becomes "a", "" and "b".
        lines.append(text.mid(start, at - start));
        at += end;
        start = at;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString field(const QString &text, QChar separator)
{
    bool needsQuotes = false;
    for (const QChar c : text) {
        if (c == separator || c == quote || isLineEnd(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, so that pair stays single: a"b is
    // written as "a""b".
    quoted.replace(quote, QStringLiteral("\"\""));
    return quote + quoted + quote;
}

QString record(const QStringList &fields, QChar separator)
{
    QStringList written;
    written.reserve(fields.size());
    for (const QString &each : fields)
        written.append(field(each, separator));
    return written.join(separator);
}

// An empty text gives no records, while "a," gives one record of "a" and an empty field, because
// the separator has already put "a" into the current record.
Result<QList<QStringList>> readRecords(const QString &text, QChar separator)
{
    QList<QStringList> records;
    QStringList current;
    QString value;
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size) {
        // A quote opens a field only while nothing has been collected for it; later ones are
        // caught as stray below.
        if (text.at(at) == quote && value.isEmpty()) {
            // A quoted field: up to the quote that is not doubled.
            ++at;
            for (;;) {
                if (at >= size)
                    return malformed(CsvTextErrorUnclosedQuote, records.size());
                if (text.at(at) == quote) {
                    // The first quote of a pair stands for one quote in the value and does not
                    // close the field, so "a""b" reads as a"b.
                    if (at + 1 < size && text.at(at + 1) == quote) {
                        value += quote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text.at(at++);
            }
            // Only a separator, a line end or the end of the text may follow the closing quote. It
            // is not consumed here: the next turn of the loop ends the field.
            if (at < size && text.at(at) != separator && lineEndLength(text, at) == 0)
                return malformed(CsvTextErrorStrayQuote, records.size());
            continue;
        }
        const QChar c = text.at(at);
        if (c == separator) {
            current.append(value);
            value.clear();
            ++at;
        } else if (const qsizetype end = lineEndLength(text, at); end > 0) {
            // The line end closes the field and then the record, so an empty line gives a record
            // with one empty field.
            current.append(value);
            value.clear();
            records.append(current);
            current.clear();
            at += end;
        } else if (c == quote) {
            return malformed(CsvTextErrorStrayQuote, records.size());
        } else {
            value += c;
            ++at;
        }
    }
    // The last record, unless the text ended with its line end.
    if (!value.isEmpty() || !current.isEmpty() || (size > 0 && lineEndLength(text, size - 1) == 0))
        records.append(current << value);
    return records;
}

} // namespace CsvText
