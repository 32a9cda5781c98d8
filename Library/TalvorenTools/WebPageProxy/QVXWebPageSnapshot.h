#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One cell of a table row: its class name and inner text, and what a table of
// entries spreads over rows (row span, the id of its first child element).
struct QVXWebPageCell
{
    QString className;
    QString text;
    int rowSpan = 1;
    QString firstChildId;

    bool operator==(const QVXWebPageCell &) const = default;
};

// An element of a loaded page, as it stood when the page had settled.
struct QVXWebPageElement
{
    QString id;
    QString tagName; // upper case, "INPUT"
    QMap<QString, QString> attributes;
    QString innerText;
    // The element's "value": the attribute, or for a text field, list or text
    // area what the page's scripts put into it. Nothing when it has none.
    std::optional<QString> value;
    // Check boxes and radio buttons only.
    std::optional<bool> checked;
    // A table row's cells; a table's rows.
    QList<QVXWebPageCell> cells;
    QList<QList<QVXWebPageCell>> rows;

    std::optional<QString> attribute(const QString &name) const;
};

// What a page showed once its scripts were done: every element with an id (the
// first one of each id, as the document's lookup by id finds it) and the
// document's outer HTML. Plain data: readable on any thread, long after the
// page is gone.
class QVXWebPageSnapshot
{
public:
    // The script that takes a snapshot in the page: it answers JSON text, also
    // for a failure, and never raises.
    static QString captureScript();
    // Reads the script's answer; anything of another shape is refused.
    static Result<QVXWebPageSnapshot> fromJson(const QByteArray &json);

    // Nothing when the page has no element with that id.
    const QVXWebPageElement *elementWithId(const QString &id) const;
    std::optional<QString> textForElementId(const QString &id) const;
    // The element's value; nothing when the element or its value is missing.
    std::optional<QString> valueForElementId(const QString &id) const;
    // The element's value when it has at least one character.
    std::optional<QString> nonEmptyValueForElementId(const QString &id) const;
    const QString &pageSource() const { return m_source; }
    qsizetype elementCount() const { return m_elements.size(); }

    // For pages made by hand (tests): a second element with the same id is ignored.
    void addElement(QVXWebPageElement element);
    void setPageSource(QString source) { m_source = std::move(source); }

private:
    QHash<QString, QVXWebPageElement> m_elements;
    QString m_source;
};
