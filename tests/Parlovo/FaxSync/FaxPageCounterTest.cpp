// Fax PDFs are counted on the counter's pool and the count comes back on its thread.
#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"

#include "Parlovo/FaxSync/QVXFaxPageCounter.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(FaxPageCounterTest, CountsPagesAndGivesZeroForWhatIsNoPdf)
{
    QTemporaryDir folder;
    const QString one = folder.filePath(QStringLiteral("one.pdf"));
    const QString three = folder.filePath(QStringLiteral("three.pdf"));
    const QString text = folder.filePath(QStringLiteral("text.pdf"));
    ASSERT_TRUE(writePdf(one, 1));
    ASSERT_TRUE(writePdf(three, 3));
    // This file starts with a PDF header but has no pages or structure behind it, so a count that
    // went by the header alone would not give 0.
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 but nothing else\n");
    file.close();

    QVXFaxPageCounter counter;
    QMap<QString, int> counted;
    QList<QThread *> threads;
    const QString missing = folder.filePath(QStringLiteral("missing.pdf"));
    for (const QString &path : {one, three, text, missing}) {
        // The path is captured by value because the loop variable is gone by the time the count
        // arrives.
        counter.count(path, [&, path](int pages) {
            counted.insert(path, pages);
            threads.append(QThread::currentThread());
        });
    }
    // Waiting this way keeps the event loop running, which the callbacks need to reach this
    // thread. As they all run here, the map and the list need no lock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted.size() == 4; }, 10000));
    EXPECT_EQ(counted.value(one), 1);
    EXPECT_EQ(counted.value(three), 3);
    EXPECT_EQ(counted.value(text), 0);
    EXPECT_EQ(counted.value(missing), 0);
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

} // namespace
