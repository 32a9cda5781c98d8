/*
 * Keeps the collected entries and the reasons for what is lacking in two lists behind one mutex.
 * Readers get copies taken under the lock, so they can walk them while other threads still add.
 * Names are not checked for duplicates: a second add() with the same name makes a second entry.
 */
#include "Library/QVXSupportFiles/QVXSupportFileContents.h"

#include <algorithm>

void QVXSupportFileContents::add(const QString &name, const QByteArray &data)
{
    std::lock_guard lock(m_mutex);
    m_entries.append({name, data});
}

void QVXSupportFileContents::notCollected(const QString &name, const QString &reason)
{
    std::lock_guard lock(m_mutex);
    // One line each: a reason from outside may hold line ends.
    m_missing.append({name, QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))});
}

QList<QVXSupportFileContents::Entry> QVXSupportFileContents::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QList<QVXSupportFileContents::Missing> QVXSupportFileContents::missing() const
{
    std::lock_guard lock(m_mutex);
    return m_missing;
}

bool QVXSupportFileContents::has(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry &entry) { return entry.name == name; });
}

QByteArray QVXSupportFileContents::notCollectedText() const
{
    QByteArray text;
    // missing() takes the lock itself, so this method must not hold the non-recursive mutex around
    // the loop.
    for (const Missing &missing : missing())
        text += (missing.name + QStringLiteral(": ") + missing.reason + QLatin1Char('\n')).toUtf8();
    return text;
}
