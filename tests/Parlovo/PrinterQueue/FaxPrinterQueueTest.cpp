/*
 * Runs QVXFaxPrinterQueue against a cupsd started for the test and checks it from two sides: the
 * outcome a call returns, and the printer, access log and stored date it leaves behind. Tests that
 * need a scheduler call startCups first, which points CUPS_SERVER at the private socket, and then
 * pass a detection answer to enablePrinterQueueForBox. State carries over between calls within a
 * test: the queue in cupsd and the description date in UserDefaults settle whether the next call
 * creates, updates or does nothing. The last two tests need no scheduler and call the static
 * helpers for host and description directly.
 */
#include "Parlovo/PrinterQueue/QVXFaxPrinterQueue.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

using Action = QVXFaxPrinterQueueOutcome::Action;
// Operation name as the access log writes it. Counting it tells how many changes cupsd was asked
// for, refused ones included.
const QString AddModifyPrinter = QStringLiteral("CUPS-Add-Modify-Printer");

// The default address is also the fallback the host tests expect when a name is turned down, so
// changing it here means changing their expected values.
QVariantMap answer(const QString &name, const QString &address = QStringLiteral("127.0.0.2"),
                   const QString &type = QStringLiteral("FRITZ!Box Fon WLAN 7390"))
{
    return {{QVXFritzBoxHostNameKey, name}, {QVXFritzBoxHostAddressKey, address}, {QVXFritzBoxTypeKey, type}};
}

// The application's queue work against a cupsd of the test's own, with the test
// backend installed as wexmurefax so the scheduler knows the scheme.
class FaxPrinterQueueTest : public ::testing::Test
{
protected:
    // The queue code gives up early without the installed description, so a copy must be in place
    // before any test body runs. A failed assertion here keeps the body from running.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Paths::printerDescriptionFolder()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PRINTER_DESCRIPTION_GZ), Paths::printerDescriptionFile()));
    }

    // Returns void because the ASSERT macros of gtest can only be used in functions without a
    // result.
    void startCups(bool faxPolicy = true, bool administrationRefused = false)
    {
        PrivateCupsd::Settings settings;
        settings.backends = {{QStringLiteral("wexmurefax"), QStringLiteral(RECORDING_BACKEND), 0700}};
        settings.faxPolicy = faxPolicy;
        settings.administrationRefused = administrationRefused;
        cups = std::make_unique<PrivateCupsd>(settings);
        const VoidResult started = cups->start();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());
        // The CUPS library and its tools look up their server here; without it they would turn to
        // the machine's own scheduler instead of the private one.
        environment.set("CUPS_SERVER", QFile::encodeName(cups->socketPath()));
    }

    // A log that can't be opened reads as empty, so an empty result means no request was logged,
    // whether or not the file exists.
    QByteArray accessLog() const
    {
        QFile access(cups->folder() + QStringLiteral("/log/access_log"));
        return access.open(QIODevice::ReadOnly) ? access.readAll() : QByteArray();
    }
    std::optional<PrivateCupsd::Printer> faxQueue() const { return cups->printer(QVXFaxPrinterQueueName); }
    // An invalid QVariant means no date was stored, which the tests use as the sign that a change
    // did not go through.
    QVariant storedDate() const { return UserDefaults::standard()->value(QVXPPDModificationDateKey); }
    // In whole seconds, as settings keep dates.
    QDateTime descriptionDate() const
    {
        // Drops the fraction, so a file changed at 12:00:00.750 compares equal to a stored
        // 12:00:00.
        return QDateTime::fromSecsSinceEpoch(QFileInfo(Paths::printerDescriptionFile()).lastModified().toSecsSinceEpoch(), Qt::UTC);
    }

    // A newer description, as an update of the suite installs.
    void installNewerDescription()
    {
        // Dates are compared in whole seconds, so a rewrite within the same second could pass
        // unnoticed. A full hour can't, and the content stays the same, which leaves the date as
        // the only difference.
        const time_t later = QFileInfo(Paths::printerDescriptionFile()).lastModified().toSecsSinceEpoch() + 3600;
        const utimbuf times{later, later};
        ASSERT_EQ(::utime(QFile::encodeName(Paths::printerDescriptionFile()).constData(), &times), 0);
    }

    // Declared first and so destroyed last: the queue and the scheduler are gone before the
    // environment they ran in.
    TemporaryEnvironment environment;
    // Stays null until startCups runs; accessLog and faxQueue dereference it and must not be
    // called before.
    std::unique_ptr<PrivateCupsd> cups;
    QVXFaxPrinterQueue queue;
};

