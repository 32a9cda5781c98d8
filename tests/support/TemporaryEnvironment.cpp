/*
 * Redirects the process by changing environment variables. Every change goes through set(), which
 * first notes the old value in `m_saved`, and the destructor undoes the list.
 */
#include "tests/support/TemporaryEnvironment.h"

#include "Platform/UserDefaults.h"

#include <QDir>

TemporaryEnvironment::TemporaryEnvironment()
{
    for (const char *folder : {"home", "data", "cache", "config", "root"})
        QDir(m_folder.path()).mkpath(QString::fromLatin1(folder));
    set("XDG_DATA_HOME", (m_folder.path() + QStringLiteral("/data")).toUtf8());
    set("XDG_CACHE_HOME", (m_folder.path() + QStringLiteral("/cache")).toUtf8());
    set("XDG_CONFIG_HOME", (m_folder.path() + QStringLiteral("/config")).toUtf8());
    set("PARLOVO_ROOT", root().toUtf8());
    // The standard settings follow the new configuration folder.
    UserDefaults::install(nullptr);
}

TemporaryEnvironment::~TemporaryEnvironment()
{
    // Newest first, so a variable set twice gets its first value back: after A, B, C the loop
    // restores B, then A.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
    // Must follow the loop, so that the standard settings go with the restored folder.
    UserDefaults::install(nullptr);
}

void TemporaryEnvironment::set(const char *name, const QByteArray &value)
{
    // No value means the variable was unset, which the destructor keeps apart from one set to an
    // empty string.
    const std::optional<QByteArray> old =
        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    m_saved.append({QByteArray(name), old});
    qputenv(name, value);
}
