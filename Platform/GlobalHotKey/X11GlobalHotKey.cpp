/*
 * Grabs keys on the X root window under names and runs the matching action when a press arrives.
 * registerHotKey turns the Qt key into a keysym and then a keycode, reads the current modifier
 * mapping, and stores a Grab in m_grabs only once all its lock variants are held.
 * nativeEventFilter compares each key press with those grabs. Grabbing and releasing both take
 * their masks from lockVariants, so a release names the same combinations as the grab did.
 */
#include "Platform/GlobalHotKey/X11GlobalHotKey.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

const QString LogTag = QStringLiteral("GlobalHotKey");
constexpr quint8 badAccess = 10;

// The X keysyms of the keys a hot key may use, from Qt's key codes.
std::optional<quint32> keySymbolFor(int key)
{
    // Letters must be caught before the general range below, which would pass on the upper case:
    // Key_T is 0x54, the keysym wanted is 't', 0x74.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    // Latin-1 letters: Qt names the upper case, X the key's lower case.
    if (key >= 0xc0 && key <= 0xde && key != 0xd7)
        return quint32(key + 0x20);
    // Other Latin-1 keysyms equal their character codes. The multiplication sign 0xd7, which sits
    // among the capital letters but has no lower case, also ends up here.
    if (key >= 0x20 && key <= 0xff)
        return quint32(key);
    // Function key keysyms are consecutive: F12 gives 0xffbe + 11 = 0xffc9.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return quint32(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backtab: return 0xfe20;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Menu: return 0xff67;
    default: return std::nullopt;
    }
}

constexpr quint32 numLockSymbol = 0xff7f;
constexpr quint32 altSymbol = 0xffe9;   // Alt_L
constexpr quint32 superSymbol = 0xffeb; // Super_L

QVXError hotKeyError(int code, const QString &text)
{
    return QVXError(QVXGlobalHotKeyErrorDomain, code, text);
}

} // namespace

std::shared_ptr<X11GlobalHotKey> X11GlobalHotKey::create()
{
    // A plain QCoreApplication fails this cast, so a program without a GUI gets no X11 registry.
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<X11GlobalHotKey>(new X11GlobalHotKey(connection, screen->root));
}

X11GlobalHotKey::X11GlobalHotKey(xcb_connection_t *connection, xcb_window_t root)
    : m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection))
{
    // Qt does not own the filter, so the destructor has to remove it.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotKey::~X11GlobalHotKey()
{
    // After the application has gone, so has its connection (and the server dropped the grabs).
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab);
    // xcb only buffers requests; the flush sends the ungrabs now.
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_symbols);
}

X11GlobalHotKey::ModifierMasks X11GlobalHotKey::modifierMasks() const
{
    // Starts with the conventional masks, which stay in force if the server gives no mapping.
    ModifierMasks masks;
    xcb_generic_error_t *error = nullptr;
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), &error);
    std::free(error);
    if (!mapping)
        return masks;
    // The reply is a flat table of eight rows, one per modifier bit (Shift, Lock, Control, Mod1 to
    // Mod5), each perModifier keycodes long. With 4 per row, a NumLock keycode at index 17 is in
    // row 4, so its mask is 1 << 4 = 16, Mod2. A key that is missing or bound to no modifier gets
    // the fallback.
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    const auto maskOf = [&](quint32 symbol, quint16 fallback) -> quint16 {
        const std::optional<xcb_keycode_t> wanted = keyCodeFor(symbol);
        if (!wanted)
            return fallback;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                if (codes[modifier * perModifier + i] == *wanted)
                    return quint16(1u << modifier);
            }
        }
        return fallback;
    };
    masks.alt = maskOf(altSymbol, XCB_MOD_MASK_1);
    masks.super = maskOf(superSymbol, XCB_MOD_MASK_4);
    masks.numLock = maskOf(numLockSymbol, XCB_MOD_MASK_2);
    std::free(mapping);
    return masks;
}

std::optional<xcb_keycode_t> X11GlobalHotKey::keyCodeFor(quint32 keySymbol) const
{
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keySymbol);
    if (!codes)
        return std::nullopt;
    // Where several keycodes produce the symbol, only the first is used. The list ends with
    // XCB_NO_SYMBOL, so finding that in first place means there is none. The caller of xcb owns
    // the array and frees it.
    const xcb_keycode_t first = codes[0];
    std::free(codes);
    if (first == XCB_NO_SYMBOL)
        return std::nullopt;
    return first;
}

QList<quint16> X11GlobalHotKey::lockVariants(const Grab &grab)
{
    // X matches a grab's modifiers exactly, so each lock state needs its own. Ctrl+Alt is 4 | 8 =
    // 12; with CapsLock 2 and NumLock 16 the variants are 12, 14, 28 and 30. NumLock comes from
    // the grab, not from m_masks, which a later registration may change.
    const quint16 modifiers = grab.modifiers;
    return {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK), quint16(modifiers | grab.numLock),
            quint16(modifiers | XCB_MOD_MASK_LOCK | grab.numLock)};
}