TEST_F(FaxPrinterQueueTest, WithoutAQueueOneIsCreatedForTheBox)
{
    startCups();
    const QVXFaxPrinterQueueOutcome outcome = queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box")));
    EXPECT_EQ(outcome.action, Action::Created);
    EXPECT_TRUE(outcome.problem.isNull()) << qPrintable(outcome.problem);

    const std::optional<PrivateCupsd::Printer> printer = faxQueue();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->deviceUri, QStringLiteral("wexmurefax://fritz.box"));
    EXPECT_EQ(printer->info, QStringLiteral("parlovo FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(printer->location, QSysInfo::machineHostName());
    EXPECT_TRUE(printer->accepting);
    EXPECT_EQ(printer->state, 3) << "enabled and idle";
    EXPECT_EQ(printer->errorPolicy, QStringLiteral("retry-job"));
    EXPECT_FALSE(printer->shared);
    EXPECT_EQ(printer->operationPolicy, QVXFaxPrinterOperationPolicy);
    // The date kept in the settings is that of the description the queue was made from; later
    // calls compare against it.
    EXPECT_EQ(storedDate().toDateTime(), descriptionDate());
    // Device, texts and policies arrive in one request rather than one each.
    EXPECT_EQ(cups->accessLogCount(AddModifyPrinter), 1);
}

TEST_F(FaxPrinterQueueTest, AQueueForAnotherHostIsMovedToTheBoxKeepingItsDescriptionAndLocation)
{
    startCups();
    ASSERT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("old-box"))).action, Action::Created);
    // Sets a location by hand, as an administrator would, so that the update below has something
    // of the user's to preserve.
    const PrivateCupsd::Command located = cups->run(QStringLiteral("/usr/sbin/lpadmin"),
        {QStringLiteral("-p"), QVXFaxPrinterQueueName, QStringLiteral("-L"), QStringLiteral("Front office")});
    ASSERT_EQ(located.exitCode, 0) << located.output.toStdString();

    // This answer differs from the first in name, address and type. The info checked below still
    // names the 7390, which shows that the move changes the device and leaves the description
    // alone.
    const QVXFaxPrinterQueueOutcome outcome =
        queue.enablePrinterQueueForBox(answer(QStringLiteral("new-box"), QStringLiteral("127.0.0.3"), QStringLiteral("FRITZ!Box 7590")));
    EXPECT_EQ(outcome.action, Action::Updated);
    EXPECT_TRUE(outcome.problem.isNull());
    const std::optional<PrivateCupsd::Printer> printer = faxQueue();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->deviceUri, QStringLiteral("wexmurefax://new-box"));
    EXPECT_EQ(printer->info, QStringLiteral("parlovo FRITZ!Box Fon WLAN 7390"));
    EXPECT_EQ(printer->location, QStringLiteral("Front office"));
    EXPECT_EQ(printer->errorPolicy, QStringLiteral("retry-job"));
    EXPECT_EQ(printer->operationPolicy, QVXFaxPrinterOperationPolicy);
}

