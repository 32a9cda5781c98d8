/*
 * Turns the rendered phone-book page into entry maps in three steps. extractionScript supplies
 * JavaScript that, run in the page, returns a JSON snapshot; fromScriptResult checks it and builds
 * rows of cells; read walks those rows and yields the entries. Cells are recognised by their class
 * names, and the presence of the entry-count element decides between one number slot per entry and
 * three. A malformed snapshot fails as a whole in the second step, while a page without the table
 * passes as one without entries.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookPage.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Parlovo/TR064/QVXDialCode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QVXError unreadable(const QString &why)
{
    return QVXError(QVXFritzBoxPhoneBookErrorDomain, QVXFritzBoxPhoneBookErrorPageUnreadable,
                    QStringLiteral("The phone-book page could not be read: %1.").arg(why));
}

bool hasClass(const QVXFritzBoxPhoneBookPageCell &cell, const QString &name)
{
    // Compares whole class names, so "c1 odd" has the class "c1" but "c10" does not.
    return cell.className.split(u' ', Qt::SkipEmptyParts).contains(name);
}

// The rendered text without surrounding blanks; a lone no-break space is no text.
QString cellText(const QVXFritzBoxPhoneBookPageCell &cell)
{
    return cell.text.trimmed();
}

// The run of digits from the first decimal digit of an id ("uiEdit12" -> "12").
std::optional<QString> positionInId(const QString &id)
{
    qsizetype start = 0;
    while (start < id.size() && !(id.at(start) >= u'0' && id.at(start) <= u'9'))
        ++start;
    qsizetype end = start;
    while (end < id.size() && id.at(end) >= u'0' && id.at(end) <= u'9')
        ++end;
    if (end == start)
        return std::nullopt;
    // Going through a number drops leading zeros: "uiEdit007" gives "7", the same form as the
    // fallback position that read makes.
    return QString::number(id.mid(start, end - start).toULongLong());
}

// What one table row says. Position and name are optional so that a row without such a cell, or
// without digits in the id, can be told from one with a value.
struct RowValues
{
    QString speedDial;
    QString vanity;
    QString number;
    QString label;
    std::optional<QString> position;
    std::optional<QString> name;
    int rowSpan = 1;
    bool important = false;
};

RowValues valuesOf(const QVXFritzBoxPhoneBookPage::Row &row)
{
    RowValues values;
    bool positionCellSeen = false;
    for (const QVXFritzBoxPhoneBookPageCell &cell : row) {
        if (hasClass(cell, QStringLiteral("c1"))) {
            values.speedDial = QVXDialCode::speedDial(cellText(cell)).stored();
        } else if (hasClass(cell, QStringLiteral("c2"))) {
            values.vanity = QVXDialCode::vanity(cellText(cell)).stored();
        } else if (hasClass(cell, QStringLiteral("c3"))) {
            values.number = cellText(cell);
        } else if (hasClass(cell, QStringLiteral("c4"))) {
            if (!positionCellSeen)
                values.position = positionInId(cell.firstChildId);
            // Set even when the id held no digits: only the first c4 cell may give the position,
            // and a later one must not stand in for it.
            positionCellSeen = true;
        } else if (hasClass(cell, QStringLiteral("c5"))) {
            values.name = cellText(cell);
            // The name cell spans all rows of its entry, so its span tells read how many rows
            // belong together.
            values.rowSpan = cell.rowSpan;
        } else if (hasClass(cell, QStringLiteral("c6"))) {
            values.important = cellText(cell) == QLatin1String("X");
        } else if (hasClass(cell, QStringLiteral("c7"))) {
            values.label = cellText(cell);
        }
    }
    return values;
}

QVariantMap numberSlot(const RowValues &values)
{
    QVariantMap slot;
    if (!values.speedDial.isEmpty())
        slot.insert(QVXPhoneBookSpeedDialKey, values.speedDial);
    if (!values.vanity.isEmpty())
        slot.insert(QVXPhoneBookVanityKey, values.vanity);
    // Inserted even when empty, so the map is never empty and slotFilled counts a slot holding
    // just a speed dial or vanity code as taken.
    slot.insert(QVXPhoneBookPhoneNumberKey, values.number);
    return slot;
}

bool slotFilled(const QVariantMap &entry, const QString &slotName)
{
    return !entry.value(slotName).toMap().isEmpty();
}

// The slot a row's number goes to: the one its label names while that is
// free, else the first free one, so that no number of the entry is lost.
QString slotForRow(const QVariantMap &entry, const QString &label)
{
    const QString named = QVXFritzBoxPhoneBookPageReader::slotForLabel(label);
    if (!named.isEmpty() && !slotFilled(entry, named))
        return named;
    // With two rows labelled "Mobil", the first takes the mobile slot and the second goes to home,
    // or to work if home is taken. An empty result means that all three slots are filled, and read
    // then stores nothing for the row.
    for (const QString &slotName : {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile}) {
        if (!slotFilled(entry, slotName))
            return slotName;
    }
    return {};
}

} // namespace

QString QVXFritzBoxPhoneBookPage::extractionScript()
{
    // The property names here must match those fromScriptResult looks up. A missing table leaves
    // rows null, whereas a table without rows gives an empty list; the result is a single string,
    // so it needs no conversion of nested script objects.
    return QStringLiteral(
        "(function () {\n"
        "  var page = { entryCount: document.getElementById('uiPostEntryXCount') !== null, rows: null };\n"
        "  var table = document.getElementById('tList');\n"
        "  if (table && table.rows) {\n"
        "    page.rows = [];\n"
        "    for (var i = 0; i < table.rows.length; ++i) {\n"
        "      var cells = [];\n"
        "      var row = table.rows[i];\n"
        "      for (var j = 0; j < row.cells.length; ++j) {\n"
        "        var cell = row.cells[j];\n"
        "        var first = cell.firstElementChild;\n"
        "        cells.push({ className: cell.className, text: cell.innerText, rowSpan: cell.rowSpan,\n"
        "                     firstChildId: first && first.id ? first.id : '' });\n"
        "      }\n"
        "      page.rows.push(cells);\n"
        "    }\n"
        "  }\n"
        "  return JSON.stringify(page);\n"
        "})()");
}

Result<QVXFritzBoxPhoneBookPage> QVXFritzBoxPhoneBookPage::fromScriptResult(const QString &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return unreadable(QStringLiteral("no snapshot"));
    const QJsonObject object = document.object();
    QVXFritzBoxPhoneBookPage page;
    if (!object.value(QLatin1String("entryCount")).isBool())
        return unreadable(QStringLiteral("no format mark"));
    page.hasEntryCountElement = object.value(QLatin1String("entryCount")).toBool();
    const QJsonValue rows = object.value(QLatin1String("rows"));
    // Null is the script's sign for a page without the table and no error: entryTable stays unset
    // and read returns no entries. A snapshot lacking the property altogether is undefined, not
    // null, and fails the list check below.
    if (rows.isNull())
        return page;
    if (!rows.isArray())
        return unreadable(QStringLiteral("rows are no list"));
    QList<Row> table;
    for (const QJsonValue &rowValue : rows.toArray()) {
        if (!rowValue.isArray())
            return unreadable(QStringLiteral("a row is no list"));
        Row row;
        for (const QJsonValue &cellValue : rowValue.toArray()) {
            const QJsonObject cellObject = cellValue.toObject();
            if (!cellValue.isObject() || !cellObject.value(QLatin1String("className")).isString() ||
                !cellObject.value(QLatin1String("text")).isString())
                return unreadable(QStringLiteral("a cell without class or text"));
            QVXFritzBoxPhoneBookPageCell cell;
            cell.className = cellObject.value(QLatin1String("className")).toString();
            cell.text = cellObject.value(QLatin1String("text")).toString();
            // Span and child id are optional, unlike class and text: they fall back to 1 and to an
            // empty string, from which positionInId gets no position.
            cell.rowSpan = cellObject.value(QLatin1String("rowSpan")).toInt(1);
            cell.firstChildId = cellObject.value(QLatin1String("firstChildId")).toString();
            row.append(cell);
        }
        table.append(row);
    }
    page.entryTable = table;
    return page;
}

namespace QVXFritzBoxPhoneBookPageReader {

QString slotForLabel(const QString &label)
{
    // Upper-casing in Qt ignores the user's locale, so one prefix table serves everywhere.
    // Prefixes also cover longer labels: "Geschäftlich" becomes "GESCHÄFTLICH" and names the work
    // slot. A label matching none returns an empty string, which sends slotForRow to the first
    // free slot.
    const QString upper = label.trimmed().toUpper();
    auto startsWithAny = [&upper](std::initializer_list<const char16_t *> prefixes) {
        for (const char16_t *prefix : prefixes) {
            if (upper.startsWith(QString::fromUtf16(prefix)))
                return true;
        }
        return false;
    };
    if (startsWithAny({u"PRIVAT", u"HOME", u"PRIVÉ", u"DOMICILE", u"CASA", u"PARTICULAR", u"THUIS", u"PRYWATNY", u"DOMOWY"}))
        return QVXPhoneBookLabelHome;
    if (startsWithAny({u"MOBIL", u"HANDY", u"CELL", u"PORTABLE", u"CELLULARE", u"MÓVIL", u"KOMÓRK"}))
        return QVXPhoneBookLabelMobile;
    if (startsWithAny({u"GESCHÄFT", u"GESCHAEFT", u"DIENST", u"WORK", u"BUSINESS", u"OFFICE", u"TRAVAIL", u"BUREAU",
                       u"PROFESSIONNEL", u"LAVORO", u"UFFICIO", u"TRABAJO", u"OFICINA", u"WERK", u"ZAKELIJK",
                       u"SŁUŻBOWY", u"PRACA"}))
        return QVXPhoneBookLabelWork;
    return {};
}

QVXFritzBoxPhoneBookPageContents read(const QVXFritzBoxPhoneBookPage &page)
{
    QVXFritzBoxPhoneBookPageContents contents;
    contents.newFormat = page.hasEntryCountElement;
    if (!page.entryTable)
        return contents;
    const QList<QVXFritzBoxPhoneBookPage::Row> &rows = *page.entryTable;
    contents.rowCount = int(rows.size());

    QVariantList entries;
    QVariantMap current;
    // Rows the entry in current still has to come, this one included; 0 means the next row opens a
    // new entry.
    int remaining = 0;
    // Row 0 is passed over as the heading, though rowCount includes it. The first later row with
    // fewer than two cells ends the list.
    for (int index = 1; index < rows.size(); ++index) {
        const QVXFritzBoxPhoneBookPage::Row &row = rows.at(index);
        if (row.size() < 2)
            break;
        const RowValues values = valuesOf(row);
        // Without a usable id, the position is the number of entries finished so far: after two
        // complete entries the next gets "2". Since current is appended only when complete, this
        // holds for entries of several rows too.
        const QString position = values.position.value_or(QString::number(entries.size()));

        // In the one-number format every row is an entry of its own, so spans and labels play no
        // part.
        if (!contents.newFormat) {
            QVariantMap entry;
            entry.insert(QVXPhoneBookLabelSingleNumber, numberSlot(values));
            entry.insert(QVXPhoneBookFritzIDKey, position);
            entry.insert(QVXPhoneBookNameKey, values.name.value_or(QString()));
            entry.insert(QVXPhoneBookImportantKey, values.important);
            entry.insert(QVXPhoneBookHasLabelsKey, false);
            entries.append(entry);
            continue;
        }

        // Only the first row of an entry supplies its position, name and importance. With a span
        // of 3, remaining starts at 3 and the entry is closed on the second row after this one.
        if (remaining <= 0) {
            current = {{QVXPhoneBookLabelWork, QVariantMap()},
                       {QVXPhoneBookLabelMobile, QVariantMap()},
                       {QVXPhoneBookLabelHome, QVariantMap()},
                       {QVXPhoneBookFritzIDKey, position},
                       {QVXPhoneBookNameKey, values.name.value_or(QString())},
                       {QVXPhoneBookImportantKey, values.important},
                       {QVXPhoneBookHasLabelsKey, true}};
            // A span that is not positive still makes an entry of this one row.
            remaining = std::max(values.rowSpan, 1);
        }
        // A row with none of the three values still counts towards the span but must not occupy a
        // slot, which a later row may need.
        if (!values.number.isEmpty() || !values.speedDial.isEmpty() || !values.vanity.isEmpty()) {
            const QString slotName = slotForRow(current, values.label);
            if (!slotName.isEmpty())
                current.insert(slotName, numberSlot(values));
        }
        if (--remaining == 0) {
            entries.append(current);
            // An empty current marks that no entry is open; without the clearing, the check after
            // the loop would append the last entry twice.
            current.clear();
        }
    }
    // A table that ends inside an entry's rows still yields what it showed of it.
    if (!current.isEmpty())
        entries.append(current);
    contents.entries = entries;
    return contents;
}

} // namespace QVXFritzBoxPhoneBookPageReader
