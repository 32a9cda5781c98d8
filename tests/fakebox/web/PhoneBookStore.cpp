/*
 * Keeps a fake box's phone books in memory: a sorted list of classic entries, and raw XML
 * documents by id. load fills both from a fixture, and later changes stay in the object without
 * being written back. One mutex guards the state; the methods that callers use on a loaded store
 * take it, while sortLocked and checkLocked leave that to their caller. A classic write is
 * checked, stored and re-sorted under one lock, so positions read earlier may be stale afterwards.
 * An import is parsed before the lock is taken, then compared with the stored document and put in
 * its place.
 */
#include "tests/fakebox/web/PhoneBookStore.h"

#include "tests/fakebox/core/FakeBoxFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Code 61 marks a fixture that cannot be loaded; refused uses 62 for an operation that the loaded
// box turns down.
QVXError malformedFixture(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 61, QStringLiteral("phonebook: %1").arg(why));
}

QVXError refused(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 62, why);
}

// What the box sorts names by: lower case, the German special letters spelt out
// in the three-number format, compared by character code.
QList<uint> sortKey(const QString &name, PhoneBookStore::Format format)
{
    // Lower-casing comes first so that the replacements also catch Ä, Ö and Ü. With three numbers
    // "Müller" becomes "mueller" and sorts before "Mutter"; with one number the ü keeps its code
    // 252, above z at 122, and "Müller" sorts after "Mutter".
    QString key = name.toLower();
    if (format == PhoneBookStore::Format::ThreeNumbers) {
        key.replace(QStringLiteral("ä"), QStringLiteral("ae"));
        key.replace(QStringLiteral("ö"), QStringLiteral("oe"));
        key.replace(QStringLiteral("ü"), QStringLiteral("ue"));
        key.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    }
    // Whole code points instead of UTF-16 units, so a character above U+FFFF compares by its own
    // code and not by a surrogate.
    return key.toUcs4();
}

// The first number of the type decides. An entry without that type gives an empty code, which
// compares as smaller than two digits.
QString codeOf(const FakePhoneBookEntry &entry, const QString &type)
{
    for (const FakePhoneNumber &number : entry.numbers) {
        if (number.type == type)
            return number.code;
    }
    return {};
}

bool validNumber(const QString &number)
{
    // The star also accepts an empty string, so an unused number slot passes here; checkLocked
    // separately demands one filled number.
    static const QRegularExpression digits(QStringLiteral("^[0-9 .()+*#-]*$"));
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]*\\.[^@\\s]*$"));
    return digits.match(number).hasMatch() || address.match(number).hasMatch();
}

// Missing or wrongly typed fields turn into empty strings or false. An element of "numbers" that
// is no object is the one thing that fails.
Result<FakePhoneBookEntry> entryFromJson(const QJsonObject &object)
{
    FakePhoneBookEntry entry;
    entry.name = object.value(QLatin1String("name")).toString();
    entry.important = object.value(QLatin1String("important")).toBool();
    entry.defaultNumber = object.value(QLatin1String("defaultNumber")).toString();
    for (const QJsonValue &each : object.value(QLatin1String("numbers")).toArray()) {
        if (!each.isObject())
            return malformedFixture(QStringLiteral("a number of %1 is no object").arg(entry.name));
        const QJsonObject number = each.toObject();
        entry.numbers.append({number.value(QLatin1String("type")).toString(), number.value(QLatin1String("number")).toString(),
                              number.value(QLatin1String("code")).toString(), number.value(QLatin1String("vanity")).toString()});
    }
    return entry;
}

} // namespace

