/*
 * Checks the settings shared by all users of the machine, from the object that programs use down
 * to the property list on disk. A test sets a value through QVXHostDefaults, then compares what
 * the object returns, what its observers heard and what the file holds. Changes also arrive from
 * outside, through a helper process or a direct write, and reach the object by watching the folder
 * or when the application becomes active. Registered fallbacks are a layer above the file: they
 * are returned and reported but not stored.
 */
#include "Library/TalvorenTools/HostDefaults/QVXHostDefaults.h"

#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every change the observers of the fax keys hear of, in order.
class ChangeLog
{
public:
    struct Change
    {
        QString key;
        QVariant newValue;
        QVariant oldValue;
    };

    // Listens from its construction on, so values set earlier do not appear. The callbacks keep a
    // pointer to this object, which must therefore stay where it was made and not be copied or
    // moved.
    explicit ChangeLog(QVXHostDefaults &defaults)
    {
        for (const QString &key : {QVXFaxTelephoneCountryKey, QVXFaxCallingMSNKey, QVXFaxCAPIControllerTypeKey,
                                   QVXFaxLocalHeaderInfoKey, QVXFaxNumberKey})
            m_subscriptions.push_back(defaults.observe(key, [this, key](const QVariant &now, const QVariant &old) {
                changes.append({key, now, old});
            }));
    }

    QList<Change> changes;

private:
    // Declared after the list, so the subscriptions end first and no callback can reach a list
    // that is already destroyed.
    std::vector<Subscription> m_subscriptions;
};

// Every test has its own environment and begins without a settings file, which several tests
// depend on.
class HostDefaultsTest : public ::testing::Test
{
protected:
    // Both the fax domain and the system fax domain end up in this file; the test with the other
    // process finds the fax number here as well.
    QString faxFile() const { return Paths::hostDefaultsFolder() + QStringLiteral("/de.wexmure.Parlovo.fax.plist"); }

    // Reads the file directly and therefore also shows entries that QVXHostDefaults would leave
    // out. A missing or unreadable file gives an empty map, the same as a file without entries.
    QVariantMap storedValues() const
    {
        const Result<QVariant> read = PropertyList::readFile(faxFile());
        return read.ok() ? read->toMap() : QVariantMap();
    }

    // Puts raw bytes in place, which allows contents that the property list writer would not
    // produce. A failed open ends this helper but not the test that called it.
    void writeFile(const QByteArray &contents) const
    {
        QDir().mkpath(Paths::hostDefaultsFolder());
        QFile file(faxFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Another process writes, as the fax pane of another session would.
    static int writeInAnotherProcess(const QString &domain, const QString &key, const QString &value)
    {
        // Returns the helper's own exit code: 0 when written, 1 when the write was refused or
        // failed, 2 for wrong arguments. A helper that did not start, crashed or took over 30 s
        // gives -1. This thread handles no events meanwhile, so observers hear of the change only
        // in a later qWaitFor.
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(QStringLiteral(PARLOVO_HOSTDEFAULTS_WRITER), {domain, key, value});
        if (!writer.waitForFinished(30000))
            return -1;
        return writer.exitStatus() == QProcess::NormalExit ? writer.exitCode() : -1;
    }

    TemporaryEnvironment environment;
};

TEST_F(HostDefaultsTest, WritesForEveryUserAndReadsBack)
{
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    // The fallback for the controller is returned as if it had been set, while the header, which
    // has none, gives an invalid value.
    defaults.registerDefaults({{QVXFaxCAPIControllerTypeKey, QVXCapiCtrlS0Extern}, {QVXFaxCallingMSNKey, QString()}});
    EXPECT_EQ(defaults.objectForKey(QVXFaxCAPIControllerTypeKey).toString(), QVXCapiCtrlS0Extern);
    EXPECT_FALSE(defaults.objectForKey(QVXFaxLocalHeaderInfoKey).isValid());

    ChangeLog log(defaults);
    const QList<ChangeLog::Change> &changes = log.changes;
    ASSERT_TRUE(defaults.setObject(QVXCapiCtrlVoIP, QVXFaxCAPIControllerTypeKey).ok());
    ASSERT_TRUE(defaults.setObject(QStringLiteral("Bäckerei Müller"), QVXFaxLocalHeaderInfoKey).ok());
    EXPECT_EQ(defaults.objectForKey(QVXFaxCAPIControllerTypeKey).toString(), QVXCapiCtrlVoIP);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).key, QVXFaxCAPIControllerTypeKey);
    EXPECT_EQ(changes.at(0).newValue.toString(), QVXCapiCtrlVoIP);
    // The old value is what objectForKey returned before, here the fallback, although it was not
    // in the file.
    EXPECT_EQ(changes.at(0).oldValue.toString(), QVXCapiCtrlS0Extern);

