/*
 * Builds the parameter maps that tell the collector what goes into each of the two support files.
 * supportFile() puts together commands, files, logs and preferences, using the helpers above it
 * for the command entries, while boxDescription() needs little more than a name. The functions
 * only describe the work; none of the commands is started here.
 */
#include "Parlovo/SupportFiles/QVXSupportFileParameters.h"

#include "Library/QVXSupportFiles/BrimselRequests.h"
#include "Library/QVXSupportFiles/QVXSupportFileKeys.h"
#include "Platform/Localized.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

namespace QVXSupportFileParameters {
namespace {

const QString PrivacyNote = QStringLiteral("Privacy.txt");

// The privileged key is added only when wanted, so an ordinary command has no such key at all
// rather than one set to false.
QVariantMap command(const QString &program, const QStringList &arguments, const QString &outputName, bool privileged = false)
{
    QVariantMap command{{QVXCommandKey, program}, {QVXArgumentsKey, arguments}, {QVXOutputNameKey, outputName}};
    if (privileged)
        command.insert(QVXPrivilegedKey, true);
    return command;
}

// Used twice with different output names, which are all that tells the two listings apart.
QVariantMap printersNow(const QString &outputName)
{
    return command(Paths::lpstatProgram(), {QStringLiteral("-l"), QStringLiteral("-t")}, outputName);
}

} // namespace

QStringList packages()
{
    // Each name becomes an argument of one dpkg-query call, so it must be the exact Debian package
    // name. A name that is not installed produces a message of its own while the others are still
    // listed.
    return {QStringLiteral("cups"), QStringLiteral("cups-daemon"), QStringLiteral("cups-client"), QStringLiteral("libcups2"),
            QStringLiteral("ghostscript"), QStringLiteral("efax"), QStringLiteral("libtiff-tools"), QStringLiteral("libspandsp2"),
            QStringLiteral("libcapi20-3"), QStringLiteral("libspeex1"), QStringLiteral("libsecret-1-0"),
            QStringLiteral("libqt6core6"), QStringLiteral("libqt6webenginecore6"), QStringLiteral("libarchive13"),
            QStringLiteral("polkitd"), QStringLiteral("systemd")};
}

QVariantMap supportFile()
{
    const QString sharedLog = Paths::sharedFaxFolder() + QStringLiteral("/wexmurefax.log");
    // The order has a meaning: the two lpstat listings enclose the other commands, so comparing
    // them shows whether the queues changed in between. Only the backend call is marked
    // privileged.
    const QVariantList commands{
        printersNow(QStringLiteral("lpstat before.txt")),
        command(BrimselRequests::backendProgram(), BrimselRequests::backendArguments(), QStringLiteral("wexmurefax -v.txt"), true),
        command(QStringLiteral("/usr/bin/uname"), {QStringLiteral("-srvmo")}, QStringLiteral("uname.txt")),
        command(QStringLiteral("/usr/bin/dpkg-query"), QStringList{QStringLiteral("-W")} + packages(), QStringLiteral("packages.txt")),
        command(QStringLiteral("/usr/bin/ip"), {QStringLiteral("-brief"), QStringLiteral("address")}, QStringLiteral("ip address.txt")),
        command(QStringLiteral("/usr/bin/ip"), {QStringLiteral("route")}, QStringLiteral("ip route.txt")),
        printersNow(QStringLiteral("lpstat after.txt")),
    };
    // Even single names are wrapped in a list, so adding a second one does not change the type
    // stored under the key. The fax log is requested under its own name and with ".0" appended.
    return {
        {QVXSupportFileNameKey, Localized::string(QStringLiteral("SupportFile"))},
        {QVXHangLogsKey, QStringList{QStringLiteral("parlovo")}},
        {QVXGenericFilesKey, QStringList{PrivacyNote, sharedLog, sharedLog + QStringLiteral(".0"), QStringLiteral("/etc/os-release")}},
        {QVXCommandsKey, commands},
        {QVXSystemPreferencesKey, QStringList{QStringLiteral("de.wexmure.Parlovo.fax.plist")}},
        {QVXUnixLogsKey, QStringList{QVXCupsLogsName, QVXSystemLogName}},
        {QVXUserPreferencesKey, QStringList{QVXParlovoSuiteDomain}},
        {QVXSystemCrashlogsKey, QStringList{QStringLiteral("wexmurefax"), QStringLiteral("parlovo-faxfilter")}},
        {QVXUserCrashlogsKey, QStringList{QStringLiteral("parlovo")}},
        {QVXConsoleLogKey, true},
    };
}

QVariantMap boxDescription()
{
    // Has no commands, logs or preferences; apart from the name, the note is the one entry.
    return {
        {QVXSupportFileNameKey, Localized::string(QStringLiteral("BoxDescription"))},
        {QVXGenericFilesKey, QStringList{PrivacyNote}},
    };
}

} // namespace QVXSupportFileParameters