Result<std::shared_ptr<PhoneBookStore>> PhoneBookStore::load(const FakeBoxFixture &fixture)
{
    // The constructor is private, so std::make_shared could not call it; this static member can.
    std::shared_ptr<PhoneBookStore> store(new PhoneBookStore);
    store->m_labels.insert(QStringLiteral("de"), {{QStringLiteral("home"), QStringLiteral("privat")},
                                                  {QStringLiteral("work"), QStringLiteral("geschäftlich")},
                                                  {QStringLiteral("mobile"), QStringLiteral("mobil")}});
    store->m_labels.insert(QStringLiteral("en"), {{QStringLiteral("home"), QStringLiteral("home")},
                                                  {QStringLiteral("work"), QStringLiteral("work")},
                                                  {QStringLiteral("mobile"), QStringLiteral("mobile")}});
    const QJsonObject labels =
        fixture.description().value(QLatin1String("phoneBook")).toObject().value(QLatin1String("labels")).toObject();
    for (auto language = labels.begin(); language != labels.end(); ++language) {
        const QJsonObject byType = language.value().toObject();
        QMap<QString, QString> texts;
        for (auto type = byType.begin(); type != byType.end(); ++type)
            texts.insert(type.key(), type.value().toString());
        // A language from the fixture replaces the built-in map as a whole. If its "de" lists just
        // "home", the built-in "geschäftlich" is gone and label gives back the raw "work".
        store->m_labels.insert(language.key(), texts);
    }

    // Without classic.json the format stays None: writeEntry then refuses, and PhoneBookWebcm
    // returns nothing for commands and page alike.
    if (const std::optional<QByteArray> classic = fixture.read(QStringLiteral("classic.json"), QStringLiteral("phonebook"))) {
        QJsonParseError error;
        const QJsonObject root = QJsonDocument::fromJson(*classic, &error).object();
        // A failed parse leaves root empty, so this test has to precede the format test, which
        // would otherwise blame a missing format.
        if (error.error != QJsonParseError::NoError)
            return malformedFixture(QStringLiteral("classic.json: %1").arg(error.errorString()));
        const QString format = root.value(QLatin1String("format")).toString();
        if (format == QLatin1String("one number"))
            store->m_format = Format::OneNumber;
        else if (format == QLatin1String("three numbers"))
            store->m_format = Format::ThreeNumbers;
        else
            return malformedFixture(QStringLiteral("format \"%1\" is neither \"one number\" nor \"three numbers\"").arg(format));
        for (const QJsonValue &each : root.value(QLatin1String("entries")).toArray()) {
            Result<FakePhoneBookEntry> entry = entryFromJson(each.toObject());
            if (!entry.ok())
                return entry.error();
            // Fixture entries are taken as they stand; the limits of checkLocked apply to
            // writeEntry.
            store->m_entries.append(*entry);
        }
        // The mutex is not held here: the store has not been returned yet, so no other thread can
        // reach it.
        store->sortLocked();
    }

    const QString folder = fixture.pathOf(QString(), QStringLiteral("phonebook"));
    static const QRegularExpression numbered(QStringLiteral("^[0-9]+$"));
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        // completeBaseName cuts at the last dot, so "0.xml" gives the id "0", while "1.2.xml"
        // gives "1.2" and fails the load.
        if (!numbered.match(file.completeBaseName()).hasMatch())
            return malformedFixture(QStringLiteral("%1 is not named by a phone-book id").arg(file.fileName()));
        std::optional<QByteArray> document = fixture.read(file.fileName(), QStringLiteral("phonebook"));
        if (!document)
            return malformedFixture(QStringLiteral("%1 cannot be read").arg(file.fileName()));
        store->m_documents.insert(file.completeBaseName(), *document);
    }
    return store;
}

PhoneBookStore::Format PhoneBookStore::classicFormat() const
{
    QMutexLocker lock(&m_mutex);
    // load alone sets the format, so a caller can read it once and go on relying on it between
    // later calls.
    return m_format;
}

QList<FakePhoneBookEntry> PhoneBookStore::classicEntries() const
{
    QMutexLocker lock(&m_mutex);
    // The caller gets its own list and can walk it without the lock while other threads write.
    return m_entries;
}

QString PhoneBookStore::label(const QString &type, const QString &language) const
{
    QMutexLocker lock(&m_mutex);
    // Two fallbacks are at work: an unknown language uses the "de" map, and an unknown type comes
    // back unchanged. With the built-in labels, "work" in "fr" gives "geschäftlich" and "fax"
    // gives "fax".
    return m_labels.value(language, m_labels.value(QStringLiteral("de"))).value(type, type);
}

