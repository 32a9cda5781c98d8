#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// What `cmake --install` of the build folder puts into a fresh DESTDIR, as a
// package build or `sudo cmake --install build` does.
class InstalledTree
{
public:
    // Installs; check succeeded() (the output says why not).
    explicit InstalledTree(const QString &buildFolder);

    bool succeeded() const { return m_succeeded; }
    const QByteArray &output() const { return m_output; }
    QString path() const { return m_destination.path(); }
    // An installed path below the DESTDIR.
    QString installed(const QString &absolutePath) const { return m_destination.path() + absolutePath; }

private:
    QTemporaryDir m_destination;
    QByteArray m_output;
    bool m_succeeded = false;
};
