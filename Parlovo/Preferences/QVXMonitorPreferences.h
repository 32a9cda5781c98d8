#pragma once

#include "Parlovo/Preferences/QVXPreferencePane.h"
#include "Platform/Subscription.h"

#include <memory>
#include <vector>

class QCheckBox;
class QDBusServiceWatcher;
class QLabel;
class QVXCheckList;
class QVXFritzBox;
class UserDefaults;

// The call-monitor page: whether calls are shown at all, in which direction,
// for which of the box's own numbers and extensions, and whether as desktop
// notifications. The lists follow what the box reports.
class QVXMonitorPreferences : public QVXPreferencePane
{
    Q_OBJECT

public:
    explicit QVXMonitorPreferences(QVXPreferencesApplication &application, QWidget *parent = nullptr);
    ~QVXMonitorPreferences() override;

    void paneDidActivate() override;

    // org.freedesktop.Notifications has an owner on the session bus.
    static bool notificationServiceInstalled();

    QVXCheckList *numbersList() const { return m_numbers; }
    QVXCheckList *extensionsList() const { return m_extensions; }
    QCheckBox *enableBox() const { return m_enable; }
    QCheckBox *inboundBox() const { return m_inbound; }
    QCheckBox *outboundBox() const { return m_outbound; }
    QCheckBox *notificationsBox() const { return m_notifications; }
    QLabel *notificationServiceStatus() const { return m_serviceStatus; }

private:
    void rebuildNumbers();
    void rebuildExtensions();
    void tick(const QString &key, const QString &value, bool ticked);
    void showNotificationService();

    QVXPreferencesApplication &m_application;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<QVXFritzBox> m_box;
    QVXCheckList *m_numbers = nullptr;
    QVXCheckList *m_extensions = nullptr;
    QCheckBox *m_enable = nullptr;
    QCheckBox *m_inbound = nullptr;
    QCheckBox *m_outbound = nullptr;
    QCheckBox *m_notifications = nullptr;
    QLabel *m_serviceStatus = nullptr;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    std::vector<Subscription> m_subscriptions;
};
