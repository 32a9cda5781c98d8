/*
 * Lets the user choose which calls are shown, by direction, own number and extension, and whether
 * desktop notifications are used. Check boxes are bound straight to their settings; the two tick
 * lists take their rows from the box and their ticks from a stored list of values that are not
 * ticked. A tick goes through tick() into the settings, whose notification rebuilds the list it
 * belongs to. News from the box or about remote CAPI support rebuilds a list too, and a watcher on
 * the session bus keeps the line about the notification service current.
 */
#include "Parlovo/Preferences/QVXMonitorPreferences.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Preferences/QVXCheckList.h"
#include "Parlovo/Preferences/QVXPreferencesApplication.h"
#include "Parlovo/Preferences/QVXPreferencesStyle.h"
#include "Parlovo/Preferences/QVXSettingsBinding.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/DesktopNotifications/DesktopNotifications.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString text(const char *key) { return Localized::string(QString::fromLatin1(key)); }

} // namespace

QVXMonitorPreferences::QVXMonitorPreferences(QVXPreferencesApplication &application, QWidget *parent)
    : QVXPreferencePane(text("PrefsMonitorTitle"),
                        QVXTemplateIcon::themed(QStringLiteral("call-start"), QStringLiteral("PhoneRingingTemplate")), parent)
    , m_application(application)
    , m_defaults(UserDefaults::standard())
    , m_box(application.fritzBox())
{
    // With nothing stored both lists are empty, which leaves every listed number and extension
    // ticked.
    m_defaults->registerDefaults({{QVXMSNNotMonitoredKey, QVariantList()}, {QVXExtensionsNotMonitoredKey, QVariantList()}});

    m_enable = new QCheckBox(text("PrefsShowCalls"), this);
    m_inbound = new QCheckBox(text("PrefsShowIncomingCalls"), this);
    m_outbound = new QCheckBox(text("PrefsShowOutgoingCalls"), this);
    m_numbers = new QVXCheckList(this);
    m_numbers->setAccessibleName(text("PrefsMonitoredNumbers"));
    m_extensions = new QVXCheckList(this);
    m_extensions->setAccessibleName(text("PrefsMonitoredExtensions"));
    auto *numbersLabel = new QLabel(text("PrefsMonitoredNumbers"), this);
    numbersLabel->setBuddy(m_numbers);
    auto *extensionsLabel = new QLabel(text("PrefsMonitoredExtensions"), this);
    extensionsLabel->setBuddy(m_extensions);
    m_notifications = new QCheckBox(text("PrefsUseDesktopNotifications"), this);
    m_serviceStatus = QVXPreferencesStyle::noteLabel(this);

    auto *lists = new QGridLayout;
    lists->addWidget(m_inbound, 0, 0);
    lists->addWidget(m_outbound, 0, 1);
    lists->addWidget(numbersLabel, 1, 0);
    lists->addWidget(extensionsLabel, 1, 1);
    lists->addWidget(m_numbers, 2, 0);
    lists->addWidget(m_extensions, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enable);
    layout->addLayout(lists, 1);
    layout->addWidget(m_notifications);
    layout->addWidget(m_serviceStatus);

    using namespace QVXSettingsBinding;
    // The destructor ends these bindings by clearing m_subscriptions, so each new one belongs in
    // there too.
    m_subscriptions.push_back(bindCheckBox(*m_enable, m_defaults, QVXEnableCallMonitor));
    m_subscriptions.push_back(bindCheckBox(*m_inbound, m_defaults, QVXMonitorInboundCallsKey));
    m_subscriptions.push_back(bindCheckBox(*m_outbound, m_defaults, QVXMonitorOutboundCallsKey));
    m_subscriptions.push_back(bindCheckBox(*m_notifications, m_defaults, QVXUseDesktopNotificationsKey));
    m_subscriptions.push_back(follow(*this, m_defaults, QVXMSNNotMonitoredKey, [this](const QVariant &) { rebuildNumbers(); }));
    m_subscriptions.push_back(follow(*this, m_defaults, QVXExtensionsNotMonitoredKey, [this](const QVariant &) { rebuildExtensions(); }));

    // Both lists share tick(); only the key of the setting differs.
    connect(m_numbers, &QVXCheckList::tickChanged, this,
            [this](const QString &value, bool ticked) { tick(QVXMSNNotMonitoredKey, value, ticked); });
    connect(m_extensions, &QVXCheckList::tickChanged, this,
            [this](const QString &value, bool ticked) { tick(QVXExtensionsNotMonitoredKey, value, ticked); });
    // The analysis reports lines and ports on its own thread: heard here on the page's.
    if (m_box) {
        connect(m_box.get(), &QVXFritzBox::availableMSNChanged, this, &QVXMonitorPreferences::rebuildNumbers, Qt::QueuedConnection);
        connect(m_box.get(), &QVXFritzBox::availablePhonePortsChanged, this, &QVXMonitorPreferences::rebuildExtensions,
                Qt::QueuedConnection);
    }
    // Only the extensions depend on this: it decides whether the row "Capi Fax" may be added.
    connect(&application, &QVXPreferencesApplication::capiSupportDetectedChanged, this, &QVXMonitorPreferences::rebuildExtensions);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to watch, and the status line is then refreshed only
    // by the constructor and paneDidActivate().
    if (bus.isConnected()) {
        m_serviceWatcher = new QDBusServiceWatcher(DesktopNotifications::ServiceName, bus,
                                                   QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &QVXMonitorPreferences::showNotificationService);
    }
    showNotificationService();
}

