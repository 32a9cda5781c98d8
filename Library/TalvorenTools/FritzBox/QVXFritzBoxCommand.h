#pragma once

#include "Platform/Result.h"
#include "Platform/TextCodec.h"

#include <QMap>
#include <QString>

#include <functional>

// A caller's values for a template's placeholders, keyed by the dollar-framed
// placeholder ("$toCall$" -> "#96*5*").
using QVXFritzBoxParameters = QMap<QString, QString>;

// What the model contributes to a command: its menu page, language, calls-list
// file and session.
struct QVXFritzBoxCommandContext
{
    QString menuPage;
    QString language;
    QString callsListFilename;
    int loginType = 0;
    QString sid;
    // Asked only when the command must carry the password (old firmware).
    std::function<QString()> boxPassword;
    TextCodec::StringEncoding encoding = TextCodec::UTF8;
};

namespace QVXFritzBoxCommand {

// A value as a form field takes it: every character other than an ASCII letter,
// digit, "-", ".", "_" or "*" becomes "%XX" per byte of the box's encoding, so
// "&", "=", "+", "#", "%" and "$" stay part of the value. Fails for characters
// the encoding cannot represent.
Result<QString> formValue(const QString &value, TextCodec::StringEncoding encoding);

// Fills the template: the caller's values (form-encoded; "$menuPage$" must be
// one of the box's menu pages), then the menu page, language, calls-list file,
// login and logout fields, and escapes the whole text for a URL in the box's
// encoding. Fails, sending nothing corrupted, when a value cannot be written in
// that encoding or a parameter is not one a caller may give.
Result<QString> preparePostCommand(const QString &commandTemplate, const QVXFritzBoxParameters &parameters,
                                   const QVXFritzBoxCommandContext &context);

} // namespace QVXFritzBoxCommand