VoidResult X11GlobalHotKey::registerHotKey(const QString &name, QKeyCombination combination, std::function<void()> action)
{
    // Released before any check, so that a failure below leaves the name holding nothing.
    unregisterHotKey(name);
    const QString described = HotKeyCombination::text(combination);
    const auto refuse = [&](int code, const QString &why) -> VoidResult {
        Log::error(LogTag, QStringLiteral("hot key %1 (%2) not registered: %3").arg(name, described, why));
        return hotKeyError(code, why);
    };
    if (!HotKeyCombination::isValid(combination))
        return refuse(QVXGlobalHotKeyErrorInvalid, QStringLiteral("%1 is no key combination a hot key can use.").arg(described));
    const std::optional<quint32> symbol = keySymbolFor(combination.key());
    const std::optional<xcb_keycode_t> keyCode = symbol ? keyCodeFor(*symbol) : std::nullopt;
    if (!keyCode)
        return refuse(QVXGlobalHotKeyErrorNoKeyCode, QStringLiteral("The keyboard has no key for %1.").arg(described));

    // The mapping may have changed since the last grab (another keyboard layout).
    m_masks = modifierMasks();
    const Qt::KeyboardModifiers wanted = combination.keyboardModifiers();
    Grab grab;
    grab.keyCode = *keyCode;
    // Kept with the grab so that ungrab can rebuild the same variants after the mapping has
    // changed.
    grab.numLock = m_masks.numLock;
    grab.action = std::move(action);
    if (wanted & Qt::ShiftModifier)
        grab.modifiers |= XCB_MOD_MASK_SHIFT;
    if (wanted & Qt::ControlModifier)
        grab.modifiers |= XCB_MOD_MASK_CONTROL;
    if (wanted & Qt::AltModifier)
        grab.modifiers |= m_masks.alt;
    if (wanted & Qt::MetaModifier)
        grab.modifiers |= m_masks.super;

    // All requests go out before any answer is awaited. The checked form hands errors to
    // xcb_request_check below instead of putting them in the event queue.
    QList<xcb_void_cookie_t> cookies;
    for (const quint16 variant : lockVariants(grab))
        cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, variant, grab.keyCode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC));
    bool taken = false;
    bool failed = false;
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        // Null means the grab succeeded; an error belongs to this code and must be freed.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            (error->error_code == badAccess ? taken : failed) = true;
            std::free(error);
        }
    }
    // Some variants may have been granted, for instance when another program holds only the one
    // with CapsLock. All are released, so the combination is never left working in some lock
    // states only.
    if (taken || failed) {
        ungrab(grab);
        xcb_flush(m_connection);
        return taken ? refuse(QVXGlobalHotKeyErrorTaken, QStringLiteral("Another program holds %1.").arg(described))
                     : refuse(QVXGlobalHotKeyErrorNoKeyCode, QStringLiteral("The X server refused to grab %1.").arg(described));
    }
    m_grabs.insert(name, std::move(grab));
    Log::info(LogTag, QStringLiteral("hot key %1 is %2").arg(name, described));
    return {};
}

// Only queues the requests; callers flush once they are done.
void X11GlobalHotKey::ungrab(const Grab &grab)
{
    for (const quint16 variant : lockVariants(grab))
        xcb_ungrab_key(m_connection, grab.keyCode, m_root, variant);
}

void X11GlobalHotKey::unregisterHotKey(const QString &name)
{
    const auto found = m_grabs.constFind(name);
    if (found == m_grabs.cend())
        return;
    // Must come before the erase, since the iterator refers to the stored grab.
    ungrab(*found);
    xcb_flush(m_connection);
    m_grabs.erase(found);
}

bool X11GlobalHotKey::isRegistered(const QString &name) const
{
    return m_grabs.contains(name);
}

bool X11GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events made by another client's send request, so it is masked off
    // before the type is compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    // The state also carries lock and mouse button bits, which must not prevent a match. Ctrl+T
    // with NumLock on arrives as 4 | 16 = 20; with the usual masks relevant is 77, which leaves 4,
    // the value stored in the grab.
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_masks.alt | m_masks.super;
    const quint16 modifiers = press->state & relevant;
    for (const Grab &grab : std::as_const(m_grabs)) {
        if (grab.keyCode == press->detail && grab.modifiers == modifiers) {
            // Run outside the event dispatch, as any queued call.
            QMetaObject::invokeMethod(QCoreApplication::instance(), grab.action, Qt::QueuedConnection);
            // Stops Qt from handling the press any further. As the action is only queued, it can
            // register or unregister hot keys without changing m_grabs under this loop.
            return true;
        }
    }
    return false;
}
