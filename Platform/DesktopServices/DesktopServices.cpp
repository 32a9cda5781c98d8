#include "Platform/DesktopServices/DesktopServices.h"

#include "Platform/DesktopServices/X11Desktop.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>

namespace {

const QString LogTag = QStringLiteral("DesktopServices");

QMutex installedMutex;
std::shared_ptr<DesktopServices> installed;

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
    if (path.isEmpty() || !file.isFile()) {
        return QVXError(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNoSuchFile,
                        Localized::format(QStringLiteral("DesktopServicesNoSuchFile"), {path}));
    }
    return openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

VoidResult SystemDesktopServices::openUrl(const QUrl &url)
{
    if (url.isValid() && QDesktopServices::openUrl(url))
        return VoidResult::success();
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    Log::error(LogTag, QStringLiteral("could not open %1").arg(shown));
    return QVXError(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNotOpened,
                    Localized::format(QStringLiteral("DesktopServicesNotOpened"), {shown}));
}

void SystemDesktopServices::beep()
{
    X11Desktop::bell();
}
