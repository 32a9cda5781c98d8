#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A multipart/form-data body (RFC 7578) as a browser sends a form: text fields
// and files, framed by a boundary that occurs nowhere in the parts.
class MultipartFormData
{
public:
    // A text field, sent as UTF-8.
    void addField(const QString &name, const QString &value);
    // A file field: its name, the file name the receiver sees, the file's type and bytes.
    void addFile(const QString &name, const QString &fileName, const QByteArray &contentType, const QByteArray &data);

    struct Encoded
    {
        QByteArray boundary;
        QByteArray contentType; // "multipart/form-data; boundary=..."
        QByteArray body;
    };
    // The body framed "--B\r\n" part "\r\n--B\r\n" part ... "\r\n--B--\r\n". The
    // boundary is `preferredBoundary` unless a part holds it; then a suffix
    // makes one that no part holds.
    Encoded encode(const QByteArray &preferredBoundary) const;

    // A name or file name as a quoted parameter of Content-Disposition, in
    // UTF-8 with '"', CR and LF escaped as %22, %0D and %0A the way browsers do.
    static QByteArray quotedParameter(const QString &value);

private:
    struct Part
    {
        QByteArray headers;
        QByteArray data;
    };
    QList<Part> m_parts;
};
