#include "Platform/UserDefaults.h"

#include "Platform/Log.h"
#include "Platform/PropertyList.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString Domain = QStringLiteral("de.example.settingsTest");

class UserDefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> open() { return std::make_unique<UserDefaults>(Domain, folder.path()); }
};

} // namespace

TEST_F(UserDefaultsTest, StoredValuesOverRegisteredDefaults)
{
    auto defaults = open();
    defaults->registerDefaults({{"QVXEnableCallMonitor", true}, {"QVXFritzHostName", "fritz.box"}});
    EXPECT_TRUE(defaults->boolValue("QVXEnableCallMonitor"));
    EXPECT_FALSE(defaults->hasStoredValue("QVXEnableCallMonitor"));
    EXPECT_EQ(defaults->stringValue("QVXFritzHostName"), "fritz.box");
    EXPECT_FALSE(defaults->value("QVXNeverRegistered").isValid());

    ASSERT_TRUE(defaults->setValue("QVXEnableCallMonitor", false).ok());
    EXPECT_FALSE(defaults->boolValue("QVXEnableCallMonitor"));
    EXPECT_TRUE(defaults->hasStoredValue("QVXEnableCallMonitor"));

    // Registering again changes the default, not what the user stored.
    defaults->registerDefaults({{"QVXEnableCallMonitor", true}});
    EXPECT_FALSE(defaults->boolValue("QVXEnableCallMonitor"));

    ASSERT_TRUE(defaults->remove("QVXEnableCallMonitor").ok());
    EXPECT_TRUE(defaults->boolValue("QVXEnableCallMonitor"));
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeTheDesktopDoes)
{
    auto defaults = open();
    struct Case
    {
        QVariant stored;
        QString text;
        bool flag;
        qint64 integer;
        double real;
    };
    const std::vector<Case> cases = {
        {true, "1", true, 1, 1},
        {false, "0", false, 0, 0},
        {qint64(42), "42", true, 42, 42},
        {2.5, "2.5", true, 2, 2.5},
        {"YES", "YES", true, 0, 0},
        {"no", "no", false, 0, 0},
        {"  +0012", "  +0012", true, 12, 12},
        {"0", "0", false, 0, 0},
        {"3.75", "3.75", true, 3, 3.75},
        {QVariantList{1}, "", false, 0, 0},
        {QByteArray("x"), "", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        ASSERT_TRUE(defaults->setValue("k", c.stored).ok());
        EXPECT_EQ(defaults->stringValue("k"), c.text);
        EXPECT_EQ(defaults->boolValue("k"), c.flag);
        EXPECT_EQ(defaults->integerValue("k"), c.integer);
        EXPECT_DOUBLE_EQ(defaults->doubleValue("k"), c.real);
    }

    ASSERT_TRUE(defaults->setValue("list", QVariantList{"a", "b"}).ok());
    EXPECT_EQ(defaults->stringArrayValue("list"), QStringList({"a", "b"}));
    ASSERT_TRUE(defaults->setValue("mixed", QVariantList{"a", 1}).ok());
    EXPECT_EQ(defaults->arrayValue("mixed").size(), 2);
    EXPECT_TRUE(defaults->stringArrayValue("mixed").isEmpty());
    EXPECT_TRUE(defaults->dictionaryValue("mixed").isEmpty());
    EXPECT_TRUE(defaults->dataValue("mixed").isEmpty());
}

TEST_F(UserDefaultsTest, ValuesSurviveReopeningWithTheirTypes)
{
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 15), Qt::UTC);
    const QVariantMap actions{{"/home/u/.local/share/parlovo Suite/MonitorActions/MuteSystemVolume.js",
                               QVariantMap{{"isEnabled", true}}}};
    {
        auto defaults = open();
        ASSERT_TRUE(defaults->setValue("flag", true).ok());
        ASSERT_TRUE(defaults->setValue("big", Q_INT64_C(9223372036854775807)).ok());
        ASSERT_TRUE(defaults->setValue("text", QStringLiteral("Grüße")).ok());
        ASSERT_TRUE(defaults->setValue("QVXMonitorActions", actions).ok());
        ASSERT_TRUE(defaults->setValue("when", when).ok());
        ASSERT_TRUE(defaults->setValue("blob", QByteArray("\0\1\2", 3)).ok());
        ASSERT_TRUE(defaults->setValue("gone", 1).ok());
        ASSERT_TRUE(defaults->remove("gone").ok());
    }
    auto reopened = open();
    EXPECT_EQ(reopened->value("flag").typeId(), QMetaType::Bool);
    EXPECT_TRUE(reopened->boolValue("flag"));
    EXPECT_EQ(reopened->integerValue("big"), Q_INT64_C(9223372036854775807));
    EXPECT_EQ(reopened->stringValue("text"), QStringLiteral("Grüße"));
    EXPECT_EQ(reopened->dictionaryValue("QVXMonitorActions"), actions);
    EXPECT_EQ(reopened->value("when").toDateTime(), when);
    EXPECT_EQ(reopened->dataValue("blob"), QByteArray("\0\1\2", 3));
    EXPECT_FALSE(reopened->hasStoredValue("gone"));

    // The file is a property list named after the domain.
    EXPECT_EQ(reopened->filePath(), folder.filePath(Domain + ".plist"));
    const Result<QVariant> file = PropertyList::readFile(reopened->filePath());
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->toMap().value("text").toString(), QStringLiteral("Grüße"));
}

