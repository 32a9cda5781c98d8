#pragma once

#include "Library/QVXSupportFiles/QVXSupportFileCollector.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class QVXSupportFileProgressDelegate;

// How a support file ended.
struct QVXSupportFileOutcome
{
    QString archivePath; // empty unless written
    QString problem;     // why it was not written; empty when cancelled or written
    bool cancelled = false;
};

// One support file from start to end, without a window: what the parameters
// name, then what the delegate adds, packed into the archive on the desktop.
// Blocks: run it on a thread of its own.
class QVXSupportFileJob
{
public:
    struct Options
    {
        QVXSupportFileCollector::Options collector;
        QString destinationFolder; // empty: the desktop, else home
    };

    QVXSupportFileJob(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate);
    QVXSupportFileJob(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate, Options options);

    // What the archive is called, as the user sees it.
    QString name() const { return m_name; }
    // The steps run() reports: the collector's, the delegate's, writing the archive.
    QStringList steps() const;
    QVXSupportFileOutcome run(const std::atomic<bool> &cancelled, const QVXSupportFileCollector::Progress &progress = {}) const;

private:
    QString m_name;
    QVXSupportFileCollector m_collector;
    std::shared_ptr<QVXSupportFileProgressDelegate> m_delegate;
    Options m_options;
};
