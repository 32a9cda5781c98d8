#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sys/types.h>

// XML property lists, strictly: a malformed or truncated document is an error.
// dict <-> QVariantMap, array <-> QVariantList, string <-> QString,
// integer <-> qint64 (signed 64-bit; out of range is an error), real <-> double,
// true/false <-> bool, date <-> QDateTime (ISO 8601, UTC), data <-> QByteArray (base64).
namespace PropertyList {

Result<QVariant> parse(const QByteArray &document);
// Fails for values of other types (and unsigned values above the signed 64-bit range).
Result<QByteArray> serialize(const QVariant &value);

Result<QVariant> readFile(const QString &path);
// Written atomically with the given mode.
VoidResult writeFile(const QString &path, const QVariant &value, mode_t mode = 0644);

} // namespace PropertyList