// Four calls in a row give created, none, updated, none, and so two add-modify requests in all. A
// call with nothing to do must not reach cupsd with a change, since detection may find the same
// box many times.
TEST_F(FaxPrinterQueueTest, ANewerDescriptionUpdatesTheQueueOnceAndThenNothingRuns)
{
    startCups();
    ASSERT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box"))).action, Action::Created);
    EXPECT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box"))).action, Action::None)
        << "same host, same description";
    EXPECT_EQ(cups->accessLogCount(AddModifyPrinter), 1);

    installNewerDescription();
    EXPECT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box"))).action, Action::Updated);
    EXPECT_EQ(storedDate().toDateTime(), descriptionDate());
    EXPECT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box"))).action, Action::None);
    EXPECT_EQ(cups->accessLogCount(AddModifyPrinter), 2) << "no lpadmin once the queue is up to date\n"
                                                         << accessLog().toStdString();
}

TEST_F(FaxPrinterQueueTest, ARefusedChangeStoresNothingAndIsTriedAgain)
{
    // The second argument makes cupsd refuse administration while the fax policy stays available.
    startCups(true, true);
    Log::Capture log;
    const QVXFaxPrinterQueueOutcome outcome = queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box")));
    EXPECT_EQ(outcome.action, Action::None);
    EXPECT_EQ(outcome.problem, QVXFaxPrinterQueue::administratorProblem());
    EXPECT_EQ(outcome.problem, QStringLiteral("Only a printer administrator (group lpadmin) can set up the fax printer."));
    // Storing the date after a refusal would make the queue look up to date, and the change would
    // not be tried again.
    EXPECT_FALSE(storedDate().isValid());
    EXPECT_FALSE(faxQueue());
    EXPECT_TRUE(log.contains(QStringLiteral("Forbidden"))) << qPrintable(log.lines().join(QLatin1Char('\n')));

    // Compared with a count taken here, not a fixed number, because how many requests one refused
    // attempt sends is not part of what is tested.
    const int refused = cups->accessLogCount(AddModifyPrinter);
    EXPECT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box"))).problem, QVXFaxPrinterQueue::administratorProblem());
    EXPECT_GT(cups->accessLogCount(AddModifyPrinter), refused) << "the next run asks again";
}

TEST_F(FaxPrinterQueueTest, WithoutASchedulerThePrintingSystemIsNotRunning)
{
    // Nothing listens on this path, so connecting fails. The cups member stays null in this test.
    environment.set("CUPS_SERVER", QFile::encodeName(environment.path() + QStringLiteral("/no-cupsd.sock")));
    QElapsedTimer elapsed;
    elapsed.start();
    const QVXFaxPrinterQueueOutcome outcome = queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box")));
    // The upper bound shows that the call gives up on a missing scheduler instead of waiting for
    // one.
    EXPECT_LT(elapsed.elapsed(), 15000);
    EXPECT_EQ(outcome.action, Action::None);
    EXPECT_EQ(outcome.problem, QStringLiteral("The printing system is not running."));
    EXPECT_FALSE(storedDate().isValid());
}

TEST_F(FaxPrinterQueueTest, WithoutTheDescriptionNoCommandRuns)
{
    startCups();
    ASSERT_TRUE(QFile::remove(Paths::printerDescriptionFile()));
    Log::Capture log;
    // Two runs give the same problem both times but only one log line: the outcome is repeated for
    // the caller, the log message is not.
    for (int run = 0; run < 2; ++run) {
        const QVXFaxPrinterQueueOutcome outcome = queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box")));
        EXPECT_EQ(outcome.action, Action::None);
        EXPECT_EQ(outcome.problem, QStringLiteral("The fax printer is not installed."));
    }
    EXPECT_EQ(log.lines().size(), 1) << "told once";
    EXPECT_TRUE(accessLog().isEmpty()) << "nobody asked the scheduler";
}

