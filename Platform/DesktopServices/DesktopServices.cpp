/*
 * Opens addresses and files in the desktop's default applications, reads the user's selected text
 * and rings the bell. Calls go through the installed implementation, created on first use.
 * openFile checks the path and then relies on the virtual openUrl, so an installed replacement
 * sees files as file URLs too.
 */
#include "Platform/DesktopServices/DesktopServices.h"

#include "Platform/DesktopServices/X11Desktop.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString LogTag = QStringLiteral("DesktopServices");

QMutex installedMutex;
std::shared_ptr<DesktopServices> installed;

// gio hands the address to its default application and ends.
constexpr int GioTime = 10000;

bool openWithGio(const QUrl &url)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return false;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The address is passed as one argument without a shell, so special characters in it need no
    // quoting.
    process.start(gio, {QStringLiteral("open"), url.toString(QUrl::FullyEncoded)});
    // Also false when gio could not start. After a timeout the process is killed and waited for,
    // so it is not still running when the QProcess is destroyed.
    if (!process.waitForFinished(GioTime)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

std::shared_ptr<DesktopServices> DesktopServices::current()
{
    QMutexLocker lock(&installedMutex);
    if (!installed)
        installed = std::make_shared<SystemDesktopServices>();
    return installed;
}

void DesktopServices::install(std::shared_ptr<DesktopServices> services)
{
    QMutexLocker lock(&installedMutex);
    installed = std::move(services);
}

VoidResult DesktopServices::openFile(const QString &path)
{
    const QFileInfo file(path);
    // isFile is false for directories as well as for missing paths, so a folder is refused here.
    if (path.isEmpty() || !file.isFile()) {
        return QVXError(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNoSuchFile,
                        Localized::format(QStringLiteral("DesktopServicesNoSuchFile"), {path}));
    }
    return openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

QString DesktopServices::selectedText()
{
    QClipboard *clipboard = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return {};
    // Not every platform has a primary selection; an empty one falls through to the clipboard.
    if (clipboard->supportsSelection()) {
        if (const QString selected = clipboard->text(QClipboard::Selection); !selected.isEmpty())
            return selected;
    }
    return clipboard->text(QClipboard::Clipboard);
}

VoidResult SystemDesktopServices::openUrl(const QUrl &url)
{
    // gio is tried only when Qt failed, and an invalid address reaches neither.
    if (url.isValid() && (QDesktopServices::openUrl(url) || openWithGio(url)))
        return VoidResult::success();
    // User info and query are cut because they may hold passwords or tokens, and this text goes to
    // the log and the error.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    Log::error(LogTag, QStringLiteral("could not open %1").arg(shown));
    return QVXError(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNotOpened,
                    Localized::format(QStringLiteral("DesktopServicesNotOpened"), {shown}));
}

void SystemDesktopServices::beep()
{
    X11Desktop::bell();
}
