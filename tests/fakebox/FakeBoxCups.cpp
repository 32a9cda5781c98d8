#include "tests/fakebox/FakeBoxCups.h"

#include "tests/support/PrivateCupsd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace FakeBoxCups {
namespace {

QVXError failure(const QString &text) { return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, text); }

VoidResult installDescription(const QString &root)
{
    const QString folder = root + QStringLiteral("/usr/share/ppd/parlovo");
    const QString target = folder + QStringLiteral("/parlovo FRITZ!Box.ppd.gz");
    if (!QDir().mkpath(folder) || !QDir().mkpath(root + QStringLiteral("/var/lib/parlovo Suite")))
        return failure(QStringLiteral("Cannot make the folders below %1").arg(root));
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(PRINTER_DESCRIPTION_GZ), target))
        return failure(QStringLiteral("Cannot copy the printer description to %1").arg(target));
    return {};
}

} // namespace

Result<Started> start(const QString &root, const QStringList &boxEnvironment)
{
    if (::geteuid() != 0)
        return failure(QStringLiteral("A private cupsd with the fax backend needs root"));
    const QString absoluteRoot = QFileInfo(root).absoluteFilePath();
    if (const VoidResult installed = installDescription(absoluteRoot); !installed.ok())
        return installed.error();

    PrivateCupsd::Settings settings;
    settings.backends = {{QStringLiteral("wexmurefax"), QStringLiteral(WEXMUREFAX_PROGRAM), 0700}};
    settings.filters = {{QStringLiteral("parlovo-faxfilter"), QStringLiteral(FAX_FILTER), 0755}};
    settings.environment = {{"PARLOVO_ROOT", QFile::encodeName(absoluteRoot)}};
    for (const QString &entry : boxEnvironment)
        settings.environment.append({entry.section(QLatin1Char('='), 0, 0).toUtf8(), entry.section(QLatin1Char('='), 1).toUtf8()});
    Started started;
    started.cups = std::make_unique<PrivateCupsd>(settings);
    if (const VoidResult running = started.cups->start(); !running.ok())
        return running.error();
    started.environmentEntry = QStringLiteral("CUPS_SERVER=") + started.cups->socketPath();
    return started;
}

} // namespace FakeBoxCups
