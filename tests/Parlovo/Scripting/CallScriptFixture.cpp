/*
 * Supplies call reports and drives scripts through a CallScriptRunner, with the script files in
 * the script folders and their entries in the settings. A test installs a script, configures the
 * path it gets back and then runs reports; what the scripts asked for is afterwards in commands.
 */
#include "tests/Parlovo/Scripting/CallScriptFixture.h"

#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>

// The header label is the same for every type, so a report's direction shows in its type and not
// in its label.
QVariantMap callReport(int type, const QString &connectionId, const QString &remoteNumber, const QString &localNumber,
                       const QString &device)
{
    return {
        {QVXFritzMonitorConnectionIDKey, connectionId},
        {QVXFritzMonitorConnectionTypeKey, type},
        {QVXFritzMonitorEventDateKey, QStringLiteral("23.06.10 14:03:17")},
        {QVXFritzMonitorRemoteNumberKey, remoteNumber},
        {QVXFritzMonitorLocalNumberKey, localNumber},
        {QVXFritzMonitorConnectionDeviceKey, device},
        {QVXFritzMonitorConnectionChannelKey, QStringLiteral("SIP0")},
        {QVXFritzMonitorRemoteInfoKey, remoteNumber},
        {QVXFritzMonitorAdditionalRemoteInfoKey, QString()},
        {QVXFritzMonitorDidLookupKey, false},
        {QVXFritzMonitorHeaderLabelKey, QStringLiteral("Ankommender Ruf (Internet)")},
        {QVXFritzMonitorHostAddressesKey, QStringList{QStringLiteral("127.0.0.2")}},
    };
}

void CallScriptFixture::SetUp()
{
    for (const QString &folder : MonitorActionsFolders::folders())
        ASSERT_TRUE(Paths::ensureFolder(folder).ok());
}

void CallScriptFixture::TearDown() { runner.reset(); }

// Replaces any earlier runner but keeps the same commands object, so what was recorded before
// stays in the list.
void CallScriptFixture::startRunner(CallScriptRunner::Options options)
{
    runner = std::make_shared<CallScriptRunner>(options);
    runner->setCommands(commands);
}

QString CallScriptFixture::install(const QString &name, const QString &source, Folder folder) const
{
    const QString path = (folder == Folder::User    ? MonitorActionsFolders::userFolder()
                          : folder == Folder::Local ? MonitorActionsFolders::localFolder()
                                                    : MonitorActionsFolders::installedFolder())
                         + QLatin1Char('/') + name;
    QFile file(path);
    // EXPECT instead of ASSERT, since the function returns a value. Truncating lets a test install
    // a new source under the same name.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(source.toUtf8());
    return path;
}

void CallScriptFixture::configure(const QString &path, const QVariantMap &entry)
{
    const std::shared_ptr<UserDefaults> settings = UserDefaults::standard();
    // Reads the whole dictionary and writes it back, so entries of other scripts survive;
    // configuring the same path again replaces its entry.
    QVariantMap actions = settings->dictionaryValue(QVXMonitorActionsKey);
    actions.insert(path, entry);
    ASSERT_TRUE(settings->setValue(QVXMonitorActionsKey, actions).ok());
}

void CallScriptFixture::run(const QList<QVariantMap> &reports)
{
    // A test that wants other options calls startRunner first; otherwise the defaults apply. All
    // reports are handed over before the wait.
    if (!runner)
        startRunner();
    for (const QVariantMap &report : reports)
        runner->runScriptsForConnection(report);
    settle();
}

// Needs a runner, so call it only after startRunner or run.
void CallScriptFixture::settle()
{
    ASSERT_TRUE(runner->waitUntilIdle(std::chrono::seconds(30)));
    // The commands were queued before the worker went idle.
    QCoreApplication::processEvents();
}
