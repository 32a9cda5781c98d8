/*
 * Turns what the box model holds into sorted rows for the editor's table. PhoneBookContent::of()
 * chooses between the classic list, all named TR-064 books and a single one. A TR-064 book is
 * found in two steps: the record with its numeric id gives a text id, and that text is the key in
 * the map of loaded books.
 */
#include "Parlovo/PhoneBook/PhoneBookContent.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"

#include <algorithm>

namespace PhoneBookRecords {

std::optional<QVariantMap> withIdValue(const QVariantList &records, int idValue)
{
    for (const QVariant &each : records) {
        const QVariantMap record = each.toMap();
        bool numeric = false;
        // Text that is no number converts to 0 and would pass for the book with id 0, so the flag
        // is checked too.
        if (record.value(QVXContactPhonebookIDValue).toInt(&numeric) == idValue && numeric)
            return record;
    }
    return std::nullopt;
}

QString phonebookId(const QVariantMap &record)
{
    return record.value(QVXContactPhonebookID).toString();
}

int idValue(const QVariantMap &record)
{
    return record.value(QVXContactPhonebookIDValue).toInt();
}

QString name(const QVariantMap &record)
{
    return record.value(QVXContactPhonebookName).toString();
}

QVariantList named(const QVariantList &records)
{
    QVariantList result;
    for (const QVariant &each : records) {
        // The id value is required as well, because rows and filter refer to a book by it.
        if (!name(each.toMap()).isEmpty() && each.toMap().contains(QVXContactPhonebookIDValue))
            result.append(each);
    }
    return result;
}

} // namespace PhoneBookRecords

namespace {

void sortByPosition(QList<PhoneBookRow> &rows)
{
    // The position once per row: the sort compares each row many times.
    QList<std::pair<qlonglong, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.append({rows.at(i).entry.value(QVXPhoneBookFritzIDKey).toString().toLongLong(), i});
    // Positions compare as numbers, so "9" comes before "10", and text that is no number counts as
    // 0. Equal positions go by book id, with -1 for a row without one; remaining ties keep their
    // order. The keys hold indexes into rows, which must stay untouched until the sorted copy is
    // complete.
    std::stable_sort(keys.begin(), keys.end(), [&rows](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return rows.at(a.second).bookIdValue.value_or(-1) < rows.at(b.second).bookIdValue.value_or(-1);
    });
    QList<PhoneBookRow> sorted;
    sorted.reserve(rows.size());
    for (const auto &key : keys)
        sorted.append(rows.at(key.second));
    rows = std::move(sorted);
}

void appendBook(QList<PhoneBookRow> &rows, const QVariantList &entries, const QVariantMap &record)
{
    for (const QVariant &entry : entries)
        rows.append({entry.toMap(), PhoneBookRecords::idValue(record), PhoneBookRecords::name(record)});
}

} // namespace

PhoneBookContent PhoneBookContent::of(const QVXFritzBox &box, int filter)
{
    PhoneBookContent content;
    // Any type but TR-064 lands here, the unknown one included, and the filter is ignored.
    if (box.analyzeType() != QVXFritzBoxAnalyzeTypeTR064) {
        content.kind = Kind::Classic;
        for (const QVariant &entry : box.phoneBook())
            content.rows.append({entry.toMap(), std::nullopt, QString()});
        sortByPosition(content.rows);
        return content;
    }
    const QVariantList records = PhoneBookRecords::named(box.availablePhonebooks().value_or(QVariantList()));
    const QMap<QString, QVariantList> books = box.tr064Phonebook();
    if (filter == AllPhonebooks) {
        content.kind = Kind::AllBooks;
        for (const QVariant &each : records) {
            const QVariantMap record = each.toMap();
            const auto book = books.constFind(PhoneBookRecords::phonebookId(record));
            // A book that is listed but not loaded is left out, and loaded stays true.
            if (book != books.constEnd())
                appendBook(content.rows, *book, record);
        }
        sortByPosition(content.rows);
        return content;
    }
    content.kind = Kind::OneBook;
    content.bookIdValue = filter;
    const std::optional<QVariantMap> record = PhoneBookRecords::withIdValue(records, filter);
    // An unknown id and a book not yet read both end as "not loaded". A book that was read but is
    // empty counts as loaded, with no rows.
    const auto book = record ? books.constFind(PhoneBookRecords::phonebookId(*record)) : books.constEnd();
    content.loaded = book != books.constEnd();
    if (content.loaded) {
        appendBook(content.rows, *book, *record);
        sortByPosition(content.rows);
    }
    return content;
}
