// The script folders, the default setting and the first run's copy of the shipped script.
#include "Parlovo/Scripting/MonitorActionsDefaults.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Creates the folder first, as a new environment need not have it, and replaces an earlier file. A
// failed ASSERT marks the test as failed but leaves only this helper, so the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    ASSERT_TRUE(Paths::ensureFolder(QFileInfo(path).absolutePath()).ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty, so the result cannot tell it from
    // an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MonitorActionsFolders, ScriptsOfTheUserThenLocalThenInstalledFolder)
{
    // Has to exist before any folder is asked for, since the user and local paths below are made
    // from it.
    TemporaryEnvironment environment;
    EXPECT_EQ(MonitorActionsFolders::userFolder(), environment.path() + QStringLiteral("/data/parlovo Suite/MonitorActions"));
    EXPECT_EQ(MonitorActionsFolders::localFolder(), environment.root() + QStringLiteral("/var/lib/parlovo Suite/MonitorActions"));
    EXPECT_EQ(MonitorActionsFolders::installedFolder(),
              Paths::installedDataFolder() + QStringLiteral("/parlovo Suite/MonitorActions"));

    const QString user = MonitorActionsFolders::userFolder() + QLatin1Char('/');
    const QString local = MonitorActionsFolders::localFolder() + QLatin1Char('/');
    const QString installed = MonitorActionsFolders::installedFolder() + QLatin1Char('/');
    // Written with b.js before a.js so that the sorting shows. x.sh and notes.js.txt must drop
    // out, because a name has to end in .js and not merely contain it.
    for (const QString &path : {user + QStringLiteral("b.js"), user + QStringLiteral("a.js"), user + QStringLiteral("x.sh"),
                                user + QStringLiteral("notes.js.txt"), local + QStringLiteral("0-first.js"),
                                installed + QStringLiteral("MuteSystemVolume.js")})
        writeFile(path, "function fritzBoxConnection() {}\n");
    // A folder whose name ends in .js is no script and must not be listed.
    ASSERT_TRUE(Paths::ensureFolder(user + QStringLiteral("folder.js")).ok());

    // The folder counts before the name: 0-first.js would sort ahead of a.js, but it is in the
    // local folder and follows all the user's scripts.
    EXPECT_EQ(MonitorActionsFolders::installedScripts(),
              (QStringList{user + QStringLiteral("a.js"), user + QStringLiteral("b.js"), local + QStringLiteral("0-first.js"),
                           installed + QStringLiteral("MuteSystemVolume.js")}));
}

TEST(MonitorActionsDefaults, TheUsersCopyOfTheShippedScriptIsEnabled)
{
    TemporaryEnvironment environment;
    const QString copy = environment.path() + QStringLiteral("/data/parlovo Suite/MonitorActions/MuteSystemVolume.js");
    EXPECT_EQ(MonitorActionsDefaults::defaultScriptUserPath(), copy);
    // The setting maps the full path of a script to its options, so the default holds good only
    // for the copy at exactly this path.
    EXPECT_EQ(MonitorActionsDefaults::defaultMonitorActions(),
              (QVariantMap{{copy, QVariantMap{{QStringLiteral("isEnabled"), true}}}}));
}

TEST(MonitorActionsDefaults, FirstRunCopiesTheShippedScriptOnce)
{
    TemporaryEnvironment environment;
    const std::shared_ptr<UserDefaults> settings = UserDefaults::standard();
    const QString copy = MonitorActionsDefaults::defaultScriptUserPath();
    const QByteArray shipped = contentOf(MonitorActionsDefaults::ShippedScriptResource);
    // An unreadable resource would come back empty and equal to a missing copy. This makes sure
    // that the comparison below has real content to go by.
    ASSERT_TRUE(shipped.contains("fritzBoxConnection"));

    // Nothing stored yet: a first run.
    ASSERT_TRUE(MonitorActionsDefaults::copyDefaultScriptOnFirstRun(*settings).ok());
    EXPECT_EQ(contentOf(copy), shipped);

    // Deleted by the user, it stays deleted, even when the first run counts again.
    ASSERT_TRUE(QFile::remove(copy));
    // With this flag alone the script would be copied, as the first row of the next test shows.
    // The copy made earlier has to outweigh it, or a script the user deleted would keep coming
    // back.
    ASSERT_TRUE(settings->setValue(QStringLiteral("QVXFirstRun"), true).ok());
    ASSERT_TRUE(MonitorActionsDefaults::copyDefaultScriptOnFirstRun(*settings).ok());
    EXPECT_FALSE(QFile::exists(copy));
}

TEST(MonitorActionsDefaults, WhenTheScriptIsCopied)
{
    const QByteArray usersOwn = "// the user's own version\n";
    const struct
    {
        const char *what;
        QVariant firstRun;     // stored QVXFirstRun, if any
        bool actionsStored;    // QVXMonitorActions stored
        bool fileThere;        // the user's file is there already
        // Taken together the rows give the rule: the script is copied on a first run or when no
        // actions are stored, but not where the file already exists.
        bool copied;
    } cases[] = {
        {"first run with settings stored", true, true, false, true},
        {"later run, nothing stored", false, false, false, true},
        {"later run with settings stored", false, true, false, false},
        {"file there already", true, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an environment of its own, so that neither a copied file nor a stored
        // value reaches the next one.
        TemporaryEnvironment environment;
        const std::shared_ptr<UserDefaults> settings = UserDefaults::standard();
        ASSERT_TRUE(settings->setValue(QStringLiteral("QVXFirstRun"), c.firstRun).ok());
        if (c.actionsStored) {
            // An empty map still counts as stored. A user who switched off every script thus gets
            // no new copy on a later run.
            ASSERT_TRUE(settings->setValue(QStringLiteral("QVXMonitorActions"), QVariantMap()).ok());
        }
        const QString copy = MonitorActionsDefaults::defaultScriptUserPath();
        if (c.fileThere) {
            // Text that differs from the shipped script, so that overwriting it would be noticed.
            writeFile(copy, usersOwn);
        }
        ASSERT_TRUE(MonitorActionsDefaults::copyDefaultScriptOnFirstRun(*settings).ok());
        // Where the file was there before, its existence says nothing about copying, so the
        // content is compared instead.
        if (c.fileThere)
            EXPECT_EQ(contentOf(copy), usersOwn) << "never overwritten";
        else
            EXPECT_EQ(QFile::exists(copy), c.copied);
    }
}
