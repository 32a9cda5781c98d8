/*
 * Makes direct X11 requests over the connection Qt already holds. Each public function first
 * fetches that connection and backs out when there is none. Atoms are looked up by name on every
 * use, which costs a round trip to the server. Functions that only send requests flush at the end,
 * since xcb buffers its output.
 */
#include "Platform/DesktopServices/X11Desktop.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Every window of ours is on the X server's first screen: Qt opens one.
constexpr int ScreenNumber = 0;
constexpr quint32 AllDesktops = 0xFFFFFFFF;

// Qt owns this connection, so callers must not disconnect it. It is null without a GUI application
// or on a platform other than X11.
xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_NONE);
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE here
    // means the request failed.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(name.size()), name.constData());
    // xcb replies are allocated with malloc and belong to the caller, hence the free deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

namespace X11Desktop {

bool available()
{
    return connection() != nullptr;
}

bool compositorRunning()
{
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // A compositing manager announces itself by owning a selection named after its screen, here
    // "_NET_WM_CM_S0".
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S" + QByteArray::number(ScreenNumber));
    if (selection == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    return owner && owner->owner != XCB_NONE;
}

void showOnAllDesktops(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_window_t root = rootWindow(c);
    if (desktop == XCB_ATOM_NONE || root == XCB_NONE)
        return;
    // winId creates the native window if there is none yet, so the property can be set before the
    // window is first shown.
    const auto id = xcb_window_t(window->winId());
    // The property is what a window manager reads when it maps the window; the
    // message moves a window it already manages.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &AllDesktops);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = desktop;
    message.data.data32[0] = AllDesktops;
    message.data.data32[1] = 1; // sent by an ordinary application
    // Sent to the root window with the substructure masks, because that is where a window manager
    // listens for such requests.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

void bell()
{
    if (xcb_connection_t *c = connection()) {
        // A percentage of 0 rings at the base volume set for the keyboard bell.
        xcb_bell(c, 0);
        xcb_flush(c);
    }
}

} // namespace X11Desktop
