#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// How a list shows an entry's other party: runs of text, each plain, bold or
// grey. Sorts and compares by its plain text, as the lists' names do.
class DisplayName
{
public:
    struct Run
    {
        QString text;
        bool bold = false;
        bool grey = false;
        bool operator==(const Run &) const = default;
    };

    DisplayName() = default;
    explicit DisplayName(QList<Run> runs) : m_runs(std::move(runs)) {}

    // The name in bold when unread; then " [label]" in grey. Without a name:
    // "UnknownName (area)", or "UnknownName" alone, in grey.
    static DisplayName forEntry(const QString &name, const QString &addressbookLabel, const QString &area, bool unread);

    const QList<Run> &runs() const { return m_runs; }
    QString plainText() const;
    // The localized, case-insensitive order of the plain texts.
    int compare(const DisplayName &other) const;

    bool operator==(const DisplayName &) const = default;

private:
    QList<Run> m_runs;
};

Q_DECLARE_METATYPE(DisplayName)
