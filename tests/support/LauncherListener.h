#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QVariantMap>

// Hears the launcher-entry Update signals on a bus, as a dock would.
class LauncherListener : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString applicationUri;
        QVariantMap properties;
    };

    explicit LauncherListener(const QString &busAddress);
    ~LauncherListener() override;

    bool isListening() const { return m_listening; }
    QList<Update> updates;

private slots:
    void updated(const QString &applicationUri, const QVariantMap &properties);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};
