/*
 * Turns a loaded page into plain data through one JSON shape that both halves must keep: the
 * script gathers the source and the elements with an id inside the page, and fromJson rebuilds
 * them outside it. The page's scripts share the script's world, so the reader checks the types of
 * the fields it takes and gives up at the first mismatch, leaving no half-read snapshot. Lookups
 * afterwards work on the stored copies alone. A key renamed in the script has to be renamed in the
 * reader too.
 */
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Bounds on what a page can make the snapshot carry.
constexpr qsizetype maximumJsonBytes = 64 * 1024 * 1024;

// Runs in the page's main world. The page's own scripts share that world, so
// everything is read defensively and the answer is always JSON text.
const char *const captureScriptText = R"JS((function () {
  try {
    var maxElements = 20000, maxText = 65536, maxSource = 16777216;
    var cut = function (text, limit) {
      text = text === null || text === undefined ? '' : String(text);
      return text.length > limit ? text.slice(0, limit) : text;
    };
    var cellsOf = function (row) {
      var out = [], cells = row.cells || [];
      for (var i = 0; i < cells.length; i++) {
        var cell = cells[i], first = cell.firstElementChild;
        out.push({className: cut(cell.getAttribute('class'), 1024), text: cut(cell.innerText, maxText),
                  rowSpan: Number(cell.rowSpan) || 1, firstChildId: first && first.id ? cut(first.id, 1024) : ''});
      }
      return out;
    };
    var seen = Object.create(null), elements = [];
    var all = document.querySelectorAll('[id]');
    for (var i = 0; i < all.length && elements.length < maxElements; i++) {
      var e = all[i], id = e.id;
      if (typeof id !== 'string' || id === '' || seen[id]) continue;
      seen[id] = true;
      var tag = String(e.tagName).toUpperCase(), attributes = {};
      for (var j = 0; j < e.attributes.length; j++)
        attributes[e.attributes[j].name] = cut(e.attributes[j].value, maxText);
      var item = {id: id, tag: tag, attributes: attributes, text: cut(e.innerText, maxText)};
      var type = tag === 'INPUT' ? String(e.type).toLowerCase() : '';
      var checkable = type === 'checkbox' || type === 'radio';
      var value = e.getAttribute('value');
      if ((tag === 'INPUT' && !checkable) || tag === 'SELECT' || tag === 'TEXTAREA') {
        if (value !== null || e.value !== '') value = e.value;
      }
      if (value !== null) item.value = cut(value, maxText);
      if (checkable) item.checked = !!e.checked;
      if (tag === 'TR') item.cells = cellsOf(e);
      if (tag === 'TABLE') {
        item.rows = [];
        for (var r = 0; r < e.rows.length; r++) item.rows.push(cellsOf(e.rows[r]));
      }
      elements.push(item);
    }
    var root = document.documentElement;
    return JSON.stringify({ok: true, source: cut(root ? root.outerHTML : '', maxSource), elements: elements});
  } catch (error) {
    try { return JSON.stringify({ok: false, error: String(error)}); } catch (ignored) { return '{"ok":false}'; }
  }
})())JS";

QVXError malformed(const QString &what)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                    QStringLiteral("The page could not be read: %1.").arg(what));
}

// Gives nothing as soon as one cell is off, so a caller never gets a shortened row; an empty array
// is a valid row and gives an empty list.
std::optional<QList<QVXWebPageCell>> cellsFrom(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QVXWebPageCell> cells;
    for (const QJsonValue &item : value.toArray()) {
        const QJsonObject object = item.toObject();
        // A missing key reads as undefined and fails its type test just like a wrong type. A
        // non-object gave an empty object above, so testing isObject only now is harmless.
        if (!item.isObject() || !object.value(QLatin1String("className")).isString() ||
            !object.value(QLatin1String("text")).isString() || !object.value(QLatin1String("rowSpan")).isDouble() ||
            !object.value(QLatin1String("firstChildId")).isString())
            return std::nullopt;
        QVXWebPageCell cell;
        cell.className = object.value(QLatin1String("className")).toString();
        cell.text = object.value(QLatin1String("text")).toString();
        // toInt falls back to 1 for a number that is no whole int, and the clamp bounds the rest:
        // 2.5 becomes 1, 70000 becomes 65534, -3 becomes 0.
        cell.rowSpan = std::clamp(object.value(QLatin1String("rowSpan")).toInt(1), 0, 65534);
        cell.firstChildId = object.value(QLatin1String("firstChildId")).toString();
        cells.append(cell);
    }
    return cells;
}

