/*
 * Holds the one session of the process in a function-local static and publishes its bus addresses
 * through the environment. The session bus is made first because the keyring needs its address;
 * the system bus waits for the first systemBus() call.
 */
#include "tests/support/TestDesktopSession.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TestDesktopSession> &session()
{
    static std::unique_ptr<TestDesktopSession> instance;
    return instance;
}

} // namespace

TestDesktopSession::TestDesktopSession(Keyring keyring)
    : m_keyringChoice(keyring), m_sessionBus(std::make_unique<PrivateBus>())
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionBus->address().toUtf8());
    // Without a running bus, or with Keyring::None, `m_keyring` stays null and keyring() returns
    // null.
    if (keyring == Keyring::Unlocked && m_sessionBus->isRunning())
        m_keyring = std::make_unique<PrivateKeyring>(m_sessionBus->address());
}

TestDesktopSession &TestDesktopSession::start(Keyring keyring)
{
    auto &instance = session();
    // A different choice later on fails the test but still gets the first session.
    if (!instance)
        instance.reset(new TestDesktopSession(keyring));
    else if (instance->m_keyringChoice != keyring)
        ADD_FAILURE() << "this process's desktop session was started with another keyring choice";
    return *instance;
}

PrivateBus &TestDesktopSession::systemBus()
{
    if (!m_systemBus) {
        m_systemBus = std::make_unique<PrivateBus>();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus->address().toUtf8());
    }
    return *m_systemBus;
}
