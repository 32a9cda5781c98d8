#pragma once

#include "Parlovo/TamSync/QVXTamMetadata.h"

#include <QDateTime>
#include <QString>

// How a message of the box's answering machines is named in the store and on disk.
namespace QVXTamMessageNames {

// The message's identity among the machine's messages: "<machine>-<message
// index>-<date>", the record's own date always written as "yyyy-MM-dd HH:mm",
// so neither the language nor the time zone changes it.
QString uniqueId(int tamId, const QVXTamMetadata::Record &record);

// The record's date in the local time zone; invalid for a date that does not exist.
QDateTime date(const QVXTamMetadata::Record &record);

// "<date>_<time>_<Message>.<caller>.wav" with the user's short date and time
// ("/" and ":" written as "."), the localized word "Message" and the caller's
// number. One plain file name: "/", NUL and control characters from the
// caller become "-".
QString defaultFilenameForMessage(const QDateTime &date, const QString &caller);

// A name the suite gives a message's WAV: one plain file name ending in ".wav".
bool isMessageFileName(const QString &name);

} // namespace QVXTamMessageNames
