#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reading what lpstat prints. Pure functions: no program runs here.
namespace QVXLpstatOutput {

// The lines of an output, whatever ends them: CR, LF or CR LF.
QStringList lines(const QString &text);

// The queue `name` (letter case aside) as `lpstat -a` lists it, the first word
// of a line; none when no line names it. Queues that reject jobs are listed too.
std::optional<QString> listedQueue(const QByteArray &output, const QString &name);

// What follows the first `scheme` ("wexmurefax://") in the device line of
// `lpstat -v`, trimmed; none when the output has no such URI. The words before
// the URI are in the user's language, so only the URI counts.
std::optional<QString> deviceAfterScheme(const QByteArray &output, const QString &scheme);

} // namespace QVXLpstatOutput
