/*
 * Splits a multipart body into named parts and refuses whatever departs from the expected form,
 * with an error that says why. parse() takes the boundary from the content type, then walks the
 * body from one separator to the next, reading each part's headers and keeping its data byte for
 * byte. Any fault discards the parts read so far, so a caller gets a complete form or none. The
 * helper parameter() reads the quoted values of a part's headers.
 */
#include "tests/fakebox/web/MultipartForm.h"

#include <QRegularExpression>

namespace {

QVXError malformed(const QString &why)
{
    return QVXError(QStringLiteral("FakeBox"), 64, QStringLiteral("multipart body: %1").arg(why));
}

// A quoted parameter's value, undoing the escapes browsers use.
std::optional<QString> parameter(const QByteArray &header, const QByteArray &name)
{
    // The name must follow the start or a semicolon, otherwise looking for "name" would also find
    // the end of "filename".
    const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(header));
    if (!match.hasMatch())
        return std::nullopt;
    QString value = match.captured(1);
    // Just these three escapes are undone, and only in upper case: "%0d" and "%20" stay as they
    // are.
    value.replace(QLatin1String("%22"), QLatin1String("\""));
    value.replace(QLatin1String("%0D"), QLatin1String("\r"));
    value.replace(QLatin1String("%0A"), QLatin1String("\n"));
    return value;
}

} // namespace

Result<MultipartForm> MultipartForm::parse(const QByteArray &contentType, const QByteArray &body)
{
    // The back reference demands a closing quote exactly when there was an opening one, so
    // boundary=abc and boundary="abc" both give abc.
    static const QRegularExpression type(QStringLiteral("^multipart/form-data;\\s*boundary=(\"?)([^\";]+)\\1\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch typeMatch = type.match(QString::fromLatin1(contentType));
    if (!typeMatch.hasMatch())
        return malformed(QStringLiteral("no multipart/form-data type with a boundary"));
    MultipartForm form;
    form.m_boundary = typeMatch.captured(2).toLatin1();
    const QByteArray opening = "--" + form.m_boundary + "\r\n";
    // The line break before the dashes belongs to the separator, so it does not end up in the
    // part's data.
    const QByteArray separator = "\r\n--" + form.m_boundary;
    if (!body.startsWith(opening))
        return malformed(QStringLiteral("the body does not open with the boundary"));

    qsizetype position = opening.size();
    for (;;) {
        // At the top of each round, position is the first byte of a part's headers.
        const qsizetype end = body.indexOf(separator, position);
        if (end < 0)
            return malformed(QStringLiteral("a part without closing boundary"));
        const QByteArray raw = body.mid(position, end - position);
        const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return malformed(QStringLiteral("a part without headers"));
        Part part;
        // Splitting at LF leaves a CR on each line, which trimmed() removes.
        for (const QByteArray &line : raw.left(headerEnd).split('\n')) {
            const QByteArray header = line.trimmed();
            if (header.toLower().startsWith("content-disposition:")) {
                // 20 is the length of "content-disposition:", as 13 below is that of
                // "content-type:"; 10 is that of "form-data;". Header names may be in any case,
                // but "form-data;" must be in lower case.
                const QByteArray value = header.mid(20).trimmed();
                if (!value.startsWith("form-data;"))
                    return malformed(QStringLiteral("a part that is not form-data"));
                const std::optional<QString> name = parameter(value.mid(10), "name");
                if (!name)
                    return malformed(QStringLiteral("a part without name"));
                part.name = *name;
                part.fileName = parameter(value.mid(10), "filename");
            } else if (header.toLower().startsWith("content-type:")) {
                part.contentType = header.mid(13).trimmed();
            } else if (!header.isEmpty()) {
                return malformed(QStringLiteral("an unknown part header"));
            }
        }
        // Catches an empty quoted name as well as a missing header, since parameter() accepts
        // name="".
        if (part.name.isEmpty())
            return malformed(QStringLiteral("a part without Content-Disposition"));
        // Skips the four bytes of the blank line; nothing after them is trimmed or decoded.
        part.data = raw.mid(headerEnd + 4);
        form.m_parts.append(part);

        position = end + separator.size();
        if (body.mid(position, 2) == "--") {
            const QByteArray rest = body.mid(position + 2);
            // One line break may follow the closing boundary, and nothing else.
            if (!rest.isEmpty() && rest != "\r\n")
                return malformed(QStringLiteral("bytes after the closing boundary"));
            return form;
        }
        // With boundary "abc" the search also stops at "--abcd"; the "d" where a line break
        // belongs makes that an error.
        if (body.mid(position, 2) != "\r\n")
            return malformed(QStringLiteral("a boundary inside a part"));
        position += 2;
    }
}

// Gives the first of several parts with the same name, or null. The pointer leads into this form's
// list, so it must not be used after the form is gone.
const MultipartForm::Part *MultipartForm::part(const QString &name) const
{
    for (const Part &each : m_parts) {
        if (each.name == name)
            return &each;
    }
    return nullptr;
}
