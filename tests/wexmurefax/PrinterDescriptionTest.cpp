#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The installed description as CUPS's own checker sees it (our filter is not installed here).
TEST(PrinterDescriptionTest, PassesCupsChecksWithWarningsAsErrors)
{
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("/usr/bin/cupstestppd"),
                {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-I"), QStringLiteral("filters"),
                 QStringLiteral(PRINTER_DESCRIPTION_GZ)});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

} // namespace
