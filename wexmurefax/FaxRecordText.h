#pragma once

#include <QByteArray>
#include <QString>

// Shaping the job's texts (user, title, number: from whoever printed) for the
// fax log, status lines and file names, whose readers split at tabs, blanks,
// line ends and "_". The backend and the sent-fax copy filter share it.
namespace FaxRecordText {

// C0 and C1 controls (with DEL), and the Unicode line and paragraph
// separators: characters that end a line or a field for some reader.
bool isControlCharacter(QChar c);

// Without control characters, so a text cannot end a log line or a field.
QString withoutControlCharacters(const QString &text);

// With each control character turned into a blank.
QString controlCharactersAsBlanks(const QString &text);

// Without control characters, with every blank turned into "-": a field the readers take as one word.
QString asOneWord(const QString &text);

// Without control characters, with "/" and "_" turned into "-": a field of an
// archived copy's name, which readers split at "_" and which must stay one file.
QString asNameField(const QString &text);

// At most `maxBytes` of UTF-8, cut before a character rather than inside one.
QByteArray truncatedUtf8(const QByteArray &utf8, qsizetype maxBytes);

} // namespace FaxRecordText
