/*
 * Formats one listing entry as a single line of text, with the folder flag as 1 or 0.
 */
#include "Parlovo/FTP/RemoteFile.h"

QString RemoteFile::description() const
{
    return QStringLiteral("{RemoteFile : \"name\" => \"%1\", \"URL\" => \"%2\", \"size\" => \"%3\", \"isDir\" => \"%4\", "
                          "\"lastModified\" => \"%5\"}")
        .arg(name, URL)
        .arg(size)
        .arg(isDir ? 1 : 0)
        .arg(lastModified);
}