// The id, tag, attributes and text are required; the other keys are optional, since the script
// leaves them out where they do not apply. JSON null is not undefined, so a null under an optional
// key is refused rather than taken as absent.
Result<QVXWebPageElement> elementFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject())
        return malformed(QStringLiteral("an element is no object"));
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue tag = object.value(QLatin1String("tag"));
    const QJsonValue attributes = object.value(QLatin1String("attributes"));
    const QJsonValue text = object.value(QLatin1String("text"));
    if (!id.isString() || id.toString().isEmpty() || !tag.isString() || !attributes.isObject() || !text.isString())
        return malformed(QStringLiteral("an element lacks its id, tag, attributes or text"));
    QVXWebPageElement element;
    element.id = id.toString();
    element.tagName = tag.toString();
    element.innerText = text.toString();
    const QJsonObject attributeObject = attributes.toObject();
    for (auto it = attributeObject.begin(); it != attributeObject.end(); ++it) {
        if (!it.value().isString())
            return malformed(QStringLiteral("an attribute is no text"));
        element.attributes.insert(it.key(), it.value().toString());
    }
    // The script sends no value for a text field with neither a value attribute nor content. A
    // field whose attribute is "a" but which has been cleared arrives as empty text, so absent and
    // empty stay apart.
    if (const QJsonValue elementValue = object.value(QLatin1String("value")); !elementValue.isUndefined()) {
        if (!elementValue.isString())
            return malformed(QStringLiteral("a value is no text"));
        element.value = elementValue.toString();
    }
    if (const QJsonValue checked = object.value(QLatin1String("checked")); !checked.isUndefined()) {
        if (!checked.isBool())
            return malformed(QStringLiteral("a checked state is no boolean"));
        element.checked = checked.toBool();
    }
    if (const QJsonValue cells = object.value(QLatin1String("cells")); !cells.isUndefined()) {
        std::optional<QList<QVXWebPageCell>> read = cellsFrom(cells);
        if (!read)
            return malformed(QStringLiteral("a row's cells are not readable"));
        element.cells = std::move(*read);
    }
    if (const QJsonValue rows = object.value(QLatin1String("rows")); !rows.isUndefined()) {
        if (!rows.isArray())
            return malformed(QStringLiteral("a table's rows are no list"));
        // A row without cells is still appended, as an empty list, so positions in rows match
        // those the script sent.
        for (const QJsonValue &row : rows.toArray()) {
            std::optional<QList<QVXWebPageCell>> read = cellsFrom(row);
            if (!read)
                return malformed(QStringLiteral("a table's row is not readable"));
            element.rows.append(std::move(*read));
        }
    }
    return element;
}

} // namespace

// An attribute that is present but empty gives empty text, not nothing. The name must match
// exactly, case included.
std::optional<QString> QVXWebPageElement::attribute(const QString &name) const
{
    const auto it = attributes.constFind(name);
    if (it == attributes.cend())
        return std::nullopt;
    return *it;
}

QString QVXWebPageSnapshot::captureScript()
{
    return QString::fromUtf8(captureScriptText);
}

Result<QVXWebPageSnapshot> QVXWebPageSnapshot::fromJson(const QByteArray &json)
{
    // Tested before parsing, so an oversized answer costs no document tree. The script's own caps
    // do not rule one out: 20000 elements of 65536 characters each come to far more than 64 MiB.
    if (json.size() > maximumJsonBytes)
        return malformed(QStringLiteral("the page is too large"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return malformed(QStringLiteral("the page's answer is no JSON object"));
    const QJsonObject object = document.object();
    // Only a JSON true passes; a missing "ok" or the text "true" counts as a failure.
    if (object.value(QLatin1String("ok")) != QJsonValue(true)) {
        // The script's last fallback carries no error text, which reads as empty here and picks
        // the general message. The cut at 200 characters bounds how much page-made text ends up in
        // the error.
        const QString reason = object.value(QLatin1String("error")).toString();
        return malformed(reason.isEmpty() ? QStringLiteral("the page's script failed")
                                          : QStringLiteral("the page's script failed (%1)").arg(reason.left(200)));
    }
    const QJsonValue source = object.value(QLatin1String("source"));
    const QJsonValue elements = object.value(QLatin1String("elements"));
    if (!source.isString() || !elements.isArray())
        return malformed(QStringLiteral("the page's answer lacks its source or elements"));
    QVXWebPageSnapshot snapshot;
    snapshot.m_source = source.toString();
    for (const QJsonValue &item : elements.toArray()) {
        Result<QVXWebPageElement> element = elementFrom(item);
        if (!element.ok())
            return element.error();
        snapshot.addElement(std::move(*element));
    }
    return snapshot;
}

// The pointer leads into the snapshot's own hash: use it before the snapshot is changed, replaced
// or destroyed, and copy the element to keep it longer.
const QVXWebPageElement *QVXWebPageSnapshot::elementWithId(const QString &id) const
{
    const auto it = m_elements.constFind(id);
    return it == m_elements.cend() ? nullptr : &*it;
}

std::optional<QString> QVXWebPageSnapshot::textForElementId(const QString &id) const
{
    const QVXWebPageElement *element = elementWithId(id);
    if (!element)
        return std::nullopt;
    return element->innerText;
}

std::optional<QString> QVXWebPageSnapshot::valueForElementId(const QString &id) const
{
    const QVXWebPageElement *element = elementWithId(id);
    if (!element)
        return std::nullopt;
    return element->value;
}

// Folds a missing element, a missing value and an empty one into nothing. Text is not trimmed, so
// a single space still counts as a value.
std::optional<QString> QVXWebPageSnapshot::nonEmptyValueForElementId(const QString &id) const
{
    std::optional<QString> value = valueForElementId(id);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// The first element of an id wins, matching the script's own rule, so a repeated id in an answer
// is skipped without failing the read.
void QVXWebPageSnapshot::addElement(QVXWebPageElement element)
{
    if (element.id.isEmpty() || m_elements.contains(element.id))
        return;
    // The key is a copy of its own, so it does not depend on the element handed over in the same
    // call.
    const QString id = element.id;
    m_elements.insert(id, std::move(element));
}
