/*
 * Locates the answering-machine folder below a storage root, decodes its binary "meta" files into
 * messages and cuts single records out again. Both public calls start with machineFolder(), which
 * also settles the byte order, and pass a metadata file's bytes to recordsOf(). Listing sorts the
 * decoded messages, while removal uses a record's offset and length to cut it out of the same
 * bytes. A message handed to remove() is matched by machine and message index, so its other fields
 * play no part.
 */
#include "tests/fakebox/storage/AnsweringMachineFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr int RecordLength = 348;
constexpr quint32 MessageRecord = 3;

// Reads four bytes as an unsigned number: 00 00 01 5C is 348 in big-endian order, 5C 01 00 00 is
// 348 in little-endian order. There is no bounds check, so callers must know that offset + 4 lies
// within the array.
quint32 word(const QByteArray &bytes, qsizetype offset, bool bigEndian)
{
    // The cast to quint8 comes first because char may be signed: 0xF0 would otherwise widen to
    // 0xFFFFFFF0 and swamp the other bytes.
    const auto byte = [&](qsizetype i) { return quint32(static_cast<quint8>(bytes[offset + i])); };
    return bigEndian ? byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)
                     : byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
}

QString text(const QByteArray &bytes, qsizetype offset, qsizetype width)
{
    const QByteArray field = bytes.mid(offset, width);
    // The text ends at the first NUL; a field without one is used in its full width.
    return QString::fromUtf8(field.left(field.indexOf('\0') < 0 ? width : field.indexOf('\0')));
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

struct Record
{
    qsizetype offset = 0;
    qsizetype length = 0;
    AnsweringMachineMessage message;
};

// The message records of one metadata file; reading stops at a record that does not fit.
QList<Record> recordsOf(const QByteArray &meta, int machine, bool bigEndian)
{
    QList<Record> records;
    // At least 348 bytes remain inside the loop, which covers the fixed offsets read below. A
    // shorter rest at the end is ignored.
    for (qsizetype offset = 0; offset + RecordLength <= meta.size();) {
        const qsizetype length = word(meta, offset, bigEndian);
        // A length of zero would keep the loop on the same record, and one past the end would make
        // remove() cut too far.
        if (length < RecordLength || offset + length > meta.size())
            break;
        if (word(meta, offset + 8, bigEndian) == MessageRecord) {
            Record record {offset, length, {}};
            record.message.machine = machine;
            record.message.messageIndex = word(meta, offset + 4, bigEndian);
            record.message.isNew = word(meta, offset + 24, bigEndian) == 1;
            record.message.file = text(meta, offset + 124, 160);
            // Year, month, day, hour, minute, from the day, month, year, hour, minute bytes.
            const QByteArray date = meta.mid(offset + 284, 5);
            // Day 5, month 3, year 24, 14:30 becomes 24, 3, 5, 14, 30. The empty QByteArray in
            // front makes each + append a byte instead of adding numbers.
            record.message.date = QByteArray() + date[2] + date[1] + date[0] + date[3] + date[4];
            records.append(record);
        }
        // Stepping by the stored length passes over longer records and other record types.
        offset += length;
    }
    return records;
}

} // namespace

std::optional<AnsweringMachineFiles::Folder> AnsweringMachineFiles::machineFolder() const
{
    if (m_root.isEmpty())
        return std::nullopt;
    const QStringList volumes = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The first folder that qualifies wins, so later volumes are not looked at.
    for (const QString &volume : volumes) {
        for (const QString &candidate : {QStringLiteral("FRITZ/voicebox"), QStringLiteral("avm_tam")}) {
            const QDir folder(m_root + QLatin1Char('/') + volume + QLatin1Char('/') + candidate);
            if (!folder.exists(QStringLiteral("rec")))
                continue;
            if (!folder.exists(QStringLiteral("config")) && folder.entryList({QStringLiteral("meta*")}, QDir::Files).isEmpty())
                continue;
            Folder found {folder.path(), true};
            // A 16-byte "config" starting 00 00 00 10 reads as 16 and means big-endian; 10 00 00
            // 00 reads as 268435456 and means little-endian. Without a usable "config" big-endian
            // stays.
            if (const std::optional<QByteArray> config = readFile(folder.filePath(QStringLiteral("config")));
                config && config->size() >= 4)
                found.bigEndian = word(*config, 0, true) == quint32(config->size());
            return found;
        }
    }
    return std::nullopt;
}

QList<AnsweringMachineMessage> AnsweringMachineFiles::messages() const
{
    const std::optional<Folder> folder = machineFolder();
    if (!folder)
        return {};
    static const QRegularExpression metaName(QStringLiteral("^meta(\\d{1,3})$"));
    QList<AnsweringMachineMessage> all;
    const QStringList names = QDir(folder->path).entryList({QStringLiteral("meta*")}, QDir::Files);
    QList<std::pair<int, QString>> machines;
    for (const QString &name : names) {
        if (const QRegularExpressionMatch match = metaName.match(name); match.hasMatch())
            machines.append({match.captured(1).toInt(), name});
    }
    // Sorting by number puts machine 2 before machine 10, which the order of the file names would
    // not.
    std::sort(machines.begin(), machines.end());
    for (const auto &[machine, name] : machines) {
        const std::optional<QByteArray> meta = readFile(folder->path + QLatin1Char('/') + name);
        if (!meta)
            continue;
        QList<AnsweringMachineMessage> ofMachine;
        for (const Record &record : recordsOf(*meta, machine, folder->bigEndian))
            ofMachine.append(record.message);
        std::stable_sort(ofMachine.begin(), ofMachine.end(), [](const auto &a, const auto &b) {
            return a.isNew != b.isNew ? a.isNew : a.date < b.date;
        });
        all.append(ofMachine);
    }
    return all;
}

bool AnsweringMachineFiles::remove(const AnsweringMachineMessage &message) const
{
    const std::optional<Folder> folder = machineFolder();
    if (!folder)
        return false;
    const QString metaPath = folder->path + QStringLiteral("/meta%1").arg(message.machine);
    std::optional<QByteArray> meta = readFile(metaPath);
    if (!meta)
        return false;
    const QList<Record> records = recordsOf(*meta, message.machine, folder->bigEndian);
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const Record &record) { return record.message.messageIndex == message.messageIndex; });
    if (found == records.end())
        return false;
    meta->remove(found->offset, found->length);
    // QSaveFile replaces the old file only on commit(), so a failed write keeps the old metadata.
    // The recording goes after that, so a failure up to here leaves it in place too.
    QSaveFile out(metaPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(*meta) != meta->size() || !out.commit())
        return false;
    // Only a plain name in "rec" is the box's to remove.
    if (!found->message.file.isEmpty() && !found->message.file.contains(QLatin1Char('/')) && found->message.file != QLatin1String("..")
        && found->message.file != QLatin1String("."))
        QFile::remove(folder->path + QStringLiteral("/rec/") + found->message.file);
    // The record's removal decides the result, even if there was no recording to delete.
    return true;
}
