/*
 * Runs the shared FilePreviewer against a previewer the test puts on a session bus of its own, and
 * checks both the calls that arrive there and the state the shared object then reports. A session
 * is started before the shared object is used, because its availability depends on who is on that
 * bus. Calls arrive asynchronously, so a test waits for a recorded call before reading it, while
 * isOpen() is expected to change at once.
 */
#include "Platform/FilePreviewer.h"

#include "tests/support/StandInPreviewer.h"
#include "tests/support/TestDesktopSession.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(FilePreviewer, ShowsAndClosesThroughThePreviewerOnTheSessionBus)
{
    TestDesktopSession &session = TestDesktopSession::start(TestDesktopSession::Keyring::None);
    StandInPreviewer previewer(session.sessionBus().address());
    ASSERT_TRUE(previewer.isRunning());
    FilePreviewer &files = FilePreviewer::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.isAvailable(); }));
    EXPECT_FALSE(files.isOpen());

    // The name holds blanks and a #. Left unencoded, the # would begin the fragment of the URI and
    // cut the path off after "2.3. ".
    files.showFile(QStringLiteral("/tmp/Fax vom 2.3. #1.pdf"), 4711);
    EXPECT_TRUE(files.isOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 1; }));
    EXPECT_EQ(previewer.calls.at(0).method, QStringLiteral("ShowFile"));
    EXPECT_EQ(previewer.calls.at(0).uri, QStringLiteral("file:///tmp/Fax%20vom%202.3.%20%231.pdf"));
    EXPECT_EQ(previewer.calls.at(0).parentWindow, 4711);
    EXPECT_FALSE(previewer.calls.at(0).closeIfShown);

    files.close();
    EXPECT_FALSE(files.isOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 2; }));
    EXPECT_EQ(previewer.calls.at(1).method, QStringLiteral("Close"));
    // Closed already: nothing more is sent.
    files.close();
    // The count is 2 already, so waiting for it would return at once. A fixed pause gives a
    // wrongly sent third call time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(previewer.calls.size(), 2);
}

TEST(FilePreviewer, WithoutAPreviewerNothingIsShown)
{
    TestDesktopSession::start(TestDesktopSession::Keyring::None);
    FilePreviewer &files = FilePreviewer::shared();
    EXPECT_FALSE(files.isAvailable());
    files.showFile(QStringLiteral("/tmp/a.pdf"), 0);
    EXPECT_FALSE(files.isOpen());
}

TEST(FilePreviewer, APreviewerThatGoesAwayIsNoLongerOpen)
{
    TestDesktopSession &session = TestDesktopSession::start(TestDesktopSession::Keyring::None);
    auto previewer = std::make_unique<StandInPreviewer>(session.sessionBus().address());
    FilePreviewer &files = FilePreviewer::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.isAvailable(); }));
    files.showFile(QStringLiteral("/tmp/a.pdf"), 0);
    // Made after the previewer became available, so the single change counted below is its going
    // away.
    QSignalSpy changes(&files, &FilePreviewer::availabilityChanged);
    previewer.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files.isAvailable(); }));
    EXPECT_FALSE(files.isOpen());
    EXPECT_EQ(changes.size(), 1);
}

} // namespace
