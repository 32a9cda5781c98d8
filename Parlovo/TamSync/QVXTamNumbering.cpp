/*
 * Works out the number under which the box knows each message, from fresh readings of the
 * machines' metadata. One counter runs on over all machines, so a machine that cannot be counted
 * ends the numbering: later numbers would be shifted by an unknown amount.
 */
#include "Parlovo/TamSync/QVXTamNumbering.h"

#include "Parlovo/TamSync/QVXTamMessageNames.h"

#include <algorithm>
#include <tuple>

namespace QVXTamNumbering {

Numbers number(const QList<int> &machines, const std::map<int, QVXTamMetadata::Reading> &readings)
{
    Numbers numbers;
    QList<int> ordered = machines;
    std::sort(ordered.begin(), ordered.end());
    int next = 1;
    for (int tamId : std::as_const(ordered)) {
        const auto reading = readings.find(tamId);
        if (reading == readings.end() || !reading->second.isComplete())
            break;
        QList<QVXTamMetadata::Record> messages = reading->second.messages;
        std::stable_sort(messages.begin(), messages.end(), [](const auto &a, const auto &b) {
            if (a.isNew != b.isNew)
                return a.isNew;
            // With equal dates neither record is less, and the stable sort keeps their file order.
            return std::tie(a.year, a.month, a.day, a.hour, a.minute) < std::tie(b.year, b.month, b.day, b.hour, b.minute);
        });
        for (const QVXTamMetadata::Record &message : std::as_const(messages))
            numbers.byUniqueId.insert(QVXTamMessageNames::uniqueId(tamId, message), next++);
        numbers.numberedMachines.insert(tamId);
    }
    return numbers;
}

} // namespace QVXTamNumbering
