/*
 * Fills a table in memory from a text file. importContentsFromFile() reads the whole file and cuts
 * it into lines, importLine() cleans, decodes and splits each one, and addRowWithEntries() is the
 * one way into m_rows. As it takes only rows of the full width, the readers can use a column's
 * index on any stored row.
 */
#include "Parlovo/Fax/TFTable.h"

#include "Platform/Log.h"

#include <QFile>
#include <QStringDecoder>

namespace {

const QString tag = QStringLiteral("TFTable");
// Rows reserved up front: a user's fax log seldom has more.
constexpr qsizetype reservedRows = 10000;
// A damaged file should not flood the log: the first few lines are named, then a count.
constexpr int loggedLines = 10;

} // namespace

TFTable::TFTable(QString name, QStringList columns) : m_name(std::move(name)), m_columns(std::move(columns))
{
    // With a repeated column name the later one wins: for "a", "b", "a" the name "a" leads to
    // index 2.
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        m_columnIndex.insert(m_columns.at(i), i);
    m_rows.reserve(reservedRows);
}

VoidResult TFTable::importContentsFromFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QVXError(TFTableErrorDomain, TFTableErrorNoSuchFile, QStringLiteral("%1 does not exist.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return QVXError(TFTableErrorDomain, TFTableErrorUnreadable,
                        QStringLiteral("%1 could not be read: %2").arg(path, file.errorString()));
    const QByteArray contents = file.readAll();
    // readAll() returns what it got even after a failure, so the error is asked for before any row
    // is added.
    if (file.error() != QFileDevice::NoError)
        return QVXError(TFTableErrorDomain, TFTableErrorUnreadable,
                        QStringLiteral("%1 could not be read: %2").arg(path, file.errorString()));

    int logged = 0;
    qsizetype lineNumber = 0;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        // The last line may lack its "\n"; a "\n" at the very end starts no further line.
        if (end < 0)
            end = contents.size();
        // Empty lines count too, so the logged numbers match the file.
        ++lineNumber;
        importLine(contents.sliced(start, end - start), lineNumber, logged);
        start = end + 1;
    }
    // `logged` counts past the limit: 13 bad lines give 10 messages and then "3 more".
    if (logged > loggedLines)
        Log::error(tag, QStringLiteral("%1: %2 more lines skipped").arg(m_name).arg(logged - loggedLines));
    return {};
}

void TFTable::importLine(QByteArray line, qsizetype lineNumber, int &logged)
{
    // Done on the bytes before decoding, which is sound because "~" is ASCII and never part of a
    // longer UTF-8 sequence. A line of nothing but "~" ends up empty and is passed over without a
    // message.
    line.replace('~', QByteArray());
    if (line.isEmpty())
        return;
    auto skip = [&](const QString &why) {
        if (++logged <= loggedLines)
            Log::error(tag, QStringLiteral("%1: line %2 skipped, %3").arg(m_name).arg(lineNumber).arg(why));
    };
    // Each line is decoded on its own, so a damaged byte costs only its line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    if (decoder.hasError()) {
        skip(QStringLiteral("not UTF-8"));
        return;
    }
    const QStringList entries = text.split(m_separator);
    if (!addRowWithEntries(entries))
        skip(QStringLiteral("%1 entries instead of %2").arg(entries.size()).arg(m_columns.size()));
}

std::optional<qsizetype> TFTable::addRowWithEntries(const QStringList &entries)
{
    if (m_columns.isEmpty() || entries.size() != m_columns.size())
        return std::nullopt;
    m_rows.append(entries);
    return m_rows.size() - 1;
}

QStringList TFTable::entriesForRow(qsizetype row) const
{
    return m_rows.value(row);
}

std::optional<QString> TFTable::entryInRow(qsizetype row, const QString &column) const
{
    const auto index = m_columnIndex.constFind(column);
    if (index == m_columnIndex.constEnd() || row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row).at(*index);
}
