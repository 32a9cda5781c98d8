/*
 * Reconciles one reading of an answering machine's metadata with the stored entries and works out
 * which recordings to download. storedMessages() takes a snapshot keyed by unique id; merge() then
 * walks the records in order, correcting the entry of a known id and checking its WAV, or
 * inserting an entry for an unknown one. Both paths can end in a fetch item. Marking entries as
 * gone comes last, because it needs the ids of the whole reading.
 */
#include "Parlovo/TamSync/QVXTamMessageMerge.h"

#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/FTP/FtpUrl.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/TAM/QVXWavFile.h"
#include "Parlovo/TamSync/QVXTamMessageNames.h"

#include "Platform/Log.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>

namespace {

using QVXTamMetadata::Record;

// Compared with "at most", so a difference of exactly 500 ms still keeps the file.
constexpr qint64 lengthTolerance = 500;  // ms


// True when the message's WAV is there and of its length; one that is off is
// removed, to be fetched again.
bool keepsWav(qint64 duration, const QString &recording, const QString &wavPath)
{
    QFile wav(wavPath);
    // A file that cannot be opened counts as missing and is not removed.
    if (!wav.open(QIODevice::ReadOnly))
        return false;
    // The length is worked out from the first 4096 bytes, without loading the recording. If none
    // can be found it counts as 0 ms, so such a file is kept only for a message of 0 s.
    const qint64 estimate = QVXWavFile::duration(wav.read(4096)).value_or(std::chrono::milliseconds(0)).count();
    // Closed before the removal below, since some platforms refuse to delete an open file.
    wav.close();
    // The message's length is in whole seconds, the estimate in milliseconds. For 12 s, a WAV of
    // 12400 ms is off by 400 and stays, one of 12600 ms is off by 600 and goes.
    if (std::llabs(duration * 1000 - estimate) <= lengthTolerance)
        return true;
    // The logged difference is in rounded seconds and negative when the WAV is too long: 12 s
    // against 14600 ms gives 12 - 15 = -3.
    Log::notice(QVXFritzDataManagerLogTag, QStringLiteral("rec %1 diff %2 refreshing %3")
                                               .arg(Log::escaped(recording, 200))
                                               .arg(duration - std::llround(double(estimate) / 1000.0))
                                               .arg(wavPath));
    QFile::remove(wavPath);
    return false;
}

QVariantMap newEntryValues(int tamId, const QString &title, const Record &record, const QString &uniqueId)
{
    // Worked out once, so the entry's date and the date used for its file name are the same.
    const QDateTime date = QVXTamMessageNames::date(record);
    return {{ListEntryKey::uniqueId, uniqueId},
            {ListEntryKey::tamId, tamId},
            {ListEntryKey::title, title},
            {ListEntryKey::messageId, qint64(record.messageId)},
            {ListEntryKey::size, qint64(record.size)},
            {ListEntryKey::duration, qint64(record.duration)},
            {ListEntryKey::unread, record.isNew},
            {ListEntryKey::isNewInternal, record.isNew},
            {ListEntryKey::remotePhoneNumber, record.caller},
            {ListEntryKey::name, record.caller},
            {ListEntryKey::date, date},
            {ListEntryKey::localPhoneNumber, record.ownNumber},
            {ListEntryKey::localFile, QVXTamMessageNames::defaultFilenameForMessage(date, record.caller)}};
}

} // namespace

