// The answering machines' configuration and metadata files as the box writes them.
#include "Parlovo/TamSync/QVXTamMetadata.h"
#include "tests/Parlovo/TamSync/TamMetadataRecords.h"

#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

using namespace QVXTamMetadata;

// Pads with zero bytes to the wanted size. The default of 1024 is the length that the first word
// has to state; firstWord must not be longer than size.
QByteArray config(const QByteArray &firstWord, int size = 1024)
{
    return firstWord + QByteArray(size - firstWord.size(), '\0');
}

TEST(TamMetadataTest, ConfigurationNamesTheByteOrderByItsLength)
{
    // The bytes 00 00 04 00 are 1024 when read big-endian, and 00 04 00 00 are 1024 when read
    // little-endian. With 08 instead of 04 neither order gives 1024, so the order stays unknown.
    // The explicit lengths are needed because the literals contain NUL bytes.
    EXPECT_EQ(endiannessOfConfig(config(QByteArray("\x00\x00\x04\x00", 4))), BigEndian);
    EXPECT_EQ(endiannessOfConfig(config(QByteArray("\x00\x04\x00\x00", 4))), LittleEndian);
    EXPECT_EQ(endiannessOfConfig(config(QByteArray("\x00\x00\x08\x00", 4))), Unknown);
    EXPECT_EQ(endiannessOfConfig(QByteArray("\x00\x00", 2)), Unknown);
    EXPECT_EQ(endiannessOfConfig(QByteArray()), Unknown);
}

TEST(TamMetadataTest, RecordsAreReadWhereTheyLie)
{
    // Left at its defaults. The second record changes most fields; its own number, month 6 and
    // year 10 are defaults too.
    TamMetadataRecord first;
    TamMetadataRecord second;
    second.messageId = 1;
    second.isNew = false;
    second.duration = 3;
    second.size = 2925;
    second.caller = "08912345";
    second.fileName = "rec.0.001";
    second.day = 15;
    second.hour = 11;
    second.minute = 5;
    for (Endianness order : {BigEndian, LittleEndian}) {
        SCOPED_TRACE(order);
        const Reading reading = read(first.bytes(order) + second.bytes(order), order, 0);
        EXPECT_EQ(reading.ending, Ending::Complete);
        ASSERT_EQ(reading.messages.size(), 2);
        // The second record is the one checked in full, because it is found only if the reader
        // advanced by exactly the first one's length.
        const Record &r = reading.messages[1];
        EXPECT_EQ(r.messageId, 1u);
        EXPECT_EQ(r.size, 2925u);
        EXPECT_EQ(r.duration, 3u);
        EXPECT_FALSE(r.isNew);
        EXPECT_TRUE(reading.messages[0].isNew);
        EXPECT_EQ(r.caller, QStringLiteral("08912345"));
        EXPECT_EQ(r.fileName, QStringLiteral("rec.0.001"));
        EXPECT_EQ(r.ownNumber, QStringLiteral("987654"));
        EXPECT_EQ((QList<int>{r.day, r.month, r.year, r.hour, r.minute}), (QList<int>{15, 6, 10, 11, 5}));
    }
}

TEST(TamMetadataTest, UnknownByteOrderIsFoundFromTheFirstRecord)
{
    const TamMetadataRecord record;
    EXPECT_EQ(read(record.bytes(BigEndian), Unknown, 0).endianness, BigEndian);
    EXPECT_EQ(read(record.bytes(LittleEndian), Unknown, 0).endianness, LittleEndian);
    // Neither: read little-endian, the order stays unknown.
    TamMetadataRecord odd;
    // A record's bytes number 348, and the four zero bytes added below make up the 352 stated
    // here. That length does not reveal an order, but the record is still read.
    odd.length = 352;
    const Reading reading = read(odd.bytes(LittleEndian) + QByteArray(4, '\0'), Unknown, 0);
    EXPECT_EQ(reading.endianness, Unknown);
    EXPECT_EQ(reading.messages.size(), 1);
}

TEST(TamMetadataTest, DamagedAndOddFilesEndTheirReading)
{
    TamMetadataRecord message;
    TamMetadataRecord greeting;
    greeting.type = 2;
    TamMetadataRecord tooShort;
    tooShort.length = 343;
    TamMetadataRecord tooLong;
    tooLong.length = 400;
    struct Case
    {
        const char *what;
        QByteArray meta;
        Ending ending;
        int messages;
        // Null means that the log must stay empty, not merely that its text is of no interest.
        const char *logged;
    };
    // Two records of 348 bytes make 696; four more bytes are a remainder that is reported while
    // both messages are kept. A greeting is skipped without ending the reading. A stated length of
    // 343 ends it, so the good record behind it is not reached, and a length of 400 ends it
    // because only 348 bytes are left.
    const QList<Case> table{
        {"696 bytes", message.bytes() + message.bytes(), Ending::Complete, 2, nullptr},
        {"700 bytes", message.bytes() + message.bytes() + "\x01\x02\x03\x04", Ending::OddLength, 2,
         "meta for TAM 3 has odd length"},
        {"a greeting record between", message.bytes() + greeting.bytes() + message.bytes(), Ending::Complete, 2, nullptr},
        {"a length below 344", message.bytes() + tooShort.bytes() + message.bytes(), Ending::BadLength, 1,
         "blockLen does not satisfy 343 >= 344"},
        {"a record longer than the rest", message.bytes() + tooLong.bytes(), Ending::UnexpectedEnd, 1,
         "TAM 3 enexpected end of block: len: 348"},
        {"less than a record", QByteArray(200, '\x01'), Ending::TooShort, 0, nullptr},
        {"an empty file", QByteArray(), Ending::Complete, 0, nullptr},
    };
    for (const Case &each : table) {
        SCOPED_TRACE(each.what);
        Log::Capture log;
        // The 3 is the machine's number, which the expected log texts repeat.
        const Reading reading = read(each.meta, BigEndian, 3);
        EXPECT_EQ(reading.ending, each.ending);
        EXPECT_EQ(reading.messages.size(), each.messages);
        if (each.logged)
            EXPECT_TRUE(log.contains(QString::fromLatin1(each.logged))) << log.lines().join(u'\n').toStdString();
        else
            EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST(TamMetadataTest, TextsStayWithinTheirFields)
{
    TamMetadataRecord record;
    // The texts fill their fields completely, 72 and 160 bytes, so no NUL marks the end. The
    // reader has to stop at the field's width or it would run into the next field.
    record.caller = QByteArray(72, '7');
    record.fileName = QByteArray(160, 'n');
    // The field ends inside a two-byte character, and no NUL follows.
    record.ownNumber = QByteArray(27, '9') + "\xc3";
    const Reading reading = read(record.bytes(), BigEndian, 0);
    ASSERT_EQ(reading.messages.size(), 1);
    EXPECT_EQ(reading.messages[0].caller, QString(72, u'7'));
    EXPECT_EQ(reading.messages[0].fileName, QString(160, u'n'));
    // The 27 digits and the lone first byte fill 28 bytes. The incomplete character becomes one
    // replacement character and takes nothing from the following field.
    EXPECT_EQ(reading.messages[0].ownNumber, QString(27, u'9') + QChar(QChar::ReplacementCharacter));
}

} // namespace
