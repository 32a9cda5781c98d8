// scripts/setup run against recording stand-ins for dpkg-query, apt-get, sudo
// and id. PATH holds nothing but the stand-ins and links to the few plain
// tools the script uses, so the real package system cannot be reached.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The build defines PARLOVO_SOURCE_DIR as a string literal, so the script is found whatever the
// working directory is.
const QString sourceDir = QStringLiteral(PARLOVO_SOURCE_DIR);

// What dpkg-query says for each package asked about: "installed" unless the
// package is named in STANDIN_MISSING (unknown, exit 1 as dpkg-query does) or
// STANDIN_CONFIG_FILES (removed, its configuration files left behind).
const char *dpkgQueryStandIn = R"(#!/bin/bash
echo "dpkg-query $*" >>"$STANDIN_LOG"
status=0
for argument in "$@"; do
  case $argument in -*) continue ;; esac
  if [[ " $STANDIN_MISSING " == *" $argument "* ]]; then
    echo "dpkg-query: no packages found matching $argument" >&2
    status=1
  elif [[ " $STANDIN_CONFIG_FILES " == *" $argument "* ]]; then
    echo "$argument config-files"
  else
    echo "$argument installed"
  fi
done
exit $status
)";

// The brackets record DEBIAN_FRONTEND as apt-get received it, and stay empty when it is unset. The
// exit status is the same for update and install.
const char *aptGetStandIn = R"(#!/bin/bash
echo "apt-get[${DEBIAN_FRONTEND:-}] $*" >>"$STANDIN_LOG"
exit "${STANDIN_APT_STATUS:-0}"
)";

// Logs only the first word of the command, then runs the command itself. "sudo env ... apt-get
// install" therefore leaves the line "sudo env" followed by the line apt-get writes.
const char *sudoStandIn = R"(#!/bin/bash
echo "sudo $1" >>"$STANDIN_LOG"
exec "$@"
)";

const char *idStandIn = R"(#!/bin/bash
[ "$1" = "-u" ] && echo "$STANDIN_UID"
)";

// Reads the expected packages from the list in the source tree, so the tests follow changes to it.
// Everything from a # on is cut off and blank lines are dropped: "foo  # note" gives "foo". An
// unreadable file gives an empty list, which SetUp rejects by its size check.
QStringList wantedPackages()
{
    QFile list(sourceDir + QStringLiteral("/scripts/debian-packages.txt"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList packages;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().section(u'#', 0, 0).trimmed();
        if (!line.isEmpty())
            packages.append(line);
    }
    return packages;
}

struct SetupRun
{
    // Stays -1 when the script does not start, runs into the timeout or crashes, so it cannot be
    // mistaken for an exit code of the script.
    int exitCode = -1;
    QStringList log;
    QString output;

    // Matches the start of a line only: "apt-get" finds the calls of apt-get itself but not "sudo
    // apt-get".
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : log) {
            if (line.startsWith(prefix))
                lines.append(line);
        }
        return lines;
    }
};

class SetupScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
        writeStandIn(QStringLiteral("dpkg-query"), dpkgQueryStandIn);
        writeStandIn(QStringLiteral("apt-get"), aptGetStandIn);
        writeStandIn(QStringLiteral("sudo"), sudoStandIn);
        writeStandIn(QStringLiteral("id"), idStandIn);
        // The links point to the real tools, looked up in the test's own PATH. A tool the script
        // newly needs has to be added here, or the script will not find it.
        for (const QString &tool : {QStringLiteral("sed"), QStringLiteral("awk"), QStringLiteral("grep"),
                                    QStringLiteral("dirname"), QStringLiteral("env")}) {
            const QString real = QStandardPaths::findExecutable(tool);
            ASSERT_FALSE(real.isEmpty()) << tool.toStdString();
            ASSERT_TRUE(QFile::link(real, bin() + u'/' + tool)) << tool.toStdString();
        }
        packages = wantedPackages();
        // The tests use the first, second and last package as different ones, which takes at least
        // three.
        ASSERT_GE(packages.size(), 3);
    }

    QString bin() const { return folder.path() + QStringLiteral("/bin"); }

    // A failed assertion here leaves only this helper and SetUp carries on, but gtest still skips
    // the test body after a fatal failure.
    void writeStandIn(const QString &name, const char *script)
    {
        QFile file(bin() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Runs the script once with the given package state, user id and apt-get status, and returns
    // its exit code, its merged output and the calls the stubs logged.
    SetupRun run(const QStringList &missing, const QString &uid, const QStringList &configFilesOnly = {},
                 int aptStatus = 0)
    {
        const QString logPath = folder.path() + QStringLiteral("/calls.log");
        // The stubs append to the log, so a second run in the same test would otherwise see the
        // calls of the first.
        QFile::remove(logPath);
        // Starts empty instead of from the system environment. A DEBIAN_FRONTEND set by the caller
        // would otherwise show up in the apt-get log lines.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), bin());
        environment.insert(QStringLiteral("STANDIN_LOG"), logPath);
        environment.insert(QStringLiteral("STANDIN_MISSING"), missing.join(u' '));
        environment.insert(QStringLiteral("STANDIN_CONFIG_FILES"), configFilesOnly.join(u' '));
        environment.insert(QStringLiteral("STANDIN_UID"), uid);
        environment.insert(QStringLiteral("STANDIN_APT_STATUS"), QString::number(aptStatus));

        QProcess setup;
        setup.setProcessEnvironment(environment);
        setup.setProcessChannelMode(QProcess::MergedChannels);
        // bash is looked up in the test's own PATH, because the PATH given to the script holds
        // none.
        setup.start(QStandardPaths::findExecutable(QStringLiteral("bash")),
                    {sourceDir + QStringLiteral("/scripts/setup")});
        SetupRun result;
        // After a timeout of 60 seconds the result keeps its -1 and an empty log. The QProcess
        // destructor kills a script that is still running.
        if (!setup.waitForFinished(60000))
            return result;
        result.exitCode = setup.exitStatus() == QProcess::NormalExit ? setup.exitCode() : -1;
        result.output = QString::fromLocal8Bit(setup.readAll());
        QFile log(logPath);
        // The log file exists only once a stub has been called; without it the list stays empty.
        if (log.open(QIODevice::ReadOnly | QIODevice::Text))
            result.log = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }

    // The whole expected log line, so the options, the noninteractive setting and the order of the
    // packages are all compared.
    static QString installLine(const QStringList &packages)
    {
        return QStringLiteral("apt-get[noninteractive] install -y -q --no-install-recommends ") + packages.join(u' ');
    }

    QTemporaryDir folder;
    QStringList packages;
};

TEST_F(SetupScriptTest, NewMachineInstallsExactlyTheMissingPackages)
{
    // A new machine: every listed package unknown to dpkg but one.
    QStringList missing = packages;
    // The second package is left out of the missing ones, so dpkg-query reports it as installed
    // and it must not appear in the install line.
    missing.removeAt(1);

    const SetupRun result = run(missing, QStringLiteral("0"));

    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // One line means that all packages were asked about in a single call.
    EXPECT_EQ(result.linesStartingWith(QStringLiteral("dpkg-query")).size(), 1);
    EXPECT_EQ(result.linesStartingWith(QStringLiteral("apt-get")),
              QStringList({QStringLiteral("apt-get[] update -q"), installLine(missing)}));
    EXPECT_TRUE(result.linesStartingWith(QStringLiteral("sudo")).isEmpty()) << "root needs no sudo";
}

TEST_F(SetupScriptTest, AsUserInstallsTheMissingPackagesThroughSudo)
{
    const QStringList missing{packages.last()};
    // A removed package whose configuration files are left counts as missing too.
    const QStringList removed{packages.first()};

    const SetupRun result = run(missing, QStringLiteral("1000"), removed);

    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The first entry is compared with itself, so this checks the four lines after it; the
    // dpkg-query line is checked by its prefix below. The removed package comes before the missing
    // one because the packages keep the order of the list.
    EXPECT_EQ(result.log, QStringList({result.log.value(0), QStringLiteral("sudo apt-get"),
                                       QStringLiteral("apt-get[] update -q"), QStringLiteral("sudo env"),
                                       installLine(removed + missing)}));
    EXPECT_TRUE(result.log.value(0).startsWith(QStringLiteral("dpkg-query -W")));
}

TEST_F(SetupScriptTest, AllPresentCallsNoApt)
{
    // Run as root and as a user, since neither may reach for sudo or apt-get when nothing is
    // missing.
    for (const QString &uid : {QStringLiteral("0"), QStringLiteral("1000")}) {
        const SetupRun result = run({}, uid);

        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        // The single line is the dpkg-query call.
        EXPECT_EQ(result.log.size(), 1) << result.log.join(u'\n').toStdString();
        EXPECT_TRUE(result.linesStartingWith(QStringLiteral("apt-get")).isEmpty());
        EXPECT_TRUE(result.linesStartingWith(QStringLiteral("sudo")).isEmpty());
        EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
    }
}

TEST_F(SetupScriptTest, FailingAptFailsSetup)
{
    // Status 100 applies to every apt-get call, so update, which comes first, already fails.
    const SetupRun result = run({packages.first()}, QStringLiteral("0"), {}, 100);

    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.linesStartingWith(QStringLiteral("apt-get")).size(), 1) << "install is not tried after a failed update";
}

} // namespace
