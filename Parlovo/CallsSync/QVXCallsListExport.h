#pragma once

#include "Platform/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// Calls exported as a table for spreadsheets: UTF-8, lines joined by LF, the
// header line "Typ;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer;Dauer",
// then one line per call with its type, date, name, other party's number,
// extension, own number and duration in seconds. Fields that hold ";", a
// double quote, CR or LF are quoted as RFC 4180 says; every text is written
// as it stands. A missing value is an empty field.
namespace QVXCallsListExport {

inline const QString headerLine = QStringLiteral("Typ;Datum;Name;Rufnummer;Nebenstelle;Eigene Rufnummer;Dauer");

// "yyyy-MM-dd HH:mm:ss +hhmm" in local time with its offset from UTC.
QString dateText(const QDateTime &date);
// The calls by their store values (ListEntryKey names).
QString csvText(const QList<QVariantMap> &calls);
// Writes the text to the file. Until everything is written an existing file
// keeps what it held; a failure carries the file system's reason.
VoidResult write(const QString &text, const QString &path);

} // namespace QVXCallsListExport
