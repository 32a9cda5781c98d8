/*
 * Tests deletion by message number on a storage written to a temporary folder, and the parsing of
 * the settings that steer it. SetUp() writes binary metadata and dummy recordings for two
 * machines, the delete test works on them through TamControl, and indicesLeft() reads the folder
 * anew, so the expectations apply to what is on disk.
 */
#include "tests/fakebox/capi/TamControl.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Message
{
    quint32 index;
    bool isNew;
    int day, month, hour;
    const char *file;
};

// Overwrites four bytes that must already exist. The value 348 (0x15c) becomes 5c 01 00 00 in
// little-endian order and 00 00 01 5c in big-endian order.
void putWord(QByteArray &bytes, qsizetype offset, quint32 value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * (bigEndian ? 3 - i : i)));
}

QByteArray metaOf(const QList<Message> &messages, bool bigEndian)
{
    QByteArray meta;
    for (const Message &message : messages) {
        // Records have a fixed size, which their first word repeats, so record n starts at n *
        // 348; bytes not set below stay zero.
        QByteArray record(348, '\0');
        putWord(record, 0, 348, bigEndian);
        putWord(record, 4, message.index, bigEndian);
        putWord(record, 8, 3, bigEndian);
        putWord(record, 24, message.isNew ? 1 : 0, bigEndian);
        // Replaces as many bytes as it inserts, so the offsets after it hold. A name of nine
        // characters fills bytes 124 to 132, and the zero fill ends it.
        record.replace(124, int(qstrlen(message.file)), message.file);
        record[284] = static_cast<char>(message.day);
        record[285] = static_cast<char>(message.month);
        record[286] = 10;
        record[287] = static_cast<char>(message.hour);
        meta.append(record);
    }
    return meta;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A storage with two answering machines in little-endian files.
class TamStorage : public ::testing::Test
{
protected:
    // Can run again on the same folder: mkpath() accepts existing folders and WriteOnly truncates,
    // so deleted records and recordings come back.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(voicebox() + QStringLiteral("/rec")));
        QByteArray config(64, '\0');
        putWord(config, 0, 64, false);
        ASSERT_TRUE(write(voicebox() + QStringLiteral("/config"), config));
        ASSERT_TRUE(write(voicebox() + QStringLiteral("/meta0"),
                          metaOf({{7, false, 10, 6, 9, "rec.0.007"}, {8, true, 12, 6, 9, "rec.0.008"},
                                  {9, true, 11, 6, 23, "rec.0.009"}},
                                 false)));
        ASSERT_TRUE(write(voicebox() + QStringLiteral("/meta1"), metaOf({{0, true, 1, 1, 0, "rec.1.000"}}, false)));
        for (const char *name : {"rec.0.007", "rec.0.008", "rec.0.009", "rec.1.000"})
            ASSERT_TRUE(write(voicebox() + QStringLiteral("/rec/") + QLatin1String(name), "speex"));
    }

    QString voicebox() const { return root.path() + QStringLiteral("/Stick/FRITZ/voicebox"); }

    QList<quint32> indicesLeft() const
    {
        QList<quint32> indices;
        // Folds machine and index into one number: index 8 of machine 0 stays 8, index 0 of
        // machine 1 becomes 100. This is unambiguous while indices stay below 100.
        for (const AnsweringMachineMessage &message : AnsweringMachineFiles(root.path()).messages())
            indices.append(message.machine * 100 + message.messageIndex);
        return indices;
    }

    QTemporaryDir root;
    QTemporaryDir runFolder;
};

} // namespace

TEST_F(TamStorage, MessagesAreNumberedByMachineNewFirstThenByDate)
{
    // In machine 0, messages 9 and 8 are new and go by date, the 11th before the 12th. Message 7
    // has the earliest date but is not new, so it follows them, and machine 1 comes last although
    // its message is new.
    EXPECT_EQ(indicesLeft(), (QList<quint32> {9, 8, 7, 100}));
}

TEST_F(TamStorage, ADeleteRemovesTheRecordAndItsRecordingAndIsLogged)
{
    for (const bool renumbers : {true, false}) {
        SCOPED_TRACE(renumbers);
        // The second pass needs the messages that the first one deleted.
        SetUp();
        TamControlSettings settings;
        settings.renumbers = renumbers;
        // Must follow SetUp(), because the constructor reads the initial numbering. One folder can
        // serve as both storages, as that list is taken before any delete.
        TamControl control(settings, root.path(), root.path(), runFolder.path());
        // The run folder is shared by both passes and the log is appended to, so lines of the
        // first pass would otherwise turn up in the second.
        QFile::remove(runFolder.path() + QStringLiteral("/tam-control.log"));

        // The order is 9, 8, 7, 100, so number 2 is message 8.
        const std::optional<TamDelete> first = control.deleteMessage(2);
        ASSERT_TRUE(first);
        EXPECT_EQ(std::tuple(first->machine, first->messageIndex, first->file), std::tuple(0, 8u, QStringLiteral("rec.0.008")));
        EXPECT_FALSE(QFile::exists(voicebox() + QStringLiteral("/rec/rec.0.008")));
        EXPECT_EQ(indicesLeft(), (QList<quint32> {9, 7, 100}));

        // Number 2 again: counted anew it is the old message 7; counted as at the start, it is gone.
        const std::optional<TamDelete> second = control.deleteMessage(2);
        if (renumbers) {
            ASSERT_TRUE(second);
            EXPECT_EQ(second->messageIndex, 7u);
        } else {
            EXPECT_FALSE(second);
        }
        // Numbers start at 1 and there are never more than four messages, so both calls fail under
        // either numbering and must leave no trace in the log or in deletes().
        EXPECT_FALSE(control.deleteMessage(0));
        EXPECT_FALSE(control.deleteMessage(9));

        QFile log(runFolder.path() + QStringLiteral("/tam-control.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), renumbers ? "2 0 8 rec.0.008\n2 0 7 rec.0.007\n" : "2 0 8 rec.0.008\n");
        EXPECT_EQ(control.deletes().size(), renumbers ? 2 : 1);
    }
}

TEST(TamControlSettings, TheFixtureChoosesTheAnswerAndTheNumbering)
{
    const auto parse = [](const char *json) {
        return CapiPeerSettings::fromJson(QJsonDocument::fromJson(json).object());
    };
    const Result<CapiPeerSettings> defaults = parse("{}");
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults->tamControl.answer, TamControlSettings::Long);
    EXPECT_TRUE(defaults->tamControl.renumbers);

    const Result<CapiPeerSettings> chosen = parse(R"({"tamControl": {"answer": "hang up", "renumbers": false}})");
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->tamControl.answer, TamControlSettings::HangUp);
    EXPECT_FALSE(chosen->tamControl.renumbers);

    // An unknown answer or a string in place of a boolean is an error, not a reason to fall back
    // to the default.
    EXPECT_FALSE(parse(R"({"tamControl": {"answer": "maybe"}})").ok());
    EXPECT_FALSE(parse(R"({"tamControl": {"renumbers": "no"}})").ok());
}
