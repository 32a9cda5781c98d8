/*
 * Copies one file to a target path in three stages: it settles the target and refuses bad ones,
 * streams the content into a QSaveFile, then commits. The checks come before anything is opened,
 * so a refusal has touched nothing. Failures come back as a QVXError in the list view's domain,
 * with text built by error() from a localized key.
 */
#include "Parlovo/UI/ListView/QVXListFileCopy.h"

#include "Platform/Localized.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace QVXListFileCopy {

namespace {

QVXError error(QVXListViewErrorCode code, const QString &key, const QStringList &arguments)
{
    return QVXError(QVXListViewErrorDomain, code, Localized::format(key, arguments));
}

// The same file, also under another name (a link).
bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    // stat() follows links, so a symbolic or hard link to the entry's file counts as that file. A
    // target that does not exist yet fails here and so counts as different.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

Result<QString> copyOut(const QString &source, const QString &destination)
{
    const QFileInfo sourceInfo(source);
    if (source.isEmpty() || !sourceInfo.isFile())
        return error(QVXListViewErrorNoFile, QStringLiteral("CopyOutNoFile"), {sourceInfo.fileName()});
    // /a/x.tif into the folder /b becomes /b/x.tif.
    const QString target = QFileInfo(destination).isDir() ? QDir(destination).filePath(sourceInfo.fileName()) : destination;
    const QString name = QFileInfo(target).fileName();
    if (QFileInfo(target).isDir())
        return error(QVXListViewErrorFolderInTheWay, QStringLiteral("CopyOutFolderInTheWay"), {name});
    if (sameFile(source, target))
        return error(QVXListViewErrorOwnFile, QStringLiteral("CopyOutOwnFile"), {name});

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return error(QVXListViewErrorNoFile, QStringLiteral("CopyOutNotWritten"), {name, in.errorString()});
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return error(QVXListViewErrorNotWritten, QStringLiteral("CopyOutNotWritten"), {name, out.errorString()});
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return error(QVXListViewErrorNotWritten, QStringLiteral("CopyOutNotWritten"), {name, in.errorString()});
        }
        // A short write leaves its error in the QSaveFile, so commit() below fails and the old
        // file stays.
        if (out.write(block) != block.size())
            break;
    }
    if (!out.commit())
        return error(QVXListViewErrorNotWritten, QStringLiteral("CopyOutNotWritten"), {name, out.errorString()});
    return name;
}

} // namespace QVXListFileCopy
