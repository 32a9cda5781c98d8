/*
 * Collects form fields and files as ready-made header and data pairs, then joins them into one
 * body. Names are escaped and content types put on one line when a part is added, so encode only
 * has to pick a boundary and frame the parts. It changes no state and can be called repeatedly.
 */
#include "Library/TalvorenTools/URLLoading/MultipartFormData.h"

namespace {

QByteArray disposition(const QString &name)
{
    return "Content-Disposition: form-data; name=" + MultipartFormData::quotedParameter(name);
}

// Header field values must not break their line.
QByteArray singleLine(QByteArray value)
{
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    return value;
}

} // namespace

void MultipartFormData::addField(const QString &name, const QString &value)
{
    m_parts.append({disposition(name), value.toUtf8()});
}

void MultipartFormData::addFile(const QString &name, const QString &fileName, const QByteArray &contentType,
                                const QByteArray &data)
{
    // The header block is kept without its closing line break; encode adds that and the blank line
    // before the data.
    const QByteArray headers = disposition(name) + "; filename=" + quotedParameter(fileName) +
                               "\r\nContent-Type: " + singleLine(contentType);
    m_parts.append({headers, data});
}

QByteArray MultipartFormData::quotedParameter(const QString &value)
{
    QByteArray quoted = value.toUtf8();
    // The replacements contain none of the three characters, so their order doesn't matter. A '%'
    // already in the value stays as it is.
    quoted.replace('"', "%22");
    quoted.replace('\r', "%0D");
    quoted.replace('\n', "%0A");
    return '"' + quoted + '"';
}

MultipartFormData::Encoded MultipartFormData::encode(const QByteArray &preferredBoundary) const
{
    auto occursInParts = [this](const QByteArray &boundary) {
        for (const Part &part : m_parts) {
            if (part.headers.contains(boundary) || part.data.contains(boundary))
                return true;
        }
        return false;
    };
    QByteArray boundary = preferredBoundary;
    // Suffixes count up in hexadecimal: if a part holds "B", then "B_1" is tried, and the tenth
    // try is "B_a". Headers are searched as well as data.
    for (int suffix = 1; occursInParts(boundary); ++suffix)
        boundary = preferredBoundary + '_' + QByteArray::number(suffix, 16);

    Encoded encoded;
    encoded.boundary = boundary;
    encoded.contentType = "multipart/form-data; boundary=" + boundary;
    encoded.body = "--" + boundary + "\r\n";
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        // The line break before a boundary belongs to the delimiter, so the data keeps its exact
        // bytes, even if it ends in a line break itself.
        if (i > 0)
            encoded.body += "\r\n--" + boundary + "\r\n";
        encoded.body += m_parts.at(i).headers + "\r\n\r\n" + m_parts.at(i).data;
    }
    encoded.body += "\r\n--" + boundary + "--\r\n";
    return encoded;
}
