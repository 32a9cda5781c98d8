/*
 * Turns command-line arguments into a dial URL and hands it on, reporting the outcome as an exit
 * status. kisperl and orvandel differ in the immediate flag and share contact(), which passes the
 * URL to parlovo itself; menolin can also take the selected text and goes through the desktop's
 * URL handler. Wrong usage is answered on stderr, later failures in the log.
 */
#include "DialPlugins/DialHelpers.h"

#include "DialPlugins/DialURLs.h"
#include "Platform/ApplicationBus.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QProcess>

#include <cstdio>

namespace DialHelpers {
namespace {

// What a log line may show of the text the user chose.
constexpr int ShownCharacters = 200;

// Returns the status too, so a caller can print and leave in one statement.
int usage(const char *text)
{
    std::fputs(text, stderr);
    return Usage;
}

// The text can be whatever the user had selected, so it is escaped and limited to ShownCharacters
// before it reaches the log.
void unhandled(const QString &program, const QString &text)
{
    Log::prefixed(program, QStringLiteral("unhandled selection: %1").arg(Log::escaped(text, ShownCharacters)));
}

// The running parlovo takes it over the session bus; else the installed one is started with it.
int handToApplication(const QString &program, const QString &url)
{
    // With an owner on the bus, a failed call ends here; a new parlovo is started only when there
    // is no owner.
    if (ApplicationBus::hasOwner()) {
        const VoidResult opened = ApplicationBus::call(QStringLiteral("Open"), {QStringList{url}, ApplicationBus::platformData()});
        if (opened.ok())
            return HandedOver;
        Log::prefixed(program, opened.error().localizedDescription());
        return NotHandedOver;
    }
    const QString parlovo = Paths::installedProgram(QStringLiteral("parlovo"));
    if (!QProcess::startDetached(parlovo, {url})) {
        Log::prefixed(program, QStringLiteral("cannot start %1").arg(parlovo));
        return NotHandedOver;
    }
    return HandedOver;
}

int contact(const QString &program, const QStringList &arguments, bool immediate, const char *usageText)
{
    // A leading "-" counts as an option, and these programs have none.
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1Char('-')))
        return usage(usageText);
    const std::optional<QString> url = DialURLs::fromContactNumber(arguments.first(), immediate);
    if (!url) {
        unhandled(program, arguments.first());
        return NothingToDial;
    }
    return handToApplication(program, *url);
}

} // namespace

int menolin(const QStringList &arguments, DesktopServices &desktop)
{
    static const char usageText[] = "usage: Menolin [--immediate] [TEXT]\n"
                                    "Dials TEXT, or else the selected text, with parlovo; with --immediate at once.\n";
    bool immediate = false;
    QStringList texts;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--immediate"))
            immediate = true;
        else if (argument.startsWith(QLatin1String("--")))
            return usage(usageText);
        else
            texts.append(argument);
    }
    if (texts.size() > 1)
        return usage(usageText);
    // The selection is asked for only when no TEXT was given. An empty TEXT argument counts as
    // given and ends as NothingToDial.
    const QString text = texts.isEmpty() ? desktop.selectedText() : texts.first();
    const std::optional<QUrl> url = DialURLs::fromSelection(text, immediate);
    if (!url) {
        unhandled(QStringLiteral("Menolin"), text);
        return NothingToDial;
    }
    if (const VoidResult opened = desktop.openUrl(*url); !opened.ok()) {
        Log::prefixed(QStringLiteral("Menolin"), opened.error().localizedDescription());
        return NotHandedOver;
    }
    return HandedOver;
}

int kisperl(const QStringList &arguments)
{
    return contact(QStringLiteral("Kisperl"), arguments, false,
                   "usage: Kisperl NUMBER\nShows the telephone number in parlovo's dial panel.\n");
}

int orvandel(const QStringList &arguments)
{
    return contact(QStringLiteral("Orvandel"), arguments, true, "usage: Orvandel NUMBER\nDials the telephone number with parlovo at once.\n");
}

} // namespace DialHelpers