    // Just the two values set are stored. The fallback for the calling number is missing, so a
    // later change of the fallback would still take effect.
    EXPECT_EQ(storedValues(), (QVariantMap {{QVXFaxCAPIControllerTypeKey, QVXCapiCtrlVoIP},
                                            {QVXFaxLocalHeaderInfoKey, QStringLiteral("Bäckerei Müller")}}));
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(faxFile()).constData(), &file), 0);
    // The mask keeps the special bits too, so a stray setuid or sticky bit would show up here.
    EXPECT_EQ(file.st_mode & 07777, 0644u) << "the CUPS backend reads it as another user";
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(Paths::hostDefaultsFolder()).constData(), &folder), 0);
    // The leading 2 is the setgid bit: files made in this folder take over its group, and members
    // of the group may write in it.
    EXPECT_EQ(folder.st_mode & 07777, 02775u);

    // A second object without any fallbacks, so the value can only have come from the file.
    QVXHostDefaults again(QVXFaxDefaultsDomain);
    EXPECT_EQ(again.objectForKey(QVXFaxLocalHeaderInfoKey).toString(), QStringLiteral("Bäckerei Müller"));
}

TEST_F(HostDefaultsTest, WritingTheCurrentValueChangesNothing)
{
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    defaults.registerDefaults({{QVXFaxCallingMSNKey, QString()}});
    ASSERT_TRUE(defaults.setObject(QString(), QVXFaxCallingMSNKey).ok());
    EXPECT_FALSE(QFileInfo::exists(faxFile())) << "equal to the fallback: no write";

    ASSERT_TRUE(defaults.setObject(QStringLiteral("987654"), QVXFaxCallingMSNKey).ok());
    const QDateTime written = QFileInfo(faxFile()).lastModified();
    // The modification time could be kept or set back by a rewrite. The change time of the
    // metadata moves even then, and also when only the mode is altered.
    const qint64 changed = QFileInfo(faxFile()).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch();
    ChangeLog log(defaults);
    const QList<ChangeLog::Change> &changes = log.changes;
    ASSERT_TRUE(defaults.setObject(QStringLiteral("987654"), QVXFaxCallingMSNKey).ok());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(QFileInfo(faxFile()).lastModified(), written);
    EXPECT_EQ(QFileInfo(faxFile()).fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch(), changed);
}

TEST_F(HostDefaultsTest, RefusedWritesAreReportedAndNotShown)
{
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    // A value that must survive all the refusals below, in the file and for the observers.
    ASSERT_TRUE(defaults.setObject(QStringLiteral("987654"), QVXFaxCallingMSNKey).ok());
    ChangeLog log(defaults);
    const QList<ChangeLog::Change> &changes = log.changes;

    struct Refused
    {
        QString domain;
        QString key;
        QVariant value;
        int code;
    };
    // Each row is wrong in one way: a key that is not known, a number where text is needed, a
    // controller that is not on offer, a country written out as a name, and two domains that may
    // not be written. The last one contains a path, and it has to be refused before it becomes
    // part of a file name.
    const QList<Refused> refused = {
        {QVXFaxDefaultsDomain, QStringLiteral("quilSomethingElse"), QStringLiteral("x"), QVXHostPreferencesErrorUnknownKey},
        {QVXFaxDefaultsDomain, QVXFaxCallingMSNKey, 123, QVXHostPreferencesErrorBadValue},
        {QVXFaxDefaultsDomain, QVXFaxCAPIControllerTypeKey, QStringLiteral("CapiCtrlISDN"), QVXHostPreferencesErrorBadValue},
        {QVXFaxDefaultsDomain, QVXFaxTelephoneCountryKey, QStringLiteral("Deutschland"), QVXHostPreferencesErrorBadValue},
        {QStringLiteral("org.example.other"), QStringLiteral("anything"), QStringLiteral("x"), QVXHostPreferencesErrorDomainNotWritable},
        {QStringLiteral("../passwd"), QStringLiteral("anything"), QStringLiteral("x"), QVXHostPreferencesErrorDomainNotWritable},
    };
    for (const Refused &write : refused) {
        QVXHostDefaults target(write.domain);
        const VoidResult result = target.setObject(write.value, write.key);
        ASSERT_FALSE(result.ok()) << qPrintable(write.key);
        EXPECT_EQ(result.error().domain(), QVXHostPreferencesErrorDomain);
        EXPECT_EQ(result.error().code(), write.code) << qPrintable(write.key);
        // The object must not take the value over before the write has succeeded, or it would show
        // something that is not stored.
        EXPECT_NE(target.objectForKey(write.key), write.value) << "a refused value is not shown";
    }
    // The file has neither a new entry nor a new file's worth of defaults, just the number written
    // at the start.
    EXPECT_EQ(storedValues(), (QVariantMap {{QVXFaxCallingMSNKey, QStringLiteral("987654")}}));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(HostDefaultsTest, AFailedWriteOfTheFileKeepsTheOldValue)
{
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    defaults.registerDefaults({{QVXFaxCallingMSNKey, QString()}});
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(faxFile()));
    const VoidResult result = defaults.setObject(QStringLiteral("987654"), QVXFaxCallingMSNKey);
    ASSERT_FALSE(result.ok());
    // After the failure the fallback is still in force, so the new number was not kept in memory
    // either.
    EXPECT_EQ(defaults.objectForKey(QVXFaxCallingMSNKey).toString(), QString());
}

