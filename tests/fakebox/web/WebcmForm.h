#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The fields of a webcm command (a GET query or a form body), decoded in the
// box's charset. The box takes only what a browser sends: URL characters and
// "%XX" escapes. A raw blank, a raw byte above 0x7F, "#", brackets or a broken
// escape make the command malformed, so a client that forgets to escape is caught.
class WebcmForm
{
public:
    static Result<WebcmForm> parse(const QByteArray &encoded, const QByteArray &charset);

    const QList<QPair<QString, QString>> &fields() const { return m_fields; }
    // The first value of a field; nothing when the command lacks it.
    std::optional<QString> value(const QString &name) const;
    bool has(const QString &name) const { return value(name).has_value(); }

private:
    QList<QPair<QString, QString>> m_fields;
};
