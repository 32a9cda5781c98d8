/*
 * Runs print jobs through a private CUPS daemon with the fax filter and a recording backend, then
 * examines what the backend received. Each test describes backends, filters and environment in the
 * settings, starts the daemon, adds a queue with lpadmin, prints a two-page PDF and waits for the
 * job to end. The recorded data appears as job-<id>.data in a temporary folder, whose path the
 * backend gets through an environment variable.
 */
#include "tests/support/PrivateCupsd.h"
#include "tests/wexmurefax/TestDocuments.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PrivateCupsdTest, RunsTheQueuesFiltersAndBackend)
{
    PrivateCupsd::Settings settings;
    settings.backends = {{QStringLiteral("parlovo-test"), QStringLiteral(RECORDING_BACKEND), 0700}};
    settings.filters = {{QStringLiteral("parlovo-faxfilter"), QStringLiteral(FAX_FILTER), 0755}};
    QTemporaryDir received;
    ::chmod(QFile::encodeName(received.path()).constData(), 0755);
    settings.environment = {{"PARLOVO_TEST_BACKEND_FOLDER", QFile::encodeName(received.path())}};
    PrivateCupsd cups(settings);
    const VoidResult started = cups.start();
    ASSERT_TRUE(started.ok()) << started.error().localizedDescription().toStdString();

    // The scheme in the -v address has to be the name under which the backend was installed above.
    // -E after -p enables the queue and lets it accept jobs.
    const PrivateCupsd::Command added = cups.run(QStringLiteral("/usr/sbin/lpadmin"),
        {QStringLiteral("-p"), QStringLiteral("parlovo_FRITZ_Box"), QStringLiteral("-v"), QStringLiteral("parlovo-test:/"),
         QStringLiteral("-P"), QStringLiteral(PRINTER_DESCRIPTION), QStringLiteral("-E")});
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();

    const QString document = received.filePath(QStringLiteral("document.pdf"));
    ASSERT_TRUE(TestDocuments::writePdf(document, 2));
    QByteArray failure;
    // Two copies are requested, yet the recorded TIFF must have 2 pages and not 4: the filter
    // leaves the repeating to the backend.
    const std::optional<int> id = cups.print(QStringLiteral("parlovo_FRITZ_Box"),
                                             {QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("-o"),
                                              QStringLiteral("phone=0301234567"), document}, &failure);
    ASSERT_TRUE(id) << failure.toStdString();
    const std::optional<PrivateCupsd::Job> job = cups.waitForJob(*id, PrivateCupsd::isFinal);
    ASSERT_TRUE(job);
    // 9 is IPP's "completed". Canceled (7) and aborted (8) jobs have ended too, so waiting for the
    // end does not prove success.
    EXPECT_EQ(job->state, 9) << cups.errorLog().toStdString();
    EXPECT_EQ(TestDocuments::tiffPageCount(received.filePath(QStringLiteral("job-%1.data").arg(*id))), 2);
}

TEST(PrivateCupsdTest, SentFaxCopyFilterNamedInTheDescription)
{
    PrivateCupsd::Settings settings;
    settings.backends = {{QStringLiteral("parlovo-test"), QStringLiteral(RECORDING_BACKEND), 0700}};
    settings.filters = {{QStringLiteral("parlovo-faxfilter"), QStringLiteral(FAX_FILTER), 0755},
                        {QStringLiteral("Pendrix"), QStringLiteral(PENDRIX), 0755}};
    QTemporaryDir received;
    ::chmod(QFile::encodeName(received.path()).constData(), 0755);
    // With XDG_DATA_HOME set to this folder, the copy filter's output lands below it, where the
    // test can list it.
    const QString lpData = received.filePath(QStringLiteral("lp-data"));
    const QString sentFaxes = lpData + QStringLiteral("/parlovo Suite/Sent Faxes");
    ASSERT_TRUE(QDir().mkpath(sentFaxes));
    // Giving a folder to another account takes root's rights, so without them the test ends here.
    ASSERT_EQ(::chown(QFile::encodeName(sentFaxes).constData(), 7, 7), 0);
    settings.environment = {{"PARLOVO_TEST_BACKEND_FOLDER", QFile::encodeName(received.path())},
                            {"XDG_DATA_HOME", QFile::encodeName(lpData)}};
    PrivateCupsd cups(settings);
    ASSERT_TRUE(cups.start().ok());

    const QString description = received.filePath(QStringLiteral("with-copy.ppd"));
    QFile file(description);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A cupsPreFilter line names the source type, a relative cost and the program. The program
    // name has to match the entry in settings.filters. The line is added to a copy, so the
    // description from the build stays unchanged.
    file.write(contents(QStringLiteral(PRINTER_DESCRIPTION)) + "*cupsPreFilter: \"application/pdf 0 Pendrix\"\n");
    file.close();
    ASSERT_EQ(cups.run(QStringLiteral("/usr/sbin/lpadmin"),
                       {QStringLiteral("-p"), QStringLiteral("copyq"), QStringLiteral("-v"), QStringLiteral("parlovo-test:/"),
                        QStringLiteral("-P"), description, QStringLiteral("-E")}).exitCode, 0);
    const QString document = received.filePath(QStringLiteral("document.pdf"));
    ASSERT_TRUE(TestDocuments::writePdf(document, 2));
    const std::optional<int> id = cups.print(QStringLiteral("copyq"), {QStringLiteral("-o"), QStringLiteral("phone=1"), document});
    ASSERT_TRUE(id);
    const std::optional<PrivateCupsd::Job> job = cups.waitForJob(*id, PrivateCupsd::isFinal);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, 9);
    const QStringList copies = QDir(sentFaxes).entryList(QDir::Files);
    // Must stop the test on a mismatch, because first() below needs a non-empty list.
    ASSERT_EQ(copies.size(), 1);
    // The copy is the document as printed; the backend still gets the fax pages made of it.
    EXPECT_TRUE(copies.first().startsWith(QStringLiteral("root_Job_%1_document.pdf - ").arg(*id)));
    EXPECT_EQ(contents(sentFaxes + QLatin1Char('/') + copies.first()), contents(document));
    EXPECT_EQ(TestDocuments::tiffPageCount(received.filePath(QStringLiteral("job-%1.data").arg(*id))), 2);
}

} // namespace
