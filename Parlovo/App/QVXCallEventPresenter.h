#pragma once

#include "Platform/Clock.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

class QVXCallNotifier;
class QVXFritzMonitorWindowController;

// Shows the call monitor's events as the user wants them: filtered by the
// settings, then as a desktop notification when the user chose those and the
// server runs, else in a window per call that closes 10 s after the call's
// end. A call that is shown is closed at its end whatever the settings say
// meanwhile (monitoring switched off, a filter changed), and closeAll() takes
// every shown call away (its monitor went away, so its end never comes).
// Nothing is kept of a call once it is closed. Main thread.
class QVXCallEventPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds CloseAfterEnd{10};

    explicit QVXCallEventPresenter(std::shared_ptr<QVXCallNotifier> notifier, QObject *parent = nullptr);
    ~QVXCallEventPresenter() override;

    void connectionStateChanged(const QVariantMap &connection);
    void closeAll();

    // The window of a shown call, by its connection id; nullptr when it has none.
    QVXFritzMonitorWindowController *windowController(const QString &connectionId) const;
    QStringList shownConnections() const;

private:
    enum class Way { Notification, Window };
    struct Shown
    {
        Way way = Way::Window;
        QVXFritzMonitorWindowController *controller = nullptr;
        std::unique_ptr<ClockTimer> closeTimer;
    };

    void present(const QString &connectionId, const QVariantMap &connection);
    void scheduleClose(const QString &connectionId, const QVariantMap &ended);
    void closeTimerFired(const QString &connectionId, const QVariantMap &ended);
    void close(const QString &connectionId);

    std::shared_ptr<QVXCallNotifier> m_notifier;
    std::map<QString, Shown> m_shown;
};
