/*
 * Turns captured lpstat text into a queue name or a device target, and gives nullopt where the
 * text names none.
 */
#include "Parlovo/PrinterQueue/QVXLpstatOutput.h"

#include <QRegularExpression>

namespace QVXLpstatOutput {

QStringList lines(const QString &text)
{
    // CR LF stands first so that it matches as one break; with CR first, "a\r\nb" would give an
    // empty line between the two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

std::optional<QString> listedQueue(const QByteArray &output, const QString &name)
{
    static const QRegularExpression blank(QStringLiteral("[ \t]"));
    const QString wanted = name.toLower();
    for (const QString &line : lines(QString::fromUtf8(output))) {
        // The listed spelling is what the caller gets back, even where `name` is written in other
        // letter case.
        const QString firstWord = line.section(blank, 0, 0);
        if (firstWord.toLower() == wanted)
            return firstWord;
    }
    return std::nullopt;
}

std::optional<QString> deviceAfterScheme(const QByteArray &output, const QString &scheme)
{
    const QString text = QString::fromUtf8(output);
    const qsizetype at = text.indexOf(scheme);
    if (at < 0)
        return std::nullopt;
    QString rest = text.mid(at + scheme.size());
    // The URI ends its line.
    rest = lines(rest).value(0);
    return rest.trimmed();
}

} // namespace QVXLpstatOutput
