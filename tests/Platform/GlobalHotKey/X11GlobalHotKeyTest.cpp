// Hot keys in a real X11 session: an Xvfb of the test's own, keys pressed through XTEST.
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/Log.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

const QString callName = QStringLiteral("de.talvoren.parlovo.Call");
const QKeyCombination ctrlMetaT(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_T);

// These are key symbols, not key codes; keyCode() translates them through the server's keymap. For
// Latin letters the symbol equals the character code, which is why 't' will do.
constexpr quint32 symbolT = 't';
constexpr quint32 symbolControl = 0xffe3; // Control_L
constexpr quint32 symbolSuper = 0xffeb;   // Super_L
constexpr quint32 symbolNumLock = 0xff7f;

// Another client of the same X server: presses keys through XTEST and grabs keys itself.
class OtherClient
{
public:
    // A connection apart from the program's own is needed for grab(): X refuses a key grab when a
    // different client holds the combination, not when the same client asks again.
    OtherClient() : m_connection(xcb_connect(qgetenv("DISPLAY").constData(), nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        // The symbol table was allocated on this connection, so it goes before the connection
        // does.
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    // The lookup returns a list the caller has to free, or null when no key carries the symbol.
    // The first code is taken; 0 means none, as X key codes begin at 8.
    xcb_keycode_t keyCode(quint32 symbol) const
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void press(quint32 symbol) { fake(XCB_KEY_PRESS, symbol); }
    void release(quint32 symbol) { fake(XCB_KEY_RELEASE, symbol); }

    // The modifiers go down before T, because the server stamps the press of T with the modifiers
    // held at that moment. All keys are released again, otherwise a held Ctrl would change the
    // presses that follow.
    void pressCtrlMetaT()
    {
        press(symbolControl);
        press(symbolSuper);
        press(symbolT);
        release(symbolT);
        release(symbolSuper);
        release(symbolControl);
    }

    // NumLock is a lock: one press and release flips it and it stays that way, so callers use this
    // in pairs.
    void toggleNumLock()
    {
        press(symbolNumLock);
        release(symbolNumLock);
    }

    // Tells whether the server granted the grab. The request is a checked one, and
    // xcb_request_check() waits for the server's verdict, so on return the key is either held or
    // refused. It is set on the root window, which makes it hold for whichever window has the
    // focus.
    bool grab(quint32 symbol, quint16 modifiers)
    {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keyCode(symbol),
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    void fake(quint8 type, quint32 symbol)
    {
        xcb_test_fake_input(m_connection, type, keyCode(symbol), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Requests collect in a buffer on the client's side; without the flush the key press might
        // not leave it while the test waits.
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
};

class X11GlobalHotKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(m_other.connected());
        GlobalHotKey::install(nullptr);
        m_registry = GlobalHotKey::shared();
    }
    void TearDown() override
    {
        // The fixture gives up its share before the installed registry is cleared.
        m_registry.reset();
        GlobalHotKey::install(nullptr);
    }

    std::shared_ptr<GlobalHotKey> m_registry;
    // Made anew for each test. Disconnecting ends the grabs this client holds, so a key taken in
    // one test is free in the next.
    OtherClient m_other;
};

TEST_F(X11GlobalHotKeyTest, PressingTheKeyAnywhereFiresItsAction)
{
    int fired = 0;
    ASSERT_TRUE(m_registry->registerHotKey(callName, ctrlMetaT, [&fired] { ++fired; }).ok());
    EXPECT_TRUE(m_registry->isRegistered(callName));

    m_other.pressCtrlMetaT();
    // The wait runs Qt's event loop, which the key event needs to get through to the action.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));

    // A plain grab would miss the key while NumLock is on.
    m_other.toggleNumLock();
    // X compares the modifiers of a grab exactly, and NumLock counts as one of them.
    m_other.pressCtrlMetaT();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
    // Switched off again so that the presses below, and later tests on the same server, start
    // without it.
    m_other.toggleNumLock();

    // The key alone, or with other modifiers, is not the hot key.
    m_other.press(symbolT);
    m_other.release(symbolT);
    m_other.press(symbolControl);
    m_other.press(symbolT);
    m_other.release(symbolT);
    m_other.release(symbolControl);
    // Nothing is expected to happen, so there is no condition to wait for; 200 ms lets a wrong
    // firing show up.
    QTest::qWait(200);
    EXPECT_EQ(fired, 2);

    m_registry->unregisterHotKey(callName);
    EXPECT_FALSE(m_registry->isRegistered(callName));
    m_other.pressCtrlMetaT();
    QTest::qWait(200);
    EXPECT_EQ(fired, 2);
    // Released: another program may take it now.
    EXPECT_TRUE(m_other.grab(symbolT, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4));
}

TEST_F(X11GlobalHotKeyTest, AKeyAnotherProgramHoldsIsReported)
{
    // Mod4 is the modifier that the Super key usually sets, so this is ctrlMetaT in X terms.
    ASSERT_TRUE(m_other.grab(symbolT, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4));
    Log::Capture log;
    const VoidResult registered = m_registry->registerHotKey(callName, ctrlMetaT, [] {});
    ASSERT_FALSE(registered.ok());
    EXPECT_TRUE(registered.error().is(QVXGlobalHotKeyErrorDomain, QVXGlobalHotKeyErrorTaken));
    EXPECT_FALSE(m_registry->isRegistered(callName));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <GlobalHotKey> hot key de.talvoren.parlovo.Call (Meta+Ctrl+T) not registered")));

    // Another combination is still free.
    int fired = 0;
    // Registered under the same name as before: the failed attempt must not leave the name
    // occupied.
    const QKeyCombination shiftF9(Qt::ShiftModifier, Qt::Key_F9);
    EXPECT_TRUE(m_registry->registerHotKey(callName, shiftF9, [&fired] { ++fired; }).ok());
}

} // namespace