namespace QVXTamMessageMerge {

namespace {

// The values of one stored message the merge looks at.
struct Known
{
    EntryHandle entry;
    qint64 duration = 0;
    bool isNewInternal = false;
    bool notInBox = false;
    QString localFile;
};

// The machine's stored messages by unique id, read in one go (the last of an id wins, as a fetch by id answers).
QHash<QString, Known> storedMessages(StoreContext &context, int tamId)
{
    QHash<QString, Known> known;
    const Result<QList<StoreContext::Row>> rows = context.rows(StoreEntity::TamListEntry);
    if (!rows.ok())
        return known;
    // Rows hold their values by position. The positions are looked up once here, not again for
    // each row.
    const auto column = [](const QString &key) { return StoreEntities::attributeIndex(StoreEntity::TamListEntry, key); };
    const int tam = column(ListEntryKey::tamId);
    const int uniqueId = column(ListEntryKey::uniqueId);
    const int duration = column(ListEntryKey::duration);
    const int isNew = column(ListEntryKey::isNewInternal);
    const int notInBox = column(ListEntryKey::notInBox);
    const int localFile = column(ListEntryKey::localFile);
    known.reserve(rows->size());
    for (const StoreContext::Row &row : *rows) {
        // The query returns the entries of all machines, so those of others are dropped here;
        // otherwise merge() would mark them as gone.
        if (row.values.at(tam).toLongLong() != tamId)
            continue;
        known.insert(row.values.at(uniqueId).toString(),
                     {EntryHandle{StoreEntity::TamListEntry, row.rowId, context.generation()},
                      row.values.at(duration).toLongLong(), row.values.at(isNew).toBool(),
                      row.values.at(notInBox).toBool(), row.values.at(localFile).toString()});
    }
    return known;
}

} // namespace

QList<QVXTamRecordingItem> merge(StoreContext &context, int tamId, const QString &title,
                                 const QVXTamMetadata::Reading &reading, const std::optional<QString> &messagesFolder)
{
    QList<QVXTamRecordingItem> fetches;
    // A snapshot from before the loop: entries inserted below are not in it, so the last pass
    // cannot touch them.
    QHash<QString, Known> stored = storedMessages(context, tamId);
    QSet<QString> seen;
    seen.reserve(reading.messages.size());
    for (const Record &record : reading.messages) {
        const QString uniqueId = QVXTamMessageNames::uniqueId(tamId, record);
        // Noted before any of the exits below, so a message whose WAV is kept or whose recording
        // is refused still counts as listed and is not marked as gone.
        seen.insert(uniqueId);
        EntryHandle entry;
        QString localFile;
        if (const auto known = stored.constFind(uniqueId); known != stored.constEnd()) {
            entry = known->entry;
            localFile = known->localFile;
            QVariantMap changes;
            // Only isNewInternal is cleared; the unread value set at insertion is left alone.
            if (!record.isNew && known->isNewInternal)
                changes.insert(ListEntryKey::isNewInternal, false);
            if (known->notInBox)
                changes.insert(ListEntryKey::notInBox, false);
            // A name the store holds from elsewhere is not trusted as a path.
            if (!QVXTamMessageNames::isMessageFileName(localFile)) {
                localFile = QVXTamMessageNames::defaultFilenameForMessage(QVXTamMessageNames::date(record), record.caller);
                changes.insert(ListEntryKey::localFile, localFile);
            }
            // An entry that already agrees with the box causes no write to the store.
            if (!changes.isEmpty())
                context.setValues(entry, changes);
            if (messagesFolder) {
                const QString wavPath = *messagesFolder + QLatin1Char('/') + localFile;
                // A good WAV ends the work on this message. A missing or removed one falls through
                // to the fetch below, under the same file name.
                if (keepsWav(known->duration, record.fileName, wavPath))
                    continue;
            }
        } else {
            const QVariantMap values = newEntryValues(tamId, title, record, uniqueId);
            entry = context.insert(StoreEntity::TamListEntry, values);
            // Without an entry there is nothing a fetch item could refer to, so the message is
            // passed over.
            if (entry.isNull())
                continue;
            localFile = values.value(ListEntryKey::localFile).toString();
        }
        // Names just generated are tested as well, because the caller's text from the box goes
        // into them and the result becomes part of a path.
        if (!messagesFolder || !QVXTamMessageNames::isMessageFileName(localFile))
            continue;
        // Refuses only the download; the entry inserted or changed above remains in the store.
        if (!isSafeFtpName(record.fileName)) {
            Log::error(QVXFritzDataManagerLogTag, QStringLiteral("recording '%1' of TAM %2 not fetched: not one plain name")
                                                      .arg(Log::escaped(record.fileName, 200))
                                                      .arg(tamId));
            continue;
        }
        fetches.append({entry, record.caller, record.fileName, *messagesFolder + QLatin1Char('/') + localFile});
    }
    // Placed after the loop, so entries already inserted or corrected stay. The fetches are
    // dropped and nothing is marked as gone.
    if (reading.ending == QVXTamMetadata::Ending::BadLength)
        return {};
    // Only a reading that saw every message can tell which are gone.
    if (reading.isComplete()) {
        // With A, B and C stored, C already marked and a reading that lists only A, just B is
        // written.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (!seen.contains(it.key()) && !it->notInBox)
                context.setValue(it->entry, ListEntryKey::notInBox, true);
        }
    }
    return fetches;
}

} // namespace QVXTamMessageMerge
