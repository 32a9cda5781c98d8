#pragma once

#include "Platform/Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString TFTableErrorDomain = QStringLiteral("TFTableErrorDomain");
enum TFTableErrorCode {
    TFTableErrorNoSuchFile = 1,
    TFTableErrorUnreadable = 2,
};

// A text table with named columns, filled from a file of one row per line.
// Entries are texts; a cell never filled is a null QString.
class TFTable
{
public:
    TFTable(QString name, QStringList columns);

    const QString &name() const { return m_name; }
    // "^" unless set.
    const QString &separator() const { return m_separator; }
    void setSeparator(const QString &separator) { m_separator = separator; }

    // Reads the file: rows are split at "\n", every "~" is deleted, empty lines
    // are skipped, and a line that is not UTF-8 or does not split (at the
    // separator) into one entry per column is logged under "TFTable" and
    // skipped. A missing or unreadable file is an error and adds nothing.
    VoidResult importContentsFromFile(const QString &path);

    // Appends a copy of the entries, one per column; the row's index, none
    // (and nothing added) when the count is not the number of columns.
    std::optional<qsizetype> addRowWithEntries(const QStringList &entries);

    qsizetype numberOfRows() const { return m_rows.size(); }
    qsizetype numberOfColumns() const { return m_columns.size(); }
    const QStringList &columns() const { return m_columns; }
    // Empty for a row out of range.
    QStringList entriesForRow(qsizetype row) const;
    // None for a column the table does not have or a row out of range.
    std::optional<QString> entryInRow(qsizetype row, const QString &column) const;

private:
    void importLine(QByteArray line, qsizetype lineNumber, int &logged);

    QString m_name;
    QStringList m_columns;
    QHash<QString, qsizetype> m_columnIndex;
    QString m_separator = QStringLiteral("^");
    QList<QStringList> m_rows;
};
