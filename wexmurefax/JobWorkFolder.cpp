/*
 * Creates a uniquely named folder for one run and registers it with JobCancellation, so that a
 * second SIGTERM and remove() delete the same files. An empty path means there is no folder, which
 * lets the destructor follow an explicit remove() without harm.
 */
#include "wexmurefax/JobWorkFolder.h"

#include "Platform/Paths.h"
#include "wexmurefax/JobCancellation.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

JobWorkFolder::~JobWorkFolder() { remove(); }

VoidResult JobWorkFolder::create()
{
    QString base = Paths::temporaryFolder();
    // efix takes the page names as a printf pattern.
    if (base.contains(QLatin1Char('%')))
        base = QStringLiteral("/tmp");
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    QByteArray pattern = QFile::encodeName(base + QStringLiteral("/wexmurefax-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return posixError(errno, QStringLiteral("unable to create temporary file"));
    // Others may pass through to the converters' folder, never list or change this one.
    if (::chmod(pattern.constData(), 0711) != 0) {
        // rmdir may change errno, so the reason chmod failed is saved first.
        const int error = errno;
        ::rmdir(pattern.constData());
        return posixError(error, QStringLiteral("unable to create temporary file"));
    }
    m_path = QFile::decodeName(pattern);
    JobCancellation::setWorkFolder(pattern);
    return {};
}

QString JobWorkFolder::file(const char *name) const { return m_path + QLatin1Char('/') + QLatin1String(name); }

void JobWorkFolder::remove()
{
    if (m_path.isEmpty())
        return;
    // Withdrawn first, so the signal handler does not work on a folder that is being taken apart
    // here.
    JobCancellation::clearWorkFolder();
    JobCancellation::removeWorkFolder(QFile::encodeName(m_path).constData());
    m_path.clear();
}
