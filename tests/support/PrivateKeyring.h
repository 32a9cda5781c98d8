#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

// A gnome-keyring-daemon (secrets only) of the test's own on the given bus, with
// a HOME and runtime folder of its own and its login keyring made and unlocked
// with a throw-away password, so no other test sees its items.
class PrivateKeyring
{
public:
    explicit PrivateKeyring(const QString &busAddress);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    bool isReady() const { return m_ready; }
    // The folder that holds the keyring's files.
    QString home() const { return m_folder.filePath(QStringLiteral("home")); }

    // Locks the default keyring, as the desktop does on a screen lock.
    bool lock();
    // Ends the daemon: from now on no keyring is reachable.
    void stop();
    // The attributes of every item in the default keyring, read without its secrets.
    QList<QVariantMap> itemAttributes() const;

private:
    QString defaultCollection() const;

    QString m_busAddress;
    QTemporaryDir m_folder;
    QProcess m_daemon;
    bool m_ready = false;
};