TEST_F(HostDefaultsTest, ADamagedFileIsNeitherOverwrittenNorRead)
{
    // The text stops in the middle of a value, as after an interrupted write. The two digits that
    // can be seen must not be taken for a number.
    writeFile("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>quilCallingMSN</key><string>98");
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    defaults.registerDefaults({{QVXFaxCallingMSNKey, QString()}});
    EXPECT_EQ(defaults.objectForKey(QVXFaxCallingMSNKey).toString(), QString());
    const VoidResult result = defaults.setObject(QStringLiteral("987654"), QVXFaxCallingMSNKey);
    ASSERT_FALSE(result.ok());
    // A write keeps the other entries of the file, so it has to read them first. When that fails
    // the write is given up with its own code, because going on would lose them.
    EXPECT_EQ(result.error().code(), QVXHostPreferencesErrorDamagedFile);
}

TEST_F(HostDefaultsTest, ReadingLeavesOutUnknownKeysAndWrongTypes)
{
    // Of the four entries one is usable: the first has a number instead of text, the second a
    // controller that is not accepted, and the last an unknown key.
    const QVariantMap written {{QVXFaxCallingMSNKey, 987654},
                               {QVXFaxCAPIControllerTypeKey, QStringLiteral("CapiCtrlISDN")},
                               {QVXFaxLocalHeaderInfoKey, QStringLiteral("Header")},
                               {QStringLiteral("Injected"), QStringLiteral("x")}};
    QDir().mkpath(Paths::hostDefaultsFolder());
    ASSERT_TRUE(PropertyList::writeFile(faxFile(), written).ok());
    const Result<QVariantMap> read = QVXHostPreferences::read(QVXFaxDefaultsDomain);
    ASSERT_TRUE(read.ok());
    // One bad entry does not make the read fail; it is left out and the rest is returned.
    EXPECT_EQ(*read, (QVariantMap {{QVXFaxLocalHeaderInfoKey, QStringLiteral("Header")}}));

    // A writer keeps what it does not know about.
    ASSERT_TRUE(QVXHPSetValue(QVXFaxCallingMSNKey, QStringLiteral("1"), QVXFaxDefaultsDomain).ok());
    EXPECT_EQ(storedValues().value(QStringLiteral("Injected")).toString(), QStringLiteral("x"));
}

