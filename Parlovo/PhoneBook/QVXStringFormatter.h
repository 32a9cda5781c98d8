#pragma once

#include "Parlovo/TR064/QVXDialCode.h"
#include "Platform/Result.h"

#include <QPointer>
#include <QString>
#include <QValidator>
#include <QVariant>

#include <optional>

class QLineEdit;

inline const QString QVXStringFormatterErrorDomain = QStringLiteral("QVXStringFormatterErrorDomain");

enum QVXStringFormatterErrorCode {
    QVXStringFormatterMaximumLengthExceeded = 1,
    QVXStringFormatterHasDisallowedCharacters = 2,
    QVXStringFormatterEmptyStringDisallowed = 3,
};

// The text of one field of the phone-book editor: a maximum length, the
// characters allowed, upper case, and a display format around the user's text
// (the "**7" of a speed dial). It converts three ways: what may be typed (a
// typed character that breaks a rule is refused, with the error saying which),
// the value a finished text stands for (cut, upper-cased, filtered, put into
// the format), and the text to edit for a value (the format taken off again).
//
// As a field's validator it refuses a typed character that breaks a rule and
// reports why through `refused`; text that arrives several characters at once
// (a paste, a drop) is filtered like a final value instead, so a pasted
// "030 1234 567" becomes "0301234567" rather than nothing.
class QVXStringFormatter : public QValidator
{
    Q_OBJECT

public:
    explicit QVXStringFormatter(QObject *parent = nullptr);

    // 0: no limit.
    int maximumLength() const { return m_maximumLength; }
    void setMaximumLength(int length) { m_maximumLength = qMax(0, length); }
    // Nothing: every character is allowed.
    const std::optional<QString> &allowedCharacters() const { return m_allowed; }
    void setAllowedCharacters(std::optional<QString> characters) { m_allowed = std::move(characters); }
    bool isEmptyStringAllowed() const { return m_emptyAllowed; }
    void setEmptyStringAllowed(bool allowed) { m_emptyAllowed = allowed; }
    bool isUppercaseOnly() const { return m_uppercaseOnly; }
    void setUppercaseOnly(bool uppercase) { m_uppercaseOnly = uppercase; }
    // A display format with one "%@" for the user's text; empty: none.
    const QString &format() const { return m_format; }
    void setFormat(const QString &format);
    // The format of a speed dial ("**7%@") or a vanity ("**8%@"), whose values
    // follow the one rule of QVXDialCode.
    void setDialCode(QVXDialCode::Kind kind);

    // A string stands for itself; anything else for nothing.
    static QString stringForObjectValue(const QVariant &value);
    // The text to edit for a value: the value without the format's fixed parts
    // where they are present; empty when the value is shorter than them.
    QString editingString(const QString &value) const;
    // While typing: the text as it is kept (upper-cased), or the rule it breaks.
    Result<QString> partialString(const QString &text) const;
    // The value a finished text stands for. Only an empty text that may not be
    // empty fails; anything else is filtered, cut and put into the format.
    Result<QString> objectValue(const QString &text) const;
    // What a paste keeps of a text: the allowed characters, upper-cased, cut to the length.
    QString filtered(const QString &text) const;

    // Watches the field's text so that validate can tell a paste from a typed character.
    void attach(QLineEdit *field);

    State validate(QString &input, int &position) const override;
    void fixup(QString &input) const override;

signals:
    // A typed text was refused (QVXStringFormatterErrorDomain).
    void refused(const QVXError &error) const;

private:
    QString fixedPrefix() const;
    QString fixedSuffix() const;
    // The number of characters `text` has beyond the field's text before the change.
    qsizetype insertedLength(const QString &text) const;

    int m_maximumLength = 0;
    std::optional<QString> m_allowed;
    bool m_emptyAllowed = true;
    bool m_uppercaseOnly = false;
    QString m_format;
    std::optional<QVXDialCode::Kind> m_dialCode;
    QPointer<QLineEdit> m_field;
    QString m_fieldText;
};