TEST_F(UserDefaultsTest, WritersInTwoProgramsMergeKeyByKey)
{
    auto first = open();
    ASSERT_TRUE(first->setValue("fromFirst", 1).ok());
    // Another program changes one key of the same file while this one holds it open.
    QProcess peer;
    peer.start(PLATFORM_TEST_PEER, {"set-default", folder.path(), Domain, "fromPeer",
                                    QString::fromUtf8(*PropertyList::serialize(QVariantList{"x"}))});
    ASSERT_TRUE(peer.waitForFinished(30000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().constData();
    ASSERT_TRUE(first->setValue("fromFirstAgain", true).ok());

    auto reopened = open();
    EXPECT_EQ(reopened->integerValue("fromFirst"), 1);
    EXPECT_EQ(reopened->stringArrayValue("fromPeer"), QStringList({"x"}));
    EXPECT_TRUE(reopened->boolValue("fromFirstAgain"));
}

TEST_F(UserDefaultsTest, RefusesWhatCannotBeStored)
{
    auto defaults = open();
    ASSERT_TRUE(defaults->setValue("point", 1).ok());
    const VoidResult refused = defaults->setValue("point", QPoint(1, 2));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), QVXPlatformErrorNotRepresentable);
    EXPECT_EQ(defaults->integerValue("point"), 1);

    for (const QString key : {"", "group/key", "back\\slash"})
        EXPECT_FALSE(defaults->setValue(key, 1).ok()) << qPrintable(key);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    const QString path = folder.filePath(Domain + ".plist");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>cut");
    }
    Log::Capture log;
    auto defaults = open();
    EXPECT_TRUE(log.contains("ERROR <UserDefaults>"));
    EXPECT_FALSE(defaults->value("cut").isValid());
    ASSERT_TRUE(defaults->setValue("fresh", true).ok());

    QFile aside(path + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aside.readAll().endsWith("<key>cut"));
    EXPECT_TRUE(open()->boolValue("fresh"));
}

