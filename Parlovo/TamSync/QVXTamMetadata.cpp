/*
 * Parses the bytes of the answering machine files into records. The byte order comes from the
 * configuration, from the caller or from the first record; read then walks the file by each
 * record's own length and takes the fields from fixed offsets. Damage does not discard what was
 * read before it: those messages are returned together with the way the walk ended.
 */
#include "Parlovo/TamSync/QVXTamMetadata.h"

#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"

#include "Platform/Log.h"

#include <QtEndian>

namespace QVXTamMetadata {

namespace {

quint32 word(const char *bytes, Endianness order)
{
    return order == BigEndian ? qFromBigEndian<quint32>(bytes) : qFromLittleEndian<quint32>(bytes);
}

QString text(const char *field, qsizetype width)
{
    return QString::fromUtf8(field, qstrnlen(field, size_t(width)));
}

// Needs 348 readable bytes at `at`, since the last field ends at 320 + 28. The date parts are
// single bytes, so the byte order does not concern them.
Record record(const char *at, Endianness order)
{
    Record r;
    r.length = word(at, order);
    r.messageId = word(at + 4, order);
    r.type = word(at + 8, order);
    r.size = word(at + 16, order);
    r.duration = word(at + 20, order);
    r.isNew = word(at + 24, order) == 1;
    r.caller = text(at + 52, 72);
    r.fileName = text(at + 124, 160);
    r.day = qint8(at[284]);
    r.month = qint8(at[285]);
    r.year = qint8(at[286]);
    r.hour = qint8(at[287]);
    r.minute = qint8(at[288]);
    r.ownNumber = text(at + 320, 28);
    return r;
}

} // namespace

Endianness endiannessOfConfig(const QByteArray &config)
{
    if (config.size() < 4)
        return Unknown;
    // A file of 260 bytes that begins 00 00 01 04 is big-endian, as 0x0104 is 260; beginning 04 01
    // 00 00 it is little-endian.
    const quint32 length = quint32(config.size());
    if (word(config.constData(), BigEndian) == length)
        return BigEndian;
    if (word(config.constData(), LittleEndian) == length)
        return LittleEndian;
    return Unknown;
}

Reading read(const QByteArray &meta, Endianness endianness, int tamId)
{
    Reading reading;
    // The box keeps an empty file for a machine without messages.
    if (meta.isEmpty()) {
        reading.endianness = endianness;
        return reading;
    }
    if (meta.size() < recordSize) {
        reading.ending = Ending::TooShort;
        reading.endianness = endianness;
        return reading;
    }
    if (endianness == Unknown) {
        if (word(meta.constData(), BigEndian) == quint32(recordSize))
            endianness = BigEndian;
        else if (word(meta.constData(), LittleEndian) == quint32(recordSize))
            endianness = LittleEndian;
    }
    reading.endianness = endianness;
    // The little-endian fallback serves this reading only: reading.endianness stays Unknown, so a
    // caller does not adopt a guess.
    const Endianness order = endianness == Unknown ? LittleEndian : endianness;

    qsizetype at = 0;
    // Keeps record() within the data even for a length of 344. With 1000 bytes of 348-byte records
    // the walk stops at 696, and the 304 bytes left give OddLength.
    while (meta.size() - at >= recordSize) {
        const qsizetype left = meta.size() - at;
        const quint32 length = word(meta.constData() + at, order);
        if (length < quint32(minimumRecordLength)) {
            Log::error(QVXFritzDataManagerLogTag, QStringLiteral("blockLen does not satisfy %1 >= 344").arg(length));
            reading.ending = Ending::BadLength;
            return reading;
        }
        if (length > quint64(left)) {
            Log::error(QVXFritzDataManagerLogTag,
                       QStringLiteral("TAM %1 enexpected end of block: len: %2").arg(tamId).arg(left));
            reading.ending = Ending::UnexpectedEnd;
            return reading;
        }
        if (const Record r = record(meta.constData() + at, order); r.type == messageRecordType)
            reading.messages.append(r);
        at += length;
    }
    if (at < meta.size()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("meta for TAM %1 has odd length").arg(tamId));
        reading.ending = Ending::OddLength;
    }
    return reading;
}

} // namespace QVXTamMetadata
