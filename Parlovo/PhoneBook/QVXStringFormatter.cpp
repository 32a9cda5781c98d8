/*
 * Applies one set of rules (length, allowed characters, upper case, emptiness) to a field's text
 * and converts between that text and the stored value with its fixed parts. validate() compares
 * the input with the text remembered since attach() and sends short changes through the strict
 * partialString(), longer ones through the lenient filtered(). objectValue() builds on filtered()
 * as well and then adds the format, which editingString() takes off again.
 */
#include "Parlovo/PhoneBook/QVXStringFormatter.h"

#include "Platform/Localized.h"

#include <QLineEdit>

namespace {

const QString placeholder = QStringLiteral("%@");

QVXError formatterError(int code, const char *key)
{
    return QVXError(QVXStringFormatterErrorDomain, code, Localized::string(QString::fromLatin1(key)));
}

} // namespace

QVXStringFormatter::QVXStringFormatter(QObject *parent)
    : QValidator(parent)
{
}

void QVXStringFormatter::setFormat(const QString &format)
{
    m_format = format;
    // A plain format ends the dial-code rule, so both conversions go back to working on the text
    // of the format.
    m_dialCode.reset();
}

void QVXStringFormatter::setDialCode(QVXDialCode::Kind kind)
{
    m_format = QVXDialCode::prefix(kind) + placeholder;
    m_dialCode = kind;
}

QString QVXStringFormatter::fixedPrefix() const
{
    const qsizetype at = m_format.indexOf(placeholder);
    // A format without the placeholder counts as all prefix, and its suffix is empty.
    return at < 0 ? m_format : m_format.left(at);
}

QString QVXStringFormatter::fixedSuffix() const
{
    const qsizetype at = m_format.indexOf(placeholder);
    return at < 0 ? QString() : m_format.mid(at + placeholder.size());
}

QString QVXStringFormatter::stringForObjectValue(const QVariant &value)
{
    // Only an actual string counts: the number 5 gives an empty text, not "5".
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

QString QVXStringFormatter::editingString(const QString &value) const
{
    if (m_format.isEmpty())
        return value;
    if (!m_format.contains(placeholder))
        return QString();
    const QString prefix = fixedPrefix();
    const QString suffix = fixedSuffix();
    // With the format "**7%@" the value "**" is shorter than the prefix of three, so there is
    // nothing to edit.
    if (value.size() < prefix.size() + suffix.size())
        return QString();
    if (m_dialCode)
        return QVXDialCode::parse(*m_dialCode, value).code();
    QString text = value;
    // Each fixed part is removed only where it is present: with the format "(%@)" the value "(12"
    // gives "12".
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
    return text;
}

Result<QString> QVXStringFormatter::partialString(const QString &text) const
{
    if (text.isEmpty() && !m_emptyAllowed)
        return formatterError(QVXStringFormatterEmptyStringDisallowed, "emptyStringDisallowed");
    const QString kept = m_uppercaseOnly ? text.toUpper() : text;
    // Upper case may lengthen a text (ß gives SS), so the length is checked on what is kept.
    if (m_maximumLength > 0 && kept.size() > m_maximumLength)
        return formatterError(QVXStringFormatterMaximumLengthExceeded, "maximumLengthExceeded");
    if (m_allowed) {
        // The check runs on the upper-cased text, so with upper case on the allowed characters
        // must include the capitals.
        for (const QChar c : kept) {
            if (!m_allowed->contains(c))
                return formatterError(QVXStringFormatterHasDisallowedCharacters, "hasDisallowedCharacters");
        }
    }
    return kept;
}

QString QVXStringFormatter::filtered(const QString &text) const
{
    // Characters are dropped before the text is cut, so that a dropped blank
    // never costs an allowed character its place.
    QString kept;
    kept.reserve(text.size());
    // With digits allowed and a maximum length of 4, "03 123" becomes "0312": the blank goes
    // first, then the fifth digit.
    for (const QChar c : m_uppercaseOnly ? text.toUpper() : text) {
        if (!m_allowed || m_allowed->contains(c))
            kept.append(c);
    }
    if (m_maximumLength > 0 && kept.size() > m_maximumLength)
        kept.truncate(m_maximumLength);
    return kept;
}

Result<QString> QVXStringFormatter::objectValue(const QString &text) const
{
    if (text.isEmpty()) {
        if (m_emptyAllowed)
            return QString();
        return formatterError(QVXStringFormatterEmptyStringDisallowed, "emptyStringDisallowed");
    }
    const QString kept = filtered(text);
    if (m_format.isEmpty())
        return kept;
    // A text whose characters were all dropped counts as empty here, so the value does not consist
    // of the fixed parts alone.
    if (kept.isEmpty() && m_emptyAllowed)
        return QString();
    if (m_dialCode)
        return QVXDialCode::parse(*m_dialCode, kept).stored();
    QString value = m_format;
    // Replacing by position fills the first placeholder only and leaves a "%@" in the user's own
    // text as it is.
    return value.replace(value.indexOf(placeholder), placeholder.size(), kept);
}

void QVXStringFormatter::attach(QLineEdit *field)
{
    if (m_field)
        disconnect(m_field, nullptr, this, nullptr);
    m_field = field;
    m_fieldText = field ? field->text() : QString();
    if (!field)
        return;
    field->setValidator(this);
    // QLineEdit validates a change before it emits textChanged, so during validate() m_fieldText
    // still holds the text from before the change.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_fieldText = text; });
}

// Strips the common start and end of the old and new text and counts what is left of the new one.
// From "0301" to "03991" the start "03" and the end "1" match, leaving 2.
qsizetype QVXStringFormatter::insertedLength(const QString &text) const
{
    const qsizetype shorter = qMin(text.size(), m_fieldText.size());
    qsizetype prefix = 0;
    while (prefix < shorter && text.at(prefix) == m_fieldText.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The end may not reach into the start already matched: from "11" to "111" the start takes
    // both old characters, the end none, and the result is 1.
    while (suffix < shorter - prefix && text.at(text.size() - 1 - suffix) == m_fieldText.at(m_fieldText.size() - 1 - suffix))
        ++suffix;
    return text.size() - prefix - suffix;
}

// The answer is Acceptable or Invalid, never Intermediate. Without attach() the remembered text
// stays empty, and any input longer than one character is treated as a paste.
QValidator::State QVXStringFormatter::validate(QString &input, int &position) const
{
    if (insertedLength(input) > 1) {
        const QString kept = filtered(input);
        if (kept.isEmpty() && !m_emptyAllowed) {
            emit refused(formatterError(QVXStringFormatterEmptyStringDisallowed, "emptyStringDisallowed"));
            return Invalid;
        }
        // The caret goes behind what is kept of the text before it: in "030 1234" with blanks not
        // allowed, position 8 becomes 7.
        position = int(qMin(filtered(input.left(position)).size(), kept.size()));
        input = kept;
        return Acceptable;
    }
    // A deletion inserts nothing and comes here too, so removing the last character is refused
    // when the text may not be empty.
    const Result<QString> kept = partialString(input);
    if (!kept.ok()) {
        emit refused(kept.error());
        return Invalid;
    }
    input = *kept;
    return Acceptable;
}

void QVXStringFormatter::fixup(QString &input) const
{
    input = filtered(input);
}