bool PhoneBookStore::precedes(const FakePhoneBookEntry &a, const FakePhoneBookEntry &b, Format format)
{
    // Each criterion decides only if the earlier ones tie. Equal entries must give false in both
    // directions, since std::stable_sort requires a strict order.
    if (a.important != b.important)
        return a.important;
    const QList<uint> keyA = sortKey(a.name, format);
    const QList<uint> keyB = sortKey(b.name, format);
    if (keyA != keyB)
        return std::lexicographical_compare(keyA.cbegin(), keyA.cend(), keyB.cbegin(), keyB.cend());
    if (format == Format::ThreeNumbers) {
        // Equal names go by speed dial, ascending, with the home code compared first, then mobile,
        // then work. An entry without a home code comes before one with "05".
        for (const QString &type : {QStringLiteral("home"), QStringLiteral("mobile"), QStringLiteral("work")}) {
            const QString codeA = codeOf(a, type);
            const QString codeB = codeOf(b, type);
            if (codeA != codeB)
                return codeA < codeB;
        }
        return false;
    }
    // With one number the tie-break runs the other way: of two equal names, code "12" comes before
    // "05". value(0) gives a blank number if the list is empty.
    const QString codeA = a.numbers.value(0).code;
    const QString codeB = b.numbers.value(0).code;
    return codeA > codeB;
}

void PhoneBookStore::sortLocked()
{
    const Format format = m_format;
    // A stable sort keeps entries that precedes cannot tell apart in their present order, so their
    // positions do not swap on an unrelated write.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [format](const FakePhoneBookEntry &a, const FakePhoneBookEntry &b) { return precedes(a, b, format); });
}

// The caller holds the mutex. Nothing is changed here, and the first rule broken supplies the
// reason, so the order of the tests decides which message a client sees.
VoidResult PhoneBookStore::checkLocked(int position, const FakePhoneBookEntry &entry) const
{
    static const QRegularExpression code(QStringLiteral("^([0-9]{2})?$"));
    static const QRegularExpression vanity(QStringLiteral("^[A-Z0-9]{0,8}$"));
    if (m_refusingChanges)
        return refused(QStringLiteral("the box refuses changes"));
    // A position equal to the count is allowed, as it means a new entry.
    if (position < 0 || position > m_entries.size())
        return refused(QStringLiteral("no entry at position %1").arg(position));
    const bool threeNumbers = m_format == Format::ThreeNumbers;
    // The limit concerns new entries alone: with 100 entries, position 100 is refused while 0 to
    // 99 can still be replaced.
    if (!threeNumbers && position == m_entries.size() && m_entries.size() >= 100)
        return refused(QStringLiteral("the phone book is full"));
    // Blanks alone count as empty, but the length is taken untrimmed, in UTF-16 units.
    if (entry.name.trimmed().isEmpty() || entry.name.size() > (threeNumbers ? 31 : 19))
        return refused(QStringLiteral("the name is empty or too long"));
    if (entry.numbers.size() != (threeNumbers ? 3 : 1))
        return refused(QStringLiteral("the entry has %1 numbers").arg(entry.numbers.size()));
    bool anyNumber = false;
    for (const FakePhoneNumber &number : entry.numbers) {
        if (!validNumber(number.number) || !code.match(number.code).hasMatch() || !vanity.match(number.vanity).hasMatch())
            return refused(QStringLiteral("a number, speed dial or vanity the box does not take"));
        // A vanity needs a speed dial and a speed dial needs a number, so a slot without a number
        // must be blank in all three fields.
        if ((!number.vanity.isEmpty() && number.code.isEmpty()) || (!number.code.isEmpty() && number.number.isEmpty()))
            return refused(QStringLiteral("a vanity without speed dial, or a speed dial without number"));
        if (!threeNumbers && number.code.isEmpty())
            return refused(QStringLiteral("a number without speed dial"));
        anyNumber = anyNumber || !number.number.isEmpty();
        if (number.code.isEmpty())
            continue;
        // Speed dials are compared across the whole book, against each number of the other
        // entries.
        for (int other = 0; other < m_entries.size(); ++other) {
            // Skipping the entry being replaced lets it keep its own speed dial. For a new entry
            // position equals the count, so nothing is skipped.
            if (other == position)
                continue;
            for (const FakePhoneNumber &taken : m_entries.at(other).numbers) {
                if (taken.code == number.code)
                    return refused(QStringLiteral("speed dial %1 is taken").arg(number.code));
            }
        }
    }
    // Matters for three numbers, where each slot may be blank by itself but not all of them
    // together.
    if (!anyNumber)
        return refused(QStringLiteral("the entry has no number"));
    return {};
}

