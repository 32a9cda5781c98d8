/*
 * Checks party numbers and converts the page header to and from code page 850, falling back to
 * Latin-1 in both directions when Qt has no such codec.
 */
#include "wexmurefax/CapiConnectionSettings.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

constexpr char HeaderEncoding[] = "IBM850";

} // namespace

bool CapiConnectionSettings::isDialString(const QByteArray &number)
{
    // all_of is true for an empty number, hence the separate test. "+49" fails because of the plus
    // sign.
    return !number.isEmpty() && number.size() <= MaxNumberDigits
           && std::all_of(number.begin(), number.end(),
                          [](char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; });
}

QByteArray CapiConnectionSettings::headerInfoFor(const QString &text)
{
    QStringEncoder encoder(HeaderEncoding);
    const QByteArray encoded = encoder.isValid() ? QByteArray(encoder(text)) : text.toLatin1();
    // Both encodings use one byte per character, so the cut never splits one.
    return encoded.left(MaxHeaderInfoBytes);
}

QString CapiConnectionSettings::headerInfoText() const
{
    QStringDecoder decoder(HeaderEncoding);
    return decoder.isValid() ? QString(decoder(headerInfo)) : QString::fromLatin1(headerInfo);
}
