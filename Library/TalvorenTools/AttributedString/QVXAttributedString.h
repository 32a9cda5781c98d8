#pragma once

#include <QString>
#include <QVariant>

// A text with attributes for the whole of it (weight, colour, ...), as the
// list views show names. Sorts and compares like its plain text.
class QVXAttributedString
{
public:
    QVXAttributedString() = default;
    explicit QVXAttributedString(QString string, QVariantMap attributes = {});

    const QString &string() const { return m_string; }
    const QVariantMap &attributes() const { return m_attributes; }
    QString characters(qsizetype position, qsizetype length) const { return m_string.mid(position, length); }

    // Negative, zero or positive as the texts order.
    int compare(const QVXAttributedString &other) const { return compare(other.m_string); }
    int compare(const QString &other) const;
    int localizedCompare(const QVXAttributedString &other) const { return localizedCompare(other.m_string); }
    int localizedCompare(const QString &other) const;
    int caseInsensitiveCompare(const QVXAttributedString &other) const { return caseInsensitiveCompare(other.m_string); }
    int caseInsensitiveCompare(const QString &other) const;
    int localizedCaseInsensitiveCompare(const QVXAttributedString &other) const
    {
        return localizedCaseInsensitiveCompare(other.m_string);
    }
    int localizedCaseInsensitiveCompare(const QString &other) const;

    bool operator==(const QVXAttributedString &) const = default;

private:
    QString m_string;
    QVariantMap m_attributes;
};
