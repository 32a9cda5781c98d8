#include "Platform/DesktopServices/DesktopServices.h"

#include "Platform/Log.h"
#include "tests/support/WidgetTesting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DesktopServicesTest, FilesOpenByTheirAddressOnlyWhenTheyExist)
{
    auto recorder = std::make_shared<RecordingDesktopServices>();
    DesktopServices::install(recorder);
    QTemporaryDir folder;
    const QString card = folder.filePath(QStringLiteral("anna.vcf"));
    QFile file(card);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_TRUE(DesktopServices::current()->openFile(card).ok());
    const VoidResult missing = DesktopServices::current()->openFile(folder.filePath(QStringLiteral("nobody.vcf")));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNoSuchFile));
    EXPECT_FALSE(DesktopServices::current()->openFile(folder.path()).ok()) << "a folder is no file";
    EXPECT_EQ(recorder->openedUrls, QList<QUrl>{QUrl::fromLocalFile(card)});
    DesktopServices::install(nullptr);
}

TEST(DesktopServicesTest, AnAddressNothingOpensIsReportedAndLogged)
{
    // Offscreen, the desktop opens nothing.
    Log::Capture log;
    const VoidResult result = SystemDesktopServices().openUrl(QUrl(QStringLiteral("https://user:secret@example.invalid/?q=1")));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNotOpened));
    EXPECT_TRUE(log.contains(QStringLiteral("could not open https://example.invalid/")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    // No X server: the bell is silent, and nothing breaks.
    SystemDesktopServices().beep();
}

} // namespace