VoidResult PhoneBookStore::writeEntry(int position, const FakePhoneBookEntry &entry)
{
    QMutexLocker lock(&m_mutex);
    if (m_format == Format::None)
        return refused(QStringLiteral("the box has no classic phone book"));
    if (VoidResult checked = checkLocked(position, entry); !checked.ok())
        return checked;
    if (position == m_entries.size())
        m_entries.append(entry);
    else
        m_entries.replace(position, entry);
    // The entry may end up elsewhere than at position. Appending "Bob" at 2 after "Anna" and
    // "Carl", none of them important, puts it at 1 and moves "Carl" to 2.
    sortLocked();
    return {};
}

VoidResult PhoneBookStore::deleteEntry(int position)
{
    QMutexLocker lock(&m_mutex);
    if (m_refusingChanges)
        return refused(QStringLiteral("the box refuses changes"));
    // Unlike in writeEntry, the count itself is out of range. A store without a classic book has
    // no entries, so it refuses each position here.
    if (position < 0 || position >= m_entries.size())
        return refused(QStringLiteral("no entry at position %1").arg(position));
    // Removal keeps the rest in order, so no sort is needed, but each later entry moves down by
    // one position.
    m_entries.removeAt(position);
    return {};
}

QList<FakePhoneBookChange> PhoneBookStore::changes() const
{
    QMutexLocker lock(&m_mutex);
    return m_changes;
}

void PhoneBookStore::recordChange(const FakePhoneBookChange &change)
{
    QMutexLocker lock(&m_mutex);
    // writeEntry and deleteEntry do not log themselves; whoever carries out a command has to call
    // this, for refused changes too.
    m_changes.append(change);
}

void PhoneBookStore::setRefusingChanges(bool refusing)
{
    QMutexLocker lock(&m_mutex);
    m_refusingChanges = refusing;
}

QStringList PhoneBookStore::documentIds() const
{
    QMutexLocker lock(&m_mutex);
    return m_documents.keys();
}

std::optional<QByteArray> PhoneBookStore::document(const QString &phonebookId) const
{
    QMutexLocker lock(&m_mutex);
    // Testing contains first keeps an unknown id apart from a stored document that is empty.
    if (!m_documents.contains(phonebookId))
        return std::nullopt;
    return m_documents.value(phonebookId);
}

std::optional<QByteArray> PhoneBookStore::exportDocument(const QString &phonebookId) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_documents.contains(phonebookId))
        return std::nullopt;
    const QByteArray document = m_documents.value(phonebookId);
    // The cut affects this copy alone; document and contactNames still see the whole text. A cut
    // beyond the size returns everything, and 0 returns an empty document.
    return m_exportCut ? document.left(*m_exportCut) : document;
}

namespace {

// Each contact of a phone-book document, by its uniqueid (else its name), with its numbers as "type number".
QMap<QString, QStringList> contactNumbers(const QByteArray &document)
{
    QMap<QString, QStringList> contacts;
    QXmlStreamReader reader(document);
    QString uniqueId;
    QString name;
    QStringList numbers;
    bool inContact = false;
    // atEnd also turns true on a parse error, so a broken document yields the contacts closed
    // before the error.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView element = reader.name();
            if (element == QLatin1String("contact")) {
                inContact = true;
                uniqueId.clear();
                name.clear();
                numbers.clear();
            } else if (inContact && element == QLatin1String("uniqueid")) {
                uniqueId = reader.readElementText();
            } else if (inContact && element == QLatin1String("realName")) {
                name = reader.readElementText();
            } else if (inContact && element == QLatin1String("number")) {
                const QString type = reader.attributes().value(QLatin1String("type")).toString();
                const QString number = reader.readElementText();
                // Blank number elements are left out, so dropping one does not count as a loss.
                if (!number.isEmpty())
                    numbers.append(type + u' ' + number);
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("contact")) {
            inContact = false;
            // Stored at the closing tag, since uniqueid may follow the name and numbers. If two
            // contacts share a key, the later one replaces the earlier.
            contacts.insert(uniqueId.isEmpty() ? name : uniqueId, numbers);
        }
    }
    return contacts;
}

} // namespace

