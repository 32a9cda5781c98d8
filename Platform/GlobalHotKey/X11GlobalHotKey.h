#pragma once

#include "Platform/GlobalHotKey/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <xcb/xcb.h>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

// Hot keys grabbed on the root window of the application's X11 connection.
class X11GlobalHotKey final : public GlobalHotKey, public QAbstractNativeEventFilter
{
public:
    // Nothing when the application does not run on X11.
    static std::shared_ptr<X11GlobalHotKey> create();
    ~X11GlobalHotKey() override;

    VoidResult registerHotKey(const QString &name, QKeyCombination combination, std::function<void()> action) override;
    void unregisterHotKey(const QString &name) override;
    bool isRegistered(const QString &name) const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab
    {
        xcb_keycode_t keyCode = 0;
        quint16 modifiers = 0;
        quint16 numLock = XCB_MOD_MASK_2; // as the mapping had it when grabbed
        std::function<void()> action;
    };
    struct ModifierMasks
    {
        quint16 alt = XCB_MOD_MASK_1;
        quint16 super = XCB_MOD_MASK_4;
        quint16 numLock = XCB_MOD_MASK_2;
    };

    X11GlobalHotKey(xcb_connection_t *connection, xcb_window_t root);
    ModifierMasks modifierMasks() const;
    std::optional<xcb_keycode_t> keyCodeFor(quint32 keySymbol) const;
    // The grab's combination with each state of NumLock and CapsLock.
    static QList<quint16> lockVariants(const Grab &grab);
    void ungrab(const Grab &grab);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t *m_symbols;
    ModifierMasks m_masks;
    QHash<QString, Grab> m_grabs;
};