TEST_F(HostDefaultsTest, RemovingAKeyShowsTheFallbackAgain)
{
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    defaults.registerDefaults({{QVXFaxCAPIControllerTypeKey, QVXCapiCtrlS0Extern}});
    ASSERT_TRUE(defaults.setObject(QVXCapiCtrlAnalogExtern, QVXFaxCAPIControllerTypeKey).ok());
    ChangeLog log(defaults);
    const QList<ChangeLog::Change> &changes = log.changes;
    // An invalid QVariant means remove, not store an empty value.
    ASSERT_TRUE(defaults.setObject(QVariant(), QVXFaxCAPIControllerTypeKey).ok());
    EXPECT_EQ(defaults.objectForKey(QVXFaxCAPIControllerTypeKey).toString(), QVXCapiCtrlS0Extern);
    ASSERT_EQ(changes.size(), 1);
    // Observers hear of the removal as a change to the fallback, the value that objectForKey
    // returns from now on.
    EXPECT_EQ(changes.first().newValue.toString(), QVXCapiCtrlS0Extern);
    EXPECT_FALSE(storedValues().contains(QVXFaxCAPIControllerTypeKey));
    EXPECT_TRUE(defaults.removeObjectForKey(QVXFaxCAPIControllerTypeKey).ok()) << "nothing stored: nothing to do";
}

TEST_F(HostDefaultsTest, SeesWhatAnotherProcessWrites)
{
    // The folder has to exist before the objects are made, since there would be nothing to watch
    // otherwise.
    ASSERT_TRUE(QVXHPPrepare().ok());
    QVXHostDefaults defaults(QVXFaxDefaultsDomain);
    QVXHostDefaults systemFax(QVXSystemFaxPreferencesDomain);
    ChangeLog log(defaults);
    const QList<ChangeLog::Change> &changes = log.changes;
    ChangeLog faxNumberLog(systemFax);
    const QList<ChangeLog::Change> &faxNumber = faxNumberLog.changes;

    ASSERT_EQ(writeInAnotherProcess(QVXFaxDefaultsDomain, QVXFaxCallingMSNKey, QStringLiteral("0301234")), 0);
    // The change comes in through the watched folder, so it needs the event loop and some
    // patience, here up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 10000));
    EXPECT_EQ(changes.first().key, QVXFaxCallingMSNKey);
    EXPECT_EQ(changes.first().newValue.toString(), QStringLiteral("0301234"));
    EXPECT_EQ(defaults.objectForKey(QVXFaxCallingMSNKey).toString(), QStringLiteral("0301234"));

    // The system's fax number lives in the backend's domain.
    ASSERT_EQ(writeInAnotherProcess(QVXSystemFaxPreferencesDomain, QVXFaxNumberKey, QStringLiteral("+49 30 1234")), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !faxNumber.isEmpty() && faxNumber.last().key == QVXFaxNumberKey; }, 10000));
    EXPECT_EQ(systemFax.objectForKey(QVXFaxNumberKey).toString(), QStringLiteral("+49 30 1234"));
    EXPECT_EQ(storedValues().value(QVXFaxNumberKey).toString(), QStringLiteral("+49 30 1234"));

    ASSERT_EQ(writeInAnotherProcess(QVXFaxDefaultsDomain, QVXFaxCallingMSNKey, QStringLiteral("--remove")), 0);
    // No fallback was registered for this object, so after the removal the value is invalid rather
    // than empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !defaults.objectForKey(QVXFaxCallingMSNKey).isValid(); }, 10000));
}

TEST_F(HostDefaultsTest, BecomingActiveReadsChangesMadeWhileTheFolderWasNotWatched)
{
    QVXHostDefaults defaults(QVXFaxDefaultsDomain); // no folder yet: nothing to watch
    ChangeLog log(defaults);
    const QList<ChangeLog::Change> &changes = log.changes;
    // Written past the object, which does not learn of it and has no folder to watch.
    ASSERT_TRUE(QVXHPSetValue(QVXFaxLocalHeaderInfoKey, QStringLiteral("Praxis"), QVXFaxDefaultsDomain).ok());
    defaults.applicationDidBecomeActive();
    // Checked without handling events: the call itself reads the file again and tells the
    // observers before it returns.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(defaults.objectForKey(QVXFaxLocalHeaderInfoKey).toString(), QStringLiteral("Praxis"));
    // Reading again is not enough for a report; the value has to differ from the one already
    // known.
    defaults.applicationDidBecomeActive();
    EXPECT_EQ(changes.size(), 1) << "nothing changed meanwhile";

    QStringList seen;
    // With this option the callback runs once during observe itself, with the current value, so
    // the list is filled as soon as the call returns.
    const Subscription initial = defaults.observe(QVXFaxLocalHeaderInfoKey, [&](const QVariant &now, const QVariant &) {
        seen.append(now.toString());
    }, QVXHostDefaults::Observe::InitialAndNewValues);
    EXPECT_EQ(seen, QStringList {QStringLiteral("Praxis")});
}

} // namespace
