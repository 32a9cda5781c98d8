/*
 * Collects a host's names and addresses without repeats, ignoring case, in a fixed order: the
 * given name first, then each address followed by its reverse name if the lookup succeeds.
 */
#include "Library/TalvorenTools/FritzMonitor/QVXHostAdditions.h"

#include "Platform/NetworkTargets.h"

namespace QVXHostAdditions {

QStringList addressesAndNames(const QString &hostName, const QList<QHostAddress> &addresses)
{
    QStringList all;
    const auto add = [&all](const QString &entry) {
        if (!entry.isEmpty() && !all.contains(entry, Qt::CaseInsensitive))
            all.append(entry);
    };
    // A host given as an address is not a name and is skipped here.
    if (QHostAddress(hostName).isNull())
        add(hostName);
    for (const QHostAddress &address : addresses) {
        add(address.toString());
        if (const Result<QString> name = NetworkTargets::reverseLookup(address); name.ok())
            add(*name);
    }
    return all;
}

} // namespace QVXHostAdditions
