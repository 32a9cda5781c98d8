#pragma once

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/CallScriptRunner.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The application's side of the scripts' commands, as they arrive.
class RecordingCommands final : public CallScriptCommands
{
public:
    void dial(const QString &number) override { record(QStringLiteral("dial ") + number); }
    void log(const QString &text) override { record(text); }

    QStringList given;
    bool allOnMainThread = true;

private:
    void record(const QString &what)
    {
        allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        given.append(what);
    }
};

// A report of the call monitor.
QVariantMap callReport(int type, const QString &connectionId = QStringLiteral("0"),
                       const QString &remoteNumber = QStringLiteral("0301234567"),
                       const QString &localNumber = QStringLiteral("5551234"),
                       const QString &device = QStringLiteral("1"));

// Scripts in the script folders, their settings and a runner, in a throw-away
// environment.
class CallScriptFixture : public ::testing::Test
{
protected:
    enum class Folder { User, Local, Installed };

    static constexpr std::chrono::milliseconds TimeLimit{5000};

    void SetUp() override;
    void TearDown() override;

    void startRunner(CallScriptRunner::Options options = {TimeLimit});
    // Writes a script file into a script folder and answers its path.
    QString install(const QString &name, const QString &source, Folder folder = Folder::User) const;
    // Stores the script's settings entry (by default only "isEnabled" YES).
    void configure(const QString &path, const QVariantMap &entry = {{QStringLiteral("isEnabled"), true}});
    // Hands the reports over and waits until they were run and the scripts'
    // commands carried out.
    void run(const QList<QVariantMap> &reports);
    void run(const QVariantMap &report) { run(QList<QVariantMap>{report}); }
    void settle();

    TemporaryEnvironment environment;
    std::shared_ptr<RecordingCommands> commands = std::make_shared<RecordingCommands>();
    std::shared_ptr<CallScriptRunner> runner;
};
