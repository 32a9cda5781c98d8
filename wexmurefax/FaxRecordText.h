#pragma once

#include <QByteArray>
#include <QString>

// Shaping the job's texts (user, title, number: from whoever printed) for the
// fax log and the archived copies' names, whose readers split at tabs, blanks,
// line ends and "_".
namespace FaxRecordText {

// Without characters below 0x20 and 0x7F, so a text cannot end a log line or a field.
QString withoutControlCharacters(const QString &text);

// As above, with every blank turned into "-": a field the readers take as one word.
QString asOneWord(const QString &text);

// At most `maxBytes` of UTF-8, cut before a character rather than inside one.
QByteArray truncatedUtf8(const QByteArray &utf8, qsizetype maxBytes);

} // namespace FaxRecordText
