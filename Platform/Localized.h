#pragma once

#include "Platform/Result.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The suite's texts for the user, looked up by key in string tables compiled into
// the program (Resources/<language>.lproj/Localizable.strings, English and
// German). A key missing from the user's language falls back to English; a key
// missing from both answers the key itself.
//
// Table syntax, one entry per statement:   "key" = "value";   with /* */ and //
// comments; \" \\ \n \t \r and \Uxxxx escapes inside quotes. Safe from any thread.
namespace Localized {

QString string(const QString &key);

// The text with its placeholders filled: %@ (also %d, %i, %u, %ld, %lu, %s) takes the
// next argument, %1$@ the first, %2$@ the second (so a translation may reorder them);
// %% is a percent sign.
QString format(const QString &key, const QStringList &arguments);
QString fillPlaceholders(const QString &text, const QStringList &arguments);

// "en" or "de": the first of the user's interface languages that has a table.
QString language();
// Overrides the choice for the whole process; an empty value goes back to the user's locale.
void setLanguage(const QString &language);

// The languages that have a table.
QStringList languages();
using Table = QHash<QString, QString>;
// A table as shipped; a syntax fault or a repeated key is an error naming the line.
Result<Table> loadTable(const QString &language);
Result<Table> parseTable(const QByteArray &text);

} // namespace Localized
