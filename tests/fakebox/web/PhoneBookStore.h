#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FakeBoxFixture;

// One number of a classic phone-book entry as the box keeps it.
struct FakePhoneNumber
{
    QString type;   // "home", "work", "mobile"; empty in the one-number format
    QString number;
    QString code;   // the speed dial's two digits, or empty
    QString vanity; // the vanity's letters and digits, or empty
};

struct FakePhoneBookEntry
{
    QString name;
    bool important = false;
    QList<FakePhoneNumber> numbers;
    QString defaultNumber; // three-number format: "0" work, "1" home, "2" mobile
};

// A phone-book change the box received through webcm, and what it made of it.
struct FakePhoneBookChange
{
    enum class Kind { Write, Delete };
    Kind kind = Kind::Write;
    int position = -1;
    bool accepted = false;
    QString reason; // why it was refused
};

// A request to /cgi-bin/firmwarecfg, as the box understood it.
struct FirmwareCfgRequest
{
    enum class Outcome { Exported, Imported, Refused, LoginPage, Malformed };
    Outcome outcome = Outcome::Malformed;
    QByteArray boundary;
    // Field name -> value; for the import file, its file name under "PhonebookImportFile.filename".
    QMap<QString, QString> fields;
    // An import: what the book held before that the imported one no longer holds (see PhoneBookStore::losses).
    QStringList lost;
};

// The box's phone books (fixture folder `phonebook/`): the classic phone book
// of the web interface, kept in the box's own sort order, so that an entry's
// position is its index; and the phone-book documents that /cgi-bin/firmwarecfg
// exports and imports by phone-book id. Safe from any thread.
class PhoneBookStore
{
public:
    enum class Format { None, OneNumber, ThreeNumbers };

    static Result<std::shared_ptr<PhoneBookStore>> load(const FakeBoxFixture &fixture);

    Format classicFormat() const;
    // The classic entries in the box's order: position i is index i.
    QList<FakePhoneBookEntry> classicEntries() const;
    // The label of a number type on the page in that language.
    QString label(const QString &type, const QString &language) const;

    // A write at a position below the count replaces that entry, at the count
    // makes a new one; then the box sorts again. Anything the box would not take fails.
    VoidResult writeEntry(int position, const FakePhoneBookEntry &entry);
    VoidResult deleteEntry(int position);
    QList<FakePhoneBookChange> changes() const;
    void recordChange(const FakePhoneBookChange &change);
    // While set, every change is refused.
    void setRefusingChanges(bool refusing);

    // --- Documents by phone-book id
    QStringList documentIds() const;
    std::optional<QByteArray> document(const QString &phonebookId) const;
    // What an export sends: the document, cut to `exportCut` bytes when that is set.
    std::optional<QByteArray> exportDocument(const QString &phonebookId) const;
    // A well-formed phone-book document replaces the stored one; `lost` (optional) gets its losses.
    VoidResult importDocument(const QString &phonebookId, const QByteArray &document, QStringList *lost = nullptr);
    // What `after` no longer holds of `before`: "contact <id>" for a contact gone
    // and "number <type> <number> of <id>" for a number gone from a contact that
    // stayed, a contact named by its uniqueid (else its name).
    static QStringList losses(const QByteArray &before, const QByteArray &after);
    // The contacts' names of a stored document, in order.
    QStringList contactNames(const QString &phonebookId) const;
    void setExportCut(std::optional<int> bytes);
    void setRefusingImports(bool refusing);

    QList<FirmwareCfgRequest> firmwareCfgRequests() const;
    void recordFirmwareCfgRequest(const FirmwareCfgRequest &request);

    // The box's order of two classic entries.
    static bool precedes(const FakePhoneBookEntry &a, const FakePhoneBookEntry &b, Format format);

private:
    PhoneBookStore() = default;
    void sortLocked();
    VoidResult checkLocked(int position, const FakePhoneBookEntry &entry) const;

    mutable QMutex m_mutex;
    Format m_format = Format::None;
    QList<FakePhoneBookEntry> m_entries;
    QMap<QString, QMap<QString, QString>> m_labels; // language -> type -> label
    QList<FakePhoneBookChange> m_changes;
    bool m_refusingChanges = false;
    QMap<QString, QByteArray> m_documents;
    std::optional<int> m_exportCut;
    bool m_refusingImports = false;
    QList<FirmwareCfgRequest> m_firmwareCfgRequests;
};
