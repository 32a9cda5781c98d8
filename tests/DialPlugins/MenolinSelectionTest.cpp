// Menolin in a real X11 session: it dials the primary selection, else the
// clipboard, which this process owns while Menolin reads them.
#include "tests/DialPlugins/DialTesting.h"
#include "tests/support/SchemeHandlerDesktop.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>


namespace {

// The helper gets the default environment instead of an offscreen one, because it has to reach the
// same X display as this process.
TEST(MenolinSelection, ThePrimarySelectionElseTheClipboardIsDialled)
{
    TemporaryEnvironment environment;
    TestDesktopSession::start(TestDesktopSession::Keyring::None);
    const SchemeHandlerDesktop handler(environment, QStringLiteral("tel"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());

    // Two different numbers show which of the two sources was read.
    clipboard->setText(QStringLiteral("030 555 1234"), QClipboard::Selection);
    clipboard->setText(QStringLiteral("040 666"), QClipboard::Clipboard);
    // Menolin may start only once this process owns the selection, or it could read an older one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->ownsSelection(); }, 5000));
    EXPECT_EQ(runHelper(QStringLiteral(MENOLIN_PROGRAM), {}).exitCode, 0);
    ASSERT_TRUE(handler.waitForHandled(1));

    // Empties only the primary selection, so the second run has to fall back to the clipboard.
    clipboard->clear(QClipboard::Selection);
    EXPECT_EQ(runHelper(QStringLiteral(MENOLIN_PROGRAM), {QStringLiteral("--immediate")}).exitCode, 0);
    ASSERT_TRUE(handler.waitForHandled(2));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(handler.handled(), (QStringList{QStringLiteral("tel:030-555-1234"), QStringLiteral("tel:040-666;x-immediate")}));
}

} // namespace
