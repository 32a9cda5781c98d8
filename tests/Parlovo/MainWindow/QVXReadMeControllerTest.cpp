// The read-me window: when it opens by itself after launch, where it stands,
// and how it is read and closed.
#include "Parlovo/MainWindow/QVXReadMeController.h"

#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WidgetTesting.h"

#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Each test works on a document in a temporary folder, with a fixed date and a made-up screen, so
// neither the clock nor the real display decides the outcome. A launch is played by making a
// controller, telling it that launching has finished, and destroying it again. What one launch
// passes to the next is therefore the stored version and date, which the tests read back to
// explain why the window did or didn't open.
class ReadMeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::install(nullptr);
        DesktopServices::install(m_desktop);
        ASSERT_TRUE(m_folder.isValid());
        m_document = m_folder.filePath(QStringLiteral("ReadMe.html"));
        TestFiles::write(m_document, "<h1>Read me</h1><p><a href=\"https://example.com/manual\">Manual</a></p>", 0644);
        // Writing the file gives it the current time, so the date is set after the write.
        setDocumentDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
    }

    void TearDown() override
    {
        DesktopServices::install(nullptr);
        UserDefaults::install(nullptr);
    }

    // The file has to be open for its time to be set, and ReadWrite leaves its contents alone. A
    // failed ASSERT here leaves just this helper, not the test that called it.
    void setDocumentDate(const QDateTime &date)
    {
        QFile file(m_document);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    }

    // The document is named without its suffix: "ReadMe" is looked for in the temporary folder and
    // found as ReadMe.html.
    QVXReadMeController::Options options(bool autoDisplay = true, qint64 version = 2) const
    {
        QVXReadMeController::Options made;
        made.info = {{QStringLiteral("QVXReadMeAutoDisplay"), autoDisplay},
                     {QStringLiteral("QVXReadMeFileVersion"), version},
                     {QStringLiteral("QVXReadMeFile"), QStringLiteral("ReadMe")}};
        made.documentFolders = {m_folder.path()};
        made.availableGeometry = [] { return QRect(0, 0, 1440, 900); };
        return made;
    }

    // One launch: whether the window opened by itself.
    bool launch(const QVXReadMeController::Options &with)
    {
        // The controller lives until the return, so the window is looked at before it goes.
        // Nothing but the settings and the file remains for the next launch.
        QVXReadMeController controller(with);
        controller.applicationDidFinishLaunching();
        return controller.window() && controller.window()->isVisible();
    }

    static QVariant stored(const QString &key) { return UserDefaults::standard()->value(key); }

    TemporaryEnvironment m_temporary;
    QTemporaryDir m_folder;
    QString m_document;
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
};

TEST_F(ReadMeTest, OpensForANewVersionThenForANewerDocumentOnly)
{
    // With no version stored, version 2 is new: the window opens and 2 is kept, but no date yet.
    // The date is left for the second launch, which is why that one opens as well.
    EXPECT_TRUE(launch(options()));
    EXPECT_EQ(stored(QStringLiteral("QVXReadMeFileVersion")).toLongLong(), 2);
    EXPECT_FALSE(stored(QStringLiteral("QVXReadMeFileModificationDate")).isValid());

    // No date stored yet: once more, and now the document's date is kept.
    EXPECT_TRUE(launch(options()));
    EXPECT_EQ(stored(QStringLiteral("QVXReadMeFileModificationDate")).toDateTime(),
              QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
    EXPECT_FALSE(launch(options()));
    EXPECT_FALSE(launch(options()));

    // A document changed since (its date has more than seconds; the settings keep seconds).
    setDocumentDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0, 30, 250), Qt::UTC));
    EXPECT_TRUE(launch(options()));
    EXPECT_FALSE(launch(options()));
}

TEST_F(ReadMeTest, WithoutAutoDisplayOrADocumentNothingOpensOrIsStored)
{
    EXPECT_FALSE(launch(options(false)));
    // A second launch, because an unwanted store during the first could show its effect only here.
    EXPECT_FALSE(launch(options(false)));

    QVXReadMeController::Options missing = options();
    missing.info.insert(QStringLiteral("QVXReadMeFile"), QStringLiteral("NoSuchDocument"));
    EXPECT_FALSE(launch(missing));
    QVXReadMeController controller(missing);
    EXPECT_TRUE(controller.readMeFile().isEmpty());
    // Asking for the window directly must cope with a missing document as well: no window is made,
    // not even an empty one.
    controller.orderFrontReadMeWindow();
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_FALSE(stored(QStringLiteral("QVXReadMeFileVersion")).isValid());
    EXPECT_FALSE(stored(QStringLiteral("QVXReadMeFileModificationDate")).isValid());
}

TEST_F(ReadMeTest, AnAbsoluteNameIsTheDocumentItselfAndANameWithAPathIsNoFolderName)
{
    QVXReadMeController::Options named = options();
    named.info.insert(QStringLiteral("QVXReadMeFile"), m_document);
    EXPECT_EQ(QVXReadMeController(named).readMeFile(), m_document);
    // A relative name with a path in it isn't followed out of the document folder; the result is
    // empty, just as for a document that doesn't exist.
    named.info.insert(QStringLiteral("QVXReadMeFile"), QStringLiteral("../ReadMe"));
    EXPECT_TRUE(QVXReadMeController(named).readMeFile().isEmpty());
    // The document compiled in.
    EXPECT_FALSE(QVXReadMeController().readMeFile().isEmpty());
}

TEST_F(ReadMeTest, TheWindowStandsInsetOnTheScreenAtMost600Wide)
{
    struct Case
    {
        QRect available;
        QRect frame;
    };
    // The frame keeps 5 from each edge, so it is 10 smaller than the screen both ways, and at most
    // 600 wide. From 1440 by 900 comes 600 by 890; 500 by 400 is too narrow for the limit and
    // gives 490 by 390. The third screen doesn't start at zero: 1440, 24 becomes 1445, 29.
    for (const Case &screen : {Case{QRect(0, 0, 1440, 900), QRect(5, 5, 600, 890)},
                               Case{QRect(0, 0, 500, 400), QRect(5, 5, 490, 390)},
                               Case{QRect(1440, 24, 1024, 744), QRect(1445, 29, 600, 734)}})
        EXPECT_EQ(QVXReadMeController::windowFrame(screen.available), screen.frame);
}

TEST_F(ReadMeTest, TheDocumentIsReadOnlyItsLinksOpenOutsideAndEscapeCloses)
{
    QVXReadMeController controller(options());
    controller.orderFrontReadMeWindow();
    QWidget *window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The title is the file's name without its suffix, not the heading in the document, which
    // reads "Read me".
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ReadMe"));
    EXPECT_EQ(window->windowFilePath(), m_document);
    EXPECT_EQ(window->width(), 600);
    QTextBrowser *browser = controller.browser();
    EXPECT_TRUE(browser->isReadOnly());
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Read me")));

    // The signal is sent by hand, so no link has to be found on screen. The recording desktop
    // services keep the address instead of opening it.
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.com/manual")));
    EXPECT_EQ(m_desktop->openedUrls, QList<QUrl>({QUrl(QStringLiteral("https://example.com/manual"))}));

    // Shown again, the same window comes to the front, from minimized too.
    window->showMinimized();
    controller.orderFrontReadMeWindow();
    EXPECT_EQ(controller.window(), window);
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(browser, Qt::Key_Escape);
    // The controller lets go of its window some time after the key, so this is waited for. The
    // window and browser pointers must not be used beyond this point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.window() == nullptr; }));
}

} // namespace
