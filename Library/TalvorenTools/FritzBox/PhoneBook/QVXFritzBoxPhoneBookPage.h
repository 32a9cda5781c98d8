#pragma once

#include "Platform/Result.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// What the classic phone-book page shows, as a page loader reads it from the
// rendered document: whether the page has the element "uiPostEntryXCount"
// (the three-number format) and the rows of the entry table "tList".
struct QVXFritzBoxPhoneBookPageCell
{
    QString className;
    QString text;          // the cell's rendered text
    int rowSpan = 1;
    QString firstChildId;  // the id of the cell's first element, if any
};

struct QVXFritzBoxPhoneBookPage
{
    using Row = QList<QVXFritzBoxPhoneBookPageCell>;

    bool hasEntryCountElement = false;
    // Nothing when the page has no entry table; the header row first.
    std::optional<QList<Row>> entryTable;

    // A script that, run in the loaded page, answers its snapshot as JSON text.
    static QString extractionScript();
    // The snapshot from that script's answer; anything else fails.
    static Result<QVXFritzBoxPhoneBookPage> fromScriptResult(const QString &json);
};

// The entries of a classic phone-book page.
struct QVXFritzBoxPhoneBookPageContents
{
    bool newFormat = false;
    // In page order; nothing when the page has no entry table.
    std::optional<QVariantList> entries;
    // Rows of the entry table, header included.
    int rowCount = 0;
};

namespace QVXFritzBoxPhoneBookPageReader {

// Reads the rows cell by cell (classes "c1" speed dial, "c2" vanity, "c3"
// number, "c4" position from the id of its first element, "c5" name and the
// entry's row span, "c6" "X" for important, "c7" the number's label). An
// entry without a readable position takes its place on the page.
QVXFritzBoxPhoneBookPageContents read(const QVXFritzBoxPhoneBookPage &page);

// The slot a number label names, in the box's languages ("privat", "home",
// "geschäftlich", "work", "mobil", "mobile", ...); empty for a label it does not know.
QString slotForLabel(const QString &label);

} // namespace QVXFritzBoxPhoneBookPageReader
