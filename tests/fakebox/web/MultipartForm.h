#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A multipart/form-data body (RFC 7578) read as strictly as the box reads it:
// the boundary of the Content-Type, the body opening with "--boundary" CR LF,
// parts separated by CR LF "--boundary" CR LF and closed by CR LF
// "--boundary--"; each part a form-data Content-Disposition with a quoted name
// (and for files a quoted file name, '"', CR and LF escaped as %22, %0D, %0A).
class MultipartForm
{
public:
    struct Part
    {
        QString name;
        std::optional<QString> fileName;
        QByteArray contentType;
        QByteArray data;
    };

    static Result<MultipartForm> parse(const QByteArray &contentType, const QByteArray &body);

    const QByteArray &boundary() const { return m_boundary; }
    const QList<Part> &parts() const { return m_parts; }
    const Part *part(const QString &name) const;

private:
    QByteArray m_boundary;
    QList<Part> m_parts;
};
