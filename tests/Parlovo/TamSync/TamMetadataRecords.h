/*
 * Builds the bytes of one metadata record from plain values, so a test sets only the fields it
 * cares about and joins several results into a meta file. The defaults describe a new message of
 * 14 June 2010, 9:30. Only the 32-bit numbers depend on the chosen byte order; texts and date
 * parts are single bytes.
 */
#pragma once

#include "Parlovo/TamSync/QVXTamMetadata.h"

#include <QByteArray>
#include <QtEndian>

// Metadata records as the box writes them, for tests and benchmarks.
struct TamMetadataRecord
{
    quint32 length = QVXTamMetadata::recordSize;
    quint32 messageId = 0;
    quint32 type = QVXTamMetadata::messageRecordType;
    quint32 size = 3900;
    quint32 duration = 4;
    bool isNew = true;
    QByteArray caller = "0301234567";
    QByteArray fileName = "rec.0.000";
    qint8 day = 14, month = 6, year = 10, hour = 9, minute = 30;
    QByteArray ownNumber = "987654";

    QByteArray bytes(QVXTamMetadata::Endianness order = QVXTamMetadata::BigEndian) const
    {
        QByteArray record(QVXTamMetadata::recordSize, '\0');
        const auto put = [&](int at, quint32 value) {
            if (order == QVXTamMetadata::LittleEndian)
                qToLittleEndian(value, record.data() + at);
            else
                qToBigEndian(value, record.data() + at);
        };
        put(0, length);
        put(4, messageId);
        put(8, type);
        put(16, size);
        put(20, duration);
        put(24, isNew ? 1 : 0);
        // Each text replaces as many bytes as it has, which keeps the later offsets in place.
        // Longer texts are cut at the field's width and then have no closing null.
        record.replace(52, qMin<qsizetype>(caller.size(), 72), caller.left(72));
        record.replace(124, qMin<qsizetype>(fileName.size(), 160), fileName.left(160));
        record[284] = char(day);
        record[285] = char(month);
        record[286] = char(year);
        record[287] = char(hour);
        record[288] = char(minute);
        record.replace(320, qMin<qsizetype>(ownNumber.size(), 28), ownNumber.left(28));
        return record;
    }
};
