#pragma once

#include <QString>

// One entry of a listing of the box's storage.
struct RemoteFile
{
    QString name;          // safe as one local path component
    QString URL;           // the listing that produced it
    quint64 size = 0;
    qint64 lastModified = 0; // the box's wall clock read as UTC; 0 when the listing gave no time
    bool isDir = false;
    bool isSymLink = false;

    QString description() const;
};
