/*
 * Looks up response header fields and takes Content-Type apart into media type and charset.
 */
#include "Library/TalvorenTools/URLLoading/URLResponse.h"

QByteArray URLResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headerFields) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString URLResponse::mimeType() const
{
    const QByteArray type = header("Content-Type");
    const qsizetype semicolon = type.indexOf(';');
    // "Text/HTML; charset=utf-8" gives "text/html"; a missing header gives an empty string.
    return QString::fromLatin1(semicolon < 0 ? type : type.left(semicolon)).trimmed().toLower();
}

QString URLResponse::textEncodingName() const
{
    const QList<QByteArray> parts = header("Content-Type").split(';');
    // Part 0 is the media type, so parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size check keeps a single quote mark, which both starts and ends the value, from
        // counting as a pair.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromLatin1(value).trimmed();
    }
    return {};
}
