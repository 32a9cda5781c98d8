/*
 * Compares the plain text with another text, by code unit or by locale, with or without case; the
 * attributes play no part in the order.
 */
#include "Library/TalvorenTools/AttributedString/QVXAttributedString.h"

#include <QCollator>
#include <QLocale>

QVXAttributedString::QVXAttributedString(QString string, QVariantMap attributes)
    : m_string(std::move(string)), m_attributes(std::move(attributes))
{
}

int QVXAttributedString::compare(const QString &other) const
{
    // Goes by UTF-16 code units, so "Z" comes before "a".
    return m_string.compare(other);
}

int QVXAttributedString::localizedCompare(const QString &other) const
{
    return m_string.localeAwareCompare(other);
}

int QVXAttributedString::caseInsensitiveCompare(const QString &other) const
{
    return m_string.compare(other, Qt::CaseInsensitive);
}

int QVXAttributedString::localizedCaseInsensitiveCompare(const QString &other) const
{
    // A collator per thread: sorting a list compares many times.
    thread_local QCollator collator;
    // Read on each call, so that a changed default locale reaches collators that already exist in
    // other threads.
    const QLocale locale;
    if (collator.locale() != locale || collator.caseSensitivity() != Qt::CaseInsensitive) {
        collator.setLocale(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator.compare(m_string, other);
}
