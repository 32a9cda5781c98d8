#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

// What a support file holds: named entries, and what could not be collected,
// each with the reason. Safe to fill from several threads.
class QVXSupportFileContents
{
public:
    struct Entry
    {
        QString name; // a relative path inside the archive ("cups/error_log")
        QByteArray data;
    };
    struct Missing
    {
        QString name;
        QString reason;
    };

    inline static const QString NotCollectedName = QStringLiteral("not-collected.txt");

    void add(const QString &name, const QByteArray &data);
    void notCollected(const QString &name, const QString &reason);

    QList<Entry> entries() const;
    QList<Missing> missing() const;
    bool has(const QString &name) const;
    // The text of not-collected.txt: one "name: reason" a line; empty when everything came.
    QByteArray notCollectedText() const;

private:
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    QList<Missing> m_missing;
};
