#pragma once

#include "Platform/Result.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

inline const QString CsvTextErrorDomain = QStringLiteral("CsvTextErrorDomain");

enum CsvTextErrorCode {
    CsvTextErrorUnclosedQuote = 1,  // a quoted field runs to the end of the text
    CsvTextErrorStrayQuote = 2,     // a quote inside an unquoted field, or text after a closing quote
};

// Separated text as RFC 4180 writes it, and the lines of text from elsewhere.
namespace CsvText {

// The lines of `text` without their ends: CR LF, LF and a lone CR each end a
// line (nothing else does); a final line end gives no empty last line.
QStringList splitLines(const QString &text);

// One field: enclosed in double quotes, with its quotes doubled, when it holds
// the separator, a double quote, CR or LF; otherwise as it stands. The text
// itself is never changed.
QString field(const QString &text, QChar separator);
// The fields of one record, each as field() writes it, joined by the separator.
QString record(const QStringList &fields, QChar separator);

// The records of RFC 4180 text: quoted fields may hold separators, doubled
// quotes and line breaks; records end at CR LF, LF or CR outside quotes. A
// final line end gives no empty last record. Malformed quoting is an error
// naming the record.
Result<QList<QStringList>> readRecords(const QString &text, QChar separator);

} // namespace CsvText
