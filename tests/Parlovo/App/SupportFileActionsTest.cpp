// The delegate's two support files: the alert that comes first while extended
// print logging is off, and the windows both make, from the status item's menu.
#include "tests/Parlovo/App/ParlovoTestSupport.h"

#include "Library/QVXSupportFiles/QVXSupportFileProgress.h"
#include "Parlovo/App/QVXStatusItem.h"

#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Keeps the archives in a Desktop folder inside the temporary environment, so a test can tell from
// the folder's contents whether a file was made.
class SupportFileActionsTest : public ParlovoTest
{
protected:
    void SetUp() override
    {
        ParlovoTest::SetUp();
        // lpstat asks a scheduler that is not there; Brimsel is not there either.
        m_environment.set("CUPS_SERVER", QFile::encodeName(m_environment.path() + QStringLiteral("/no-cupsd.socket")));
        ASSERT_TRUE(QDir().mkpath(desktop()));
    }

    // Everything is set before launch(), because the options are moved into the delegate there.
    QVXParlovo &launchWithSupportFiles()
    {
        QVXParlovo::Options with = options();
        with.supportFiles.destinationFolder = desktop();
        with.supportFiles.collector.toolSocket = m_environment.path() + QStringLiteral("/no-brimsel.socket");
        // The printing system takes every switch of its debug logging.
        with.cupsDebugLogging = [](bool) { return VoidResult::success(); };
        return launch(std::move(with));
    }

    QString desktop() const { return m_environment.path() + QStringLiteral("/Desktop"); }
    // Hidden files are listed too, so a leftover with a leading dot would also be noticed.
    QStringList archives() const { return QDir(desktop()).entryList(QDir::Files | QDir::Hidden); }

    // Compares the whole label; null when no button carries it or the match is no QPushButton.
    static QPushButton *button(QMessageBox &alert, const QString &text)
    {
        for (QAbstractButton *button : alert.buttons()) {
            if (button->text() == text)
                return qobject_cast<QPushButton *>(button);
        }
        return nullptr;
    }

    // The archive the window wrote, once it has ended.
    QString archiveOf(QVXParlovo &parlovo)
    {
        if (!QTest::qWaitFor([&] { return parlovo.supportFileProgress() != nullptr; }, 2000))
            return {};
        // The window may be deleted while the event loop runs, and the QPointer then turns null.
        // The wait fails in that case and the result is an empty path, just as when the window
        // does not appear or does not finish in time.
        QPointer<QVXSupportFileProgress> window = parlovo.supportFileProgress();
        if (!QTest::qWaitFor([&] { return window && !window->isRunning(); }, 60000) || !window)
            return {};
        // Copied before reject(), after which the window may be gone.
        const QString archive = window->outcome().archivePath;
        window->reject();
        return archive;
    }
};

// Goes through the alert three times, once for each button: Cancel changes nothing, switching on
// changes the setting but makes no file, and Continue makes the file with logging still off.
TEST_F(SupportFileActionsTest, WithPrintLoggingOffTheAlertComesAndOnlyContinueMakesTheFile)
{
    QVXParlovo &parlovo = launchWithSupportFiles();
    ASSERT_FALSE(settings().boolValue(QVXCUPSDebugLoggingKey));

    parlovo.createSupportFile();
    QPointer<QMessageBox> alert = parlovo.supportFileAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Extended print logging is off."));
    EXPECT_EQ(alert->buttons().size(), 3);
    ASSERT_TRUE(button(*alert, QStringLiteral("Cancel")));
    // Pressing Enter by accident therefore makes no file.
    EXPECT_EQ(alert->defaultButton(), button(*alert, QStringLiteral("Cancel")));
    // A second request while the alert is open must lead to the same alert, not to another one.
    parlovo.createSupportFile();
    EXPECT_EQ(parlovo.supportFileAlert(), alert.data()) << "one alert at a time";
    button(*alert, QStringLiteral("Cancel"))->click();
    // Waits until the alert object is deleted, not just hidden, so the next request starts without
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 2000));
    EXPECT_FALSE(parlovo.supportFileProgress());
    EXPECT_FALSE(settings().boolValue(QVXCUPSDebugLoggingKey));

    parlovo.createSupportFile();
    alert = parlovo.supportFileAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(button(*alert, QStringLiteral("Switch On Extended Print Logging")));
    button(*alert, QStringLiteral("Switch On Extended Print Logging"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 2000));
    EXPECT_TRUE(settings().boolValue(QVXCUPSDebugLoggingKey));
    EXPECT_FALSE(parlovo.supportFileProgress()) << "the user reproduces the problem first";
    EXPECT_TRUE(archives().isEmpty());

    // The second pass left the setting on, and with it on the alert would not come.
    settings().setValue(QVXCUPSDebugLoggingKey, false);
    parlovo.createSupportFile();
    alert = parlovo.supportFileAlert();
    ASSERT_TRUE(alert);
    button(*alert, QStringLiteral("Continue"))->click();
    const QString archive = archiveOf(parlovo);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("parlovo Support File ")));
    // Exactly one entry, so the two earlier passes and the writing itself left nothing else
    // behind.
    EXPECT_EQ(archives(), QStringList{QFileInfo(archive).fileName()});
}

TEST_F(SupportFileActionsTest, WithPrintLoggingOnTheSupportFileStartsAtOnce)
{
    // Set before the launch, so the delegate meets the setting already on.
    settings().setValue(QVXCUPSDebugLoggingKey, true);
    QVXParlovo &parlovo = launchWithSupportFiles();
    parlovo.createSupportFile();
    EXPECT_FALSE(parlovo.supportFileAlert());
    EXPECT_FALSE(archiveOf(parlovo).isEmpty());
}

TEST_F(SupportFileActionsTest, TheStatusItemsMenuMakesTheBoxDescription)
{
    QVXParlovo &parlovo = launchWithSupportFiles();
    ASSERT_TRUE(parlovo.statusItem());
    QAction *boxDescription = nullptr;
    // Found by its visible label, which ends in the single character … and not in three dots.
    for (QAction *action : parlovo.statusItem()->menu()->actions()) {
        if (action->text() == QStringLiteral("Create Box Description…"))
            boxDescription = action;
    }
    ASSERT_TRUE(boxDescription);
    boxDescription->trigger();
    // Print logging is off here as well, yet the box description starts without the alert.
    EXPECT_FALSE(parlovo.supportFileAlert());
    const QString archive = archiveOf(parlovo);
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("parlovo Box Description ")));
}

} // namespace