TEST_F(UserDefaultsTest, ObserversRunOnTheChangingThreadBeforeTheSetterReturns)
{
    auto defaults = open();
    defaults->registerDefaults({{"QVXTelephoneAreaCode", ""}});
    std::thread::id observedOn;
    QVariantList seen;
    Subscription observing = defaults->observe("QVXTelephoneAreaCode", [&](const QVariant &value) {
        observedOn = std::this_thread::get_id();
        seen.append(value);
    });
    Subscription other = defaults->observe("QVXOther", [&](const QVariant &) { ADD_FAILURE() << "wrong key"; });

    std::thread worker([&] {
        ASSERT_TRUE(defaults->setValue("QVXTelephoneAreaCode", "030").ok());
        // Synchronous: seen by the time the setter has returned, on this thread.
        EXPECT_EQ(observedOn, std::this_thread::get_id());
        EXPECT_EQ(seen, QVariantList({"030"}));
        // Unchanged values notify too; removing reports the registered value.
        ASSERT_TRUE(defaults->setValue("QVXTelephoneAreaCode", "030").ok());
        ASSERT_TRUE(defaults->remove("QVXTelephoneAreaCode").ok());
    });
    worker.join();
    EXPECT_EQ(seen, QVariantList({"030", "030", ""}));

    observing.cancel();
    ASSERT_TRUE(defaults->setValue("QVXTelephoneAreaCode", "040").ok());
    EXPECT_EQ(seen.size(), 3);
}

TEST_F(UserDefaultsTest, AnObserverMayChangeTheKeyItObserves)
{
    // Normalising a value from its own observer, as the area-code setting does.
    auto defaults = open();
    QStringList seen;
    Subscription observing = defaults->observe("QVXTelephoneAreaCode", [&](const QVariant &value) {
        seen.append(value.toString());
        const QString trimmed = value.toString().remove(QLatin1Char(' '));
        if (trimmed != value.toString()) {
            ASSERT_TRUE(defaults->setValue("QVXTelephoneAreaCode", trimmed).ok());
        }
    });
    ASSERT_TRUE(defaults->setValue("QVXTelephoneAreaCode", " 0 30 ").ok());
    EXPECT_EQ(seen, QStringList({" 0 30 ", "030"}));
    EXPECT_EQ(defaults->stringValue("QVXTelephoneAreaCode"), "030");
}

TEST_F(UserDefaultsTest, InitialValueIsDeliveredAtOnce)
{
    auto defaults = open();
    defaults->registerDefaults({{"showGlobalMenu", true}});
    QVariantList seen;
    Subscription observing = defaults->observe(
        "showGlobalMenu", [&](const QVariant &value) { seen.append(value); }, UserDefaults::Observe::InitialAndNewValues);
    EXPECT_EQ(seen, QVariantList({true}));
    ASSERT_TRUE(defaults->setValue("showGlobalMenu", false).ok());
    EXPECT_EQ(seen, QVariantList({true, false}));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    auto defaults = open();
    constexpr int Threads = 8;
    constexpr int PerThread = 25;
    std::atomic<int> notified{0};
    std::vector<Subscription> observing;
    for (int t = 0; t < Threads; ++t)
        observing.push_back(defaults->observe(QStringLiteral("key%1").arg(t), [&](const QVariant &) { ++notified; }));

    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 1; i <= PerThread; ++i) {
                EXPECT_TRUE(defaults->setValue(QStringLiteral("key%1").arg(t), i).ok());
                EXPECT_GE(defaults->integerValue(QStringLiteral("key%1").arg(t)), 1);
            }
        });
    }
    for (auto &writer : writers)
        writer.join();
    EXPECT_EQ(notified.load(), Threads * PerThread);
    auto reopened = open();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(reopened->integerValue(QStringLiteral("key%1").arg(t)), PerThread);
}

TEST(UserDefaultsStandard, OpensTheApplicationDomainInTheConfigurationFolder)
{
    TemporaryEnvironment environment;
    auto standard = UserDefaults::standard();
    EXPECT_EQ(standard->domain(), "de.wexmure.parlovoSuite");
    EXPECT_EQ(standard->filePath(), environment.path() + "/config/de.wexmure.parlovoSuite.plist");
    EXPECT_EQ(UserDefaults::standard(), standard);
    ASSERT_TRUE(standard->setValue("QVXFirstRun", false).ok());
    EXPECT_TRUE(QFile::exists(standard->filePath()));
}