QVXMonitorPreferences::~QVXMonitorPreferences()
{
    // The page's own members are destroyed before the QObject base breaks the connections, so
    // callbacks and box signals are cut here first. The box is shared and may go on emitting.
    m_subscriptions.clear();
    if (m_box)
        disconnect(m_box.get(), nullptr, this, nullptr);
}

void QVXMonitorPreferences::paneDidActivate()
{
    // Catches a change that came while no watcher was there to report it.
    showNotificationService();
}

bool QVXMonitorPreferences::notificationServiceInstalled()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // True only while some program owns the name: a service the bus could merely start on demand
    // counts as not running. A failed query gives false as well.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(DesktopNotifications::ServiceName);
}

void QVXMonitorPreferences::rebuildNumbers()
{
    // Without a box the list has no rows, but the stored values stay untouched.
    m_numbers->setRows(QVXMonitorFilterLists::ownNumbers(m_box ? m_box->availableMSN() : QVariantList()),
                       m_defaults->stringArrayValue(QVXMSNNotMonitoredKey));
}

void QVXMonitorPreferences::rebuildExtensions()
{
    // The rows come from two sources, the ports and the CAPI support, so a change in either runs
    // the whole method again.
    m_extensions->setRows(QVXMonitorFilterLists::extensions(m_box ? m_box->availablePhonePorts() : QVariantList(),
                                                            m_application.capiSupportDetected()),
                          m_defaults->stringArrayValue(QVXExtensionsNotMonitoredKey));
}

void QVXMonitorPreferences::tick(const QString &key, const QString &value, bool ticked)
{
    // Changes only this value: numbers the box does not list now keep their setting.
    const QStringList notTicked = QVXMonitorFilterLists::withTick(m_defaults->stringArrayValue(key), value, ticked);
    // The whole list is stored, not just the change. With "1" stored, unticking "2" stores "1",
    // "2"; ticking "1" after that leaves "2".
    QVXSettingsBinding::store(*m_defaults, key, notTicked);
}

void QVXMonitorPreferences::showNotificationService()
{
    QVXPreferencesStyle::showText(*m_serviceStatus, notificationServiceInstalled() ? text("PrefsNotificationServiceRunning")
                                                                                   : text("PrefsNotificationServiceNotRunning"));
}
