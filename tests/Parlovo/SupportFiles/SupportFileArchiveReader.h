/*
 * Unpacks a gzipped tar through libarchive into a map sorted by path, so tests can compare entries
 * directly; a file that cannot be opened gives an empty map.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

// What a gzipped tar archive holds: each entry's path and data (folders with no data).
inline QMap<QString, QByteArray> readSupportArchive(const QString &path)
{
    QMap<QString, QByteArray> entries;
    archive *reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    if (archive_read_open_filename(reader, path.toLocal8Bit().constData(), 65536) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
            QByteArray data;
            char buffer[65536];
            // Zero ends the entry and a negative count is a read error; either way the bytes read
            // so far are kept.
            for (la_ssize_t got; (got = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
                data.append(buffer, got);
            entries.insert(QString::fromUtf8(archive_entry_pathname_utf8(entry)), data);
        }
    }
    archive_read_free(reader);
    return entries;
}
