/*
 * Assembles a page snapshot element by element, for tests that read pages without loading one.
 * Each adding method appends to the snapshot and returns the builder, so calls can be chained in
 * page order. The result is taken through page() or the implicit conversion; both hand out a
 * reference into the builder, which therefore has to outlive its use.
 */
#pragma once

#include "Library/TalvorenTools/WebPageProxy/QVXWebPageSnapshot.h"

#include <QString>

#include <initializer_list>
#include <utility>

// A page made by hand, as the page loader would have read it.
class PageBuilder
{
public:
    // Form fields with a value.
    PageBuilder &values(std::initializer_list<std::pair<const char *, const char *>> fields)
    {
        for (const auto &[id, value] : fields) {
            QVXWebPageElement element = make(id, "INPUT");
            element.value = QString::fromUtf8(value);
            // The value goes in twice, as the element's value and as its "value" attribute, so
            // readers of either find the same text.
            element.attributes.insert(QStringLiteral("value"), *element.value);
            m_page.addElement(element);
        }
        return *this;
    }

    // An element without a value.
    PageBuilder &element(const char *id, const char *tag = "DIV", const char *style = nullptr)
    {
        QVXWebPageElement element = make(id, tag);
        // A null style leaves the attribute out altogether, which differs from an empty style
        // passed as "".
        if (style)
            element.attributes.insert(QStringLiteral("style"), QString::fromUtf8(style));
        m_page.addElement(element);
        return *this;
    }

    PageBuilder &checkbox(const char *id, bool checked)
    {
        QVXWebPageElement element = make(id, "INPUT");
        element.checked = checked;
        m_page.addElement(element);
        return *this;
    }

    // A table row of (class name, text) cells.
    PageBuilder &row(const char *id, std::initializer_list<std::pair<const char *, const char *>> cells)
    {
        QVXWebPageElement element = make(id, "TR");
        // Cells are appended in the order given, so a test can rely on their index within the row.
        for (const auto &[className, text] : cells)
            element.cells.append({QString::fromUtf8(className), QString::fromUtf8(text), 1, QString()});
        m_page.addElement(element);
        return *this;
    }

    const QVXWebPageSnapshot &page() const { return m_page; }
    // Lets a builder chain be passed directly where a snapshot is expected. A temporary builder
    // lives until the end of that full expression, so the reference must not be kept beyond it.
    operator const QVXWebPageSnapshot &() const { return m_page; }

private:
    static QVXWebPageElement make(const char *id, const char *tag)
    {
        QVXWebPageElement element;
        element.id = QString::fromUtf8(id);
        element.tagName = QString::fromUtf8(tag);
        return element;
    }

    QVXWebPageSnapshot m_page;
};
