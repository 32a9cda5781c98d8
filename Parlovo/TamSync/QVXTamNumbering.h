#pragma once

#include "Parlovo/TamSync/QVXTamMetadata.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <map>

// How the box numbers the messages of its answering machines when it is told
// to delete one: over all machines by their index, within a machine the new
// messages first, then by date (the file's order between equal ones),
// counted from 1.
namespace QVXTamNumbering {

struct Numbers
{
    // The box's number of each message, by its unique id.
    QHash<QString, int> byUniqueId;
    // Machines whose every message is numbered: a message of theirs without a
    // number is no longer on the box.
    QSet<int> numberedMachines;
};

// Numbers the messages of every machine's reading, by machine index. A missing
// or incomplete reading leaves that machine and all after it without numbers.
Numbers number(const QList<int> &machines, const std::map<int, QVXTamMetadata::Reading> &readings);

} // namespace QVXTamNumbering
