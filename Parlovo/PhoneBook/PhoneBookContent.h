#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QVXFritzBox;

// One row of the editor's table: an entry and the phone book that holds it.
struct PhoneBookRow
{
    QVariantMap entry;
    // A TR-064 phone book's "PhonebookIDValue"; none for the classic phone book.
    std::optional<int> bookIdValue;
    QString bookName;
};

// What the editor shows of the box's phone books: the classic phone book of a
// box analysed through its web pages, or, for a TR-064 box, all its phone
// books or one of them, chosen by "PhonebookIDValue". Rows are in the order of
// their "fritzId" as a number (the box's own order), then by phone book.
struct PhoneBookContent
{
    enum class Kind { Classic, AllBooks, OneBook };
    // Filter values: every phone book; a value that changes nothing.
    static constexpr int AllPhonebooks = 999;
    static constexpr int IgnoredFilter = 998;

    Kind kind = Kind::Classic;
    // The one phone book shown.
    std::optional<int> bookIdValue;
    // False while the one phone book shown has not been read from the box:
    // the view is empty and takes no changes until it has.
    bool loaded = true;
    QList<PhoneBookRow> rows;

    // The content for `filter` (AllPhonebooks, or a phone book's id value);
    // a classic box always shows its one phone book.
    static PhoneBookContent of(const QVXFritzBox &box, int filter);
};

// The phone-book list records of a TR-064 box ("PhonebookID",
// "PhonebookIDValue", "NewPhonebookName"), always looked up by id value.
namespace PhoneBookRecords {

std::optional<QVariantMap> withIdValue(const QVariantList &records, int idValue);
// The record's "PhonebookID" text, under which its entries are kept.
QString phonebookId(const QVariantMap &record);
int idValue(const QVariantMap &record);
QString name(const QVariantMap &record);
// Records with a name, in the box's order: the phone books that are read.
QVariantList named(const QVariantList &records);

} // namespace PhoneBookRecords