TEST_F(FaxPrinterQueueTest, ASchedulerWithoutTheFaxPolicyGetsTheQueueWithoutIt)
{
    // Leaves the fax policy out of the scheduler's configuration, so a queue asking for it can't
    // be had as is.
    startCups(false);
    Log::Capture log;
    const QVXFaxPrinterQueueOutcome outcome = queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box")));
    EXPECT_EQ(outcome.action, Action::Created);
    EXPECT_TRUE(outcome.problem.isNull());
    const std::optional<PrivateCupsd::Printer> printer = faxQueue();
    ASSERT_TRUE(printer);
    // Only the operation policy falls back; the error policy is still set as usual.
    EXPECT_EQ(printer->operationPolicy, QStringLiteral("default"));
    EXPECT_EQ(printer->errorPolicy, QStringLiteral("retry-job"));

    installNewerDescription();
    EXPECT_EQ(queue.enablePrinterQueueForBox(answer(QStringLiteral("fritz.box"))).action, Action::Updated);
    // Keeps the lines that mention the policy's name. Creating and updating both meet the missing
    // policy, yet it is reported once.
    const QStringList told = log.lines().filter(QVXFaxPrinterOperationPolicy);
    EXPECT_EQ(told.size(), 1) << qPrintable(log.lines().join(QLatin1Char('\n')));
}

TEST_F(FaxPrinterQueueTest, AnAnswersNameThatIsNoPlainHostNameGivesTheAddress)
{
    startCups();
    // The name holds a space and a slash, either of which would spoil the device URI, so the
    // address takes its place.
    const QVXFaxPrinterQueueOutcome outcome = queue.enablePrinterQueueForBox(answer(QStringLiteral("my box/x")));
    EXPECT_EQ(outcome.action, Action::Created);
    const std::optional<PrivateCupsd::Printer> printer = faxQueue();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->deviceUri, QStringLiteral("wexmurefax://127.0.0.2"));
}

TEST(FaxPrinterQueueHost, OnlyPlainHostNamesAreTaken)
{
    // A DNS name has at most 253 characters as text. The table takes exactly 253 and turns down
    // 254.
    const QString longest = QString(253, QLatin1Char('a'));
    const struct
    {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("fritz.box"), QStringLiteral("fritz.box")},
        {QStringLiteral("Box-7390.local"), QStringLiteral("Box-7390.local")},
        {longest, longest},
        {longest + QLatin1Char('a'), QStringLiteral("127.0.0.2")},
        {QStringLiteral("my box"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("box/../x"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("box?x=1"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("box\n"), QStringLiteral("127.0.0.2")},
        {QStringLiteral("bäck.box"), QStringLiteral("127.0.0.2")},
        {QString(), QStringLiteral("127.0.0.2")},
    };
    // Names with a space, slash, question mark, line feed or umlaut, and the null name, all give
    // the address. The trailing line feed needs its own row because a pattern ending in $ can
    // match just before it.
    for (const auto &c : cases)
        EXPECT_EQ(QVXFaxPrinterQueue::deviceHost(answer(c.name)), c.expected) << qPrintable(c.name);
    // With neither a plain name nor a valid address there is no host at all, rather than an empty
    // one.
    EXPECT_EQ(QVXFaxPrinterQueue::deviceHost(answer(QStringLiteral("a b"), QStringLiteral("not an address"))), std::nullopt);
}

TEST(FaxPrinterQueueHost, TheBoxTypeLosesControlsAndIsCut)
{
    // The line feed and the escape character go, while the printable rest of the sequence, [2J,
    // stays.
    EXPECT_EQ(QVXFaxPrinterQueue::queueDescription(QStringLiteral("FRITZ!Box\n7390\x1b[2J")),
              QStringLiteral("parlovo FRITZ!Box7390[2J"));
    // The limit of 64 applies to the type alone: 100 characters become 64, and with the 8 of the
    // prefix the description has 72.
    EXPECT_EQ(QVXFaxPrinterQueue::queueDescription(QString(100, QLatin1Char('x'))),
              QStringLiteral("parlovo ") + QString(64, QLatin1Char('x')));
}

} // namespace
