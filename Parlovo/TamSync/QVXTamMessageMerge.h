#pragma once

#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/TamSync/QVXTamMetadata.h"

#include <QList>
#include <QString>

#include <optional>

class StoreContext;

// A recording that a reading of the metadata wants on disk.
struct QVXTamRecordingItem
{
    EntryHandle entry;
    QString remotePhoneNumber;  // the caller, to look up
    QString fileName;           // the recording's name in the box's "rec" folder
    QString wavPath;            // where its WAV goes
};

// Brings one answering machine's metadata into the store: a message seen for
// the first time becomes a TamListEntry (unread when it is new on the box); a
// known one is no longer new once the box says so (never new again), and is in
// the box again if it was marked gone. A known message keeps the WAV its entry
// names; a WAV more than 0.5 s off the message's length is removed. Messages
// of the machine that a complete reading no longer lists are marked notInBox.
// Main thread, under the data manager's list lock.
namespace QVXTamMessageMerge {

// The recordings to fetch: new messages and those whose WAV is missing, with a
// name that is one plain name on the box (others are logged and left). Nothing
// when the file had a record length below 344. Without `messagesFolder` (no
// data folder) nothing is fetched.
QList<QVXTamRecordingItem> merge(StoreContext &context, int tamId, const QString &title,
                                 const QVXTamMetadata::Reading &reading, const std::optional<QString> &messagesFolder);

} // namespace QVXTamMessageMerge
