#pragma once

#include "tests/support/PrivateBus.h"
#include "tests/support/PrivateKeyring.h"

#include <memory>

// The D-Bus world of one test process: a session bus of its own (set as
// DBUS_SESSION_BUS_ADDRESS), on request an unlocked keyring on it, and on request
// a bus standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS). Qt and GLib keep
// the first bus connection a process makes, so start this before anything touches
// a bus. ctest runs each test case in its own process, so cases never share
// keyring items or signals, and a case that locks or ends its keyring harms no other.
class TestDesktopSession
{
public:
    enum class Keyring { Unlocked, None };

    // Starts once per process; later calls answer the same session.
    static TestDesktopSession &start(Keyring keyring);

    PrivateBus &sessionBus() { return *m_sessionBus; }
    PrivateKeyring *keyring() { return m_keyring.get(); }
    PrivateBus &systemBus();

private:
    explicit TestDesktopSession(Keyring keyring);

    Keyring m_keyringChoice;
    std::unique_ptr<PrivateBus> m_sessionBus;
    std::unique_ptr<PrivateKeyring> m_keyring;
    std::unique_ptr<PrivateBus> m_systemBus;
};
