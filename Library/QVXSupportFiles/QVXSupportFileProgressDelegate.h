#pragma once

#include <QString>

#include <atomic>

class QVXSupportFileContents;

// What the starter of a support file may add to it and hear of it.
class QVXSupportFileProgressDelegate
{
public:
    virtual ~QVXSupportFileProgressDelegate() = default;

    // On the collector's thread, after what the parameters name: entries the
    // starter makes itself (the box's pages). Stops early once `cancelled`.
    virtual void collectSupportFiles(QVXSupportFileContents &contents, const std::atomic<bool> &cancelled)
    {
        (void)contents;
        (void)cancelled;
    }
    // What collectSupportFiles() does, for the progress shown; empty when nothing.
    virtual QString collectingWhat() const { return {}; }

    // On the main thread at the end: the archive written, or an empty path with
    // why not (an empty reason: cancelled).
    virtual void supportFileProgressDidEnd(const QString &archivePath, const QString &problem)
    {
        (void)archivePath;
        (void)problem;
    }
};
