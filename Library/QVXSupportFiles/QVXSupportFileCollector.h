#pragma once

#include "Library/QVXSupportFiles/QVXSupportFileContents.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>

// Collects what the parameters of a support file name (QVXSupportFileKeys.h):
// files, the output of commands, settings, the printing system's logs, the
// journal, crash reports. What only root may read comes through the helper
// tool Brimsel; what cannot be had is listed with the reason. Blocks: run it on
// a thread of its own.
class QVXSupportFileCollector
{
public:
    static constexpr std::chrono::seconds CommandTime{60};
    static constexpr qsizetype MostOutputBytes = 10 * 1024 * 1024;
    static constexpr qsizetype MostFileBytes = 64 * 1024 * 1024;

    struct Options
    {
        QString toolSocket; // empty: Brimsel's socket
        std::chrono::milliseconds commandTime = CommandTime;
    };

    explicit QVXSupportFileCollector(const QVariantMap &parameters);
    QVXSupportFileCollector(const QVariantMap &parameters, Options options);

    // What collect() does, one text per step, in order.
    QStringList steps() const;
    // Each step after the other until `cancelled`; `progress` hears of each step before it runs.
    using Progress = std::function<void(int step, const QString &what)>;
    void collect(QVXSupportFileContents &contents, const std::atomic<bool> &cancelled, const Progress &progress = {}) const;

private:
    struct Step
    {
        QString what;
        std::function<void(QVXSupportFileContents &, const std::atomic<bool> &)> run;
    };

    void addGenericFile(const QString &file);
    void addCommand(const QVariantMap &command);
    void addUnixLog(const QString &name);
    void addCrashReports(const QStringList &programs);
    void addConsoleLog();

    QString toolSocket() const;

    Options m_options;
    QList<Step> m_steps;
};
