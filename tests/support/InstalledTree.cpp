/*
 * Runs CMake's install step to its end inside the constructor, waiting up to 240 seconds, so the
 * result and the merged output are final once the object exists; DESTDIR puts absolute install
 * paths below the temporary folder.
 */
#include "tests/support/InstalledTree.h"

#include <QProcess>

InstalledTree::InstalledTree(const QString &buildFolder)
{
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_destination.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(PARLOVO_CMAKE_PROGRAM), {QStringLiteral("--install"), buildFolder});
    m_succeeded = install.waitForFinished(240000) && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    m_output = install.readAll();
}
