/*
 * Checks and decodes the raw bytes of a webcm command. parse() first goes over the whole input and
 * refuses it at the first bad byte, then splits it into fields and decodes names and values one by
 * one. Fields keep the order they were sent in, duplicates included, and value() returns the first
 * match.
 */
#include "tests/fakebox/web/WebcmForm.h"

#include <QStringDecoder>

namespace {

bool isUrlCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("-_.!~*'();/?:@&=+$,%").contains(c);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QVXError malformed(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 40, QStringLiteral("malformed webcm command: %1").arg(why));
}

QString decodeComponent(QByteArray component, const QByteArray &charset)
{
    // Has to come before the percent decoding: "a+b%2Bc" gives "a b+c", while the other order
    // would turn the escaped plus into a blank too.
    component.replace('+', ' ');
    QStringDecoder decoder(charset.constData());
    return decoder.decode(QByteArray::fromPercentEncoding(component));
}

} // namespace

Result<WebcmForm> WebcmForm::parse(const QByteArray &encoded, const QByteArray &charset)
{
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (!isUrlCharacter(c))
            return malformed(QStringLiteral("raw byte 0x%1 at %2").arg(quint8(c), 2, 16, QLatin1Char('0')).arg(i));
        // Both digits must lie within the input: in "a%2" the "%" is at 1, and 1 + 2 reaches the
        // size of 3, so it is refused.
        if (c == '%' && (i + 2 >= encoded.size() || !isHexDigit(encoded.at(i + 1)) || !isHexDigit(encoded.at(i + 2))))
            return malformed(QStringLiteral("broken escape at %1").arg(i));
    }
    // Checked once here, because decodeComponent() uses its decoder without asking whether it is
    // valid.
    if (!QStringDecoder(charset.constData()).isValid())
        return malformed(QStringLiteral("unknown charset %1").arg(QString::fromLatin1(charset)));
    WebcmForm form;
    // Splitting before decoding keeps an escaped "%26" or "%3D" inside its name or value. Empty
    // pieces, as in "a=1&&b=2", are skipped.
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // The first "=" separates, so "a=b=c" is "a" with "b=c". A field without one gets an empty
        // value, and has() still finds it.
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        form.m_fields.append({decodeComponent(name, charset), decodeComponent(value, charset)});
    }
    return form;
}

std::optional<QString> WebcmForm::value(const QString &name) const
{
    for (const auto &[fieldName, fieldValue] : m_fields) {
        if (fieldName == name)
            return fieldValue;
    }
    return std::nullopt;
}
