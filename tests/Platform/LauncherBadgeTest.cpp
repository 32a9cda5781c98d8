/*
 * Listens on a test session bus in place of a dock and checks the updates LauncherBadge sends as
 * its count changes. The listener is in place before the badge is made, so that no update is
 * missed.
 */
#include "Platform/LauncherBadge.h"

#include "tests/support/LauncherListener.h"
#include "tests/support/TestDesktopSession.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LauncherBadge, SendsTheCountOfTheDesktopEntryOnTheSessionBus)
{
    TestDesktopSession &session = TestDesktopSession::start(TestDesktopSession::Keyring::None);
    LauncherListener dock(session.sessionBus().address());
    ASSERT_TRUE(dock.isListening());
    LauncherBadge badge(QStringLiteral("de.wexmure.parlovoSuite"));

    badge.setCount(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.updates.size() == 1; }));
    EXPECT_EQ(dock.updates.at(0).applicationUri, QStringLiteral("application://de.wexmure.parlovoSuite.desktop"));
    const QVariant count = dock.updates.at(0).properties.value(QStringLiteral("count"));
    // D-Bus values are typed, and a listener may insist on the 64-bit type. toLongLong() would
    // convert a plain int silently, so the type is checked by itself.
    EXPECT_EQ(count.metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(count.toLongLong(), 5);
    EXPECT_TRUE(dock.updates.at(0).properties.value(QStringLiteral("count-visible")).toBool());

    // The same count again is no news.
    badge.setCount(5);
    badge.setCount(0);
    // Three calls make two updates: 5, the repeated 5 left out, then 0. A repeat that was sent
    // would sit at index 1 with count 5 or show up as a third entry during the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.updates.size() == 2; }));
    QTest::qWait(50);
    ASSERT_EQ(dock.updates.size(), 2);
    // Zero is sent like other counts, with the visible flag off, because the dock would otherwise
    // keep showing the 5.
    EXPECT_EQ(dock.updates.at(1).properties.value(QStringLiteral("count")).toLongLong(), 0);
    EXPECT_FALSE(dock.updates.at(1).properties.value(QStringLiteral("count-visible")).toBool());
}

} // namespace
