/*
 * Carries out the commands shared by the D-Bus adaptor and the call scripts: dialling goes to the
 * call manager, logging escapes the text first, and the box's details are gathered into a map of
 * texts.
 */
#include "Parlovo/Scripting/QVXScriptingCommands.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Platform/Log.h"

namespace {

constexpr int longestLogMessage = 1000;

QString firmware(const QVXFritzBox &box)
{
    // Three zeros count as an unknown version and give an empty text rather than "00.00.00".
    if (box.boxType() == 0 && box.majorVersion() == 0 && box.minorVersion() == 0)
        return {};
    // Two digits are a minimum: 7, 4 and 5 give "07.04.05", while a type of 113 keeps its three
    // digits.
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(box.boxType(), 2, 10, QLatin1Char('0'))
                       .arg(box.majorVersion(), 2, 10, QLatin1Char('0'))
                       .arg(box.minorVersion(), 2, 10, QLatin1Char('0'));
    if (!box.modVersion().isEmpty())
        text += u'-' + box.modVersion();
    return text;
}

} // namespace

namespace QVXScriptingCommands {

VoidResult call(QVXFritzCallManager &manager, const QString &number)
{
    return manager.takeNumberFromOutside(number, true);
}

void log(const QString &text)
{
    Log::tagged(QStringLiteral("QVXFritzLogCommand"),
                QStringLiteral("Message from AppleScript: %1").arg(Log::escaped(text, longestLogMessage)));
}

QVariantMap fritzBox(const QVXFritzBox &box)
{
    return {
        {QStringLiteral("host"), box.boxHTTPHostName()},
        {QStringLiteral("boxType"), box.boxTypeString()},
        {QStringLiteral("firmware"), firmware(box)},
        {QStringLiteral("serial"), box.tr064Serial()},
    };
}

} // namespace QVXScriptingCommands
