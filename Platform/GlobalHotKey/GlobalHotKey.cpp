/*
 * Chooses the process's hot key registry and keeps it: shared() tries X11 first and otherwise
 * falls back to a registry that refuses every registration, so callers need no platform check of
 * their own. install() swaps the kept pointer under the same mutex.
 */
#include "Platform/GlobalHotKey/GlobalHotKey.h"

#include "Platform/GlobalHotKey/X11GlobalHotKey.h"
#include "Platform/Log.h"

#include <QGuiApplication>
#include <QMutex>

namespace {

// Outside X11 (Wayland, offscreen, no display) nothing can be grabbed.
class UnsupportedGlobalHotKey final : public GlobalHotKey
{
public:
    VoidResult registerHotKey(const QString &name, QKeyCombination, std::function<void()>) override
    {
        // Only the log line is limited to the first call; the error goes back each time.
        if (!m_said) {
            m_said = true;
            Log::info(QStringLiteral("GlobalHotKey"),
                      QStringLiteral("hot keys need an X11 session (this one runs on \"%1\"): %2 does nothing")
                          .arg(QGuiApplication::platformName(), name));
        }
        return QVXError(QVXGlobalHotKeyErrorDomain, QVXGlobalHotKeyErrorUnsupported,
                        QStringLiteral("Hot keys work only in an X11 session."));
    }
    void unregisterHotKey(const QString &) override {}
    bool isRegistered(const QString &) const override { return false; }

private:
    bool m_said = false;
};

QMutex sharedMutex;
std::shared_ptr<GlobalHotKey> sharedRegistry;

} // namespace

std::shared_ptr<GlobalHotKey> GlobalHotKey::shared()
{
    QMutexLocker lock(&sharedMutex);
    // The choice sticks: a first call before the application object exists would settle on the
    // unsupported registry until install() changes it.
    if (!sharedRegistry) {
        if (std::shared_ptr<X11GlobalHotKey> x11 = X11GlobalHotKey::create())
            sharedRegistry = std::move(x11);
        else
            sharedRegistry = std::make_shared<UnsupportedGlobalHotKey>();
    }
    return sharedRegistry;
}

void GlobalHotKey::install(std::shared_ptr<GlobalHotKey> registry)
{
    QMutexLocker lock(&sharedMutex);
    sharedRegistry = std::move(registry);
}
