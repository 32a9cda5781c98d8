#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One content line of a vCard: [group "."] name *(";" parameter) ":" value.
struct VCardProperty
{
    QString group; // upper case; empty when the line has none
    QString name;  // upper case
    QList<QPair<QString, QStringList>> parameters; // names upper case, values as written (unquoted)
    QString value; // unfolded, still escaped

    // Every value of the named parameters, comma lists split; `name` in upper case.
    QStringList parameterValues(const QString &name) const;
    bool hasParameterValue(const QString &name, const QString &value) const; // value compared ignoring case
};

struct VCardDocument
{
    QString version; // "3.0" or "4.0"
    QList<VCardProperty> properties; // without BEGIN, VERSION and END
};

// A strict reader and a small editor for files holding one vCard 3.0 or 4.0
// (RFC 2426, RFC 6350): UTF-8, CRLF or LF line ends, folded lines.
namespace VCard {

// Fails for anything that is not exactly one well-formed vCard of version 3.0 or 4.0.
Result<VCardDocument> parse(const QByteArray &data);

// Text values: "\n", "\,", "\;" and "\\" undone.
QString unescapeText(QStringView value);
QString escapeText(const QString &text);
// The components of a structured value (N, ORG) split at unescaped `separator`, each unescaped.
QStringList splitStructured(QStringView value, QChar separator = QLatin1Char(';'));

// The document with `line` (one unfolded content line, without line end) added
// before its END line, folded at 75 octets; the rest is kept byte for byte.
Result<QByteArray> withLineAppended(const QByteArray &data, const QString &line);

} // namespace VCard
