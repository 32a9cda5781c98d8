#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The answering machines' files on the box's storage. "config" fixes the byte
// order of all of them: its first 32-bit word is the file's length. Each
// machine's "meta<n>" is a sequence of 348-byte records, one per message
// (record type 3; other records are skipped by their length).
namespace QVXTamMetadata {

// Byte orders as the data manager keeps them.
enum Endianness : int { Unknown = -1, BigEndian = 0, LittleEndian = 1 };

constexpr int recordSize = 348;
constexpr int minimumRecordLength = 344;
constexpr quint32 messageRecordType = 3;

// One message record; texts are read within their fields, NUL-terminated or
// not, invalid UTF-8 replaced.
struct Record
{
    quint32 length = 0;
    quint32 messageId = 0;
    quint32 type = 0;
    quint32 size = 0;
    quint32 duration = 0;   // seconds
    bool isNew = false;     // new on the box
    QString caller;
    QString fileName;       // the recording in "rec", as the box names it
    qint8 day = 0;
    qint8 month = 0;
    qint8 year = 0;         // since 2000
    qint8 hour = 0;
    qint8 minute = 0;
    QString ownNumber;
};

// How the reading of a metadata file ended.
enum class Ending {
    Complete,       // every byte read as records
    OddLength,      // complete records, then fewer than 348 bytes
    UnexpectedEnd,  // a record longer than what was left: reading stopped there
    BadLength,      // a record length below 344: the file is not to be used further
    TooShort,       // more than nothing but less than one record
};

struct Reading
{
    QList<Record> messages;  // the message records before the reading ended, in file order
    Ending ending = Ending::Complete;
    // The byte order the reading used (the given one, or found from the first record).
    Endianness endianness = Unknown;

    // Every message of the file was read (what numbering messages needs).
    bool isComplete() const { return ending == Ending::Complete || ending == Ending::OddLength; }
};

// The byte order of the configuration, Unknown when neither order gives its length.
Endianness endiannessOfConfig(const QByteArray &config);

// Reads one machine's metadata in `endianness`; Unknown takes the order in
// which the first record's length is 348, else little-endian. The log lines of
// a damaged file name the machine `tamId`.
Reading read(const QByteArray &meta, Endianness endianness, int tamId);

} // namespace QVXTamMetadata