QStringList PhoneBookStore::losses(const QByteArray &before, const QByteArray &after)
{
    const QMap<QString, QStringList> had = contactNumbers(before);
    const QMap<QString, QStringList> has = contactNumbers(after);
    QStringList lost;
    for (auto contact = had.cbegin(); contact != had.cend(); ++contact) {
        if (!has.contains(contact.key())) {
            // A missing contact is reported once, without listing its numbers as well.
            lost.append(QStringLiteral("contact ") + contact.key());
            continue;
        }
        QStringList left = has.value(contact.key());
        for (const QString &number : contact.value()) {
            // removeOne uses up one match per number, so two equal numbers before and one after
            // give one loss. The type is part of the text: "home 123" turned into "work 123" is
            // reported as lost.
            if (!left.removeOne(number))
                lost.append(QStringLiteral("number %1 of %2").arg(number, contact.key()));
        }
    }
    return lost;
}

VoidResult PhoneBookStore::importDocument(const QString &phonebookId, const QByteArray &document, QStringList *lost)
{
    QXmlStreamReader reader(document);
    QStringList path;
    bool phonebook = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Refused as soon as the DTD is met, before the elements after it are read.
        if (reader.isDTD())
            return refused(QStringLiteral("a document with a DOCTYPE"));
        if (reader.isStartElement()) {
            // path holds the names of the open elements. It is empty only at the root, which must
            // be phonebooks, and has size 1 for the root's direct children, where a phonebook must
            // appear.
            if (path.isEmpty() && reader.name() != QLatin1String("phonebooks"))
                return refused(QStringLiteral("not a phone-book document"));
            if (path.size() == 1 && reader.name() == QLatin1String("phonebook"))
                phonebook = true;
            path.append(reader.name().toString());
        } else if (reader.isEndElement()) {
            path.removeLast();
        }
    }
    // The loop also ends on an error, so hasError tells a broken document from a finished one.
    if (reader.hasError() || !phonebook)
        return refused(QStringLiteral("the document is not a well-formed phone book"));
    QMutexLocker lock(&m_mutex);
    if (m_refusingImports)
        return refused(QStringLiteral("the box refuses imports"));
    // Must run before the insert, which overwrites the old document. An id not stored yet compares
    // as an empty document and loses nothing. losses takes no lock, so it can be called while the
    // mutex is held.
    if (lost)
        *lost = losses(m_documents.value(phonebookId), document);
    m_documents.insert(phonebookId, document);
    return {};
}

QStringList PhoneBookStore::contactNames(const QString &phonebookId) const
{
    // document takes the mutex itself and QMutex is not recursive, so locking here as well would
    // deadlock. Parsing then works on a copy, outside the lock.
    const std::optional<QByteArray> stored = document(phonebookId);
    QStringList names;
    if (!stored)
        return names;
    QXmlStreamReader reader(*stored);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("realName"))
            names.append(reader.readElementText());
    }
    return names;
}

void PhoneBookStore::setExportCut(std::optional<int> bytes)
{
    QMutexLocker lock(&m_mutex);
    m_exportCut = bytes;
}

void PhoneBookStore::setRefusingImports(bool refusing)
{
    QMutexLocker lock(&m_mutex);
    // This flag stops imports alone; classic writes and deletions follow m_refusingChanges.
    m_refusingImports = refusing;
}

QList<FirmwareCfgRequest> PhoneBookStore::firmwareCfgRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_firmwareCfgRequests;
}

void PhoneBookStore::recordFirmwareCfgRequest(const FirmwareCfgRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_firmwareCfgRequests.append(request);
}
