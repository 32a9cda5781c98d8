#include "Platform/DesktopServices/DesktopServices.h"

#include "Platform/Log.h"
#include "tests/support/SchemeHandlerDesktop.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/WidgetTesting.h"

#include <QClipboard>
#include <QGuiApplication>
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
    // Offscreen, Qt opens nothing, and no default application of the system's takes it.
    TemporaryEnvironment environment;
    const SchemeHandlerDesktop desktop(environment, QStringLiteral("tel"));
    Log::Capture log;
    const VoidResult result = SystemDesktopServices().openUrl(QUrl(QStringLiteral("https://user:secret@example.invalid/?q=1")));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNotOpened));
    EXPECT_TRUE(log.contains(QStringLiteral("could not open https://example.invalid/")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    // No X server: the bell is silent, and nothing breaks.
    SystemDesktopServices().beep();
}

TEST(DesktopServicesTest, WhereQtOpensNothingTheDesktopsDefaultApplicationDoes)
{
    TemporaryEnvironment environment;
    const SchemeHandlerDesktop desktop(environment, QStringLiteral("tel"));
    EXPECT_TRUE(SystemDesktopServices().openUrl(QUrl(QStringLiteral("tel:030-1234;x-immediate"))).ok());
    ASSERT_TRUE(desktop.waitForHandled(1));
    EXPECT_EQ(desktop.handled(), QStringList{QStringLiteral("tel:030-1234;x-immediate")});
}

TEST(DesktopServicesTest, TheSelectionIsTheClipboardsTextWhereThereIsNoPrimarySelection)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("030 1234"));
    EXPECT_EQ(SystemDesktopServices().selectedText(), QStringLiteral("030 1234"));
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(SystemDesktopServices().selectedText().isEmpty());
}

} // namespace
