/*
 * Builds the application's parts, joins them and takes them down again. The constructor registers
 * the defaults and creates the detection, the box model, the data manager and the call manager;
 * applicationDidFinishLaunching then starts the observers, timers, installer and windows. Changed
 * settings and notifications are brought to the main thread before they act, and several of them
 * end in detectBox or setMonitor. applicationWillTerminate sets m_terminated once, which makes
 * later requests for a monitor, an installer run or a support file return without effect, and then
 * stops the work before the data is saved.
 */
#include "Parlovo/App/QVXParlovo.h"

#include "Library/QVXFirstRunInstaller/QVXFirstRunInstaller.h"
#include "Library/QVXSupportFiles/QVXSupportFileProgress.h"
#include "Library/QVXSupportFiles/QVXCupsDebugLoggingSwitch.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxAnalyzer.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCurlStorageCheck.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeychainPasswordStore.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxWebPageChain.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxWebPhoneBookPageLoader.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/HostDefaults/QVXHostDefaults.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanels.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanelsDelegate.h"
#include "Parlovo/App/QVXCallEventPresenter.h"
#include "Parlovo/App/QVXPreferencesDelegate.h"
#include "Parlovo/App/QVXStatusItem.h"
#include "Parlovo/CallEvents/QVXCallNotifier.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/CallsSync/QVXRecentCallsFromStore.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Dial/QVXDialPanel.h"
#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/Fax/FaxLogWindow.h"
#include "Parlovo/Fax/QVXSharedFaxIntake.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/MainWindow/QVXFritzUIController.h"
#include "Parlovo/MainWindow/QVXReadMeController.h"
#include "Parlovo/PrinterQueue/QVXFaxPrinterQueue.h"
#include "Parlovo/Preferences/QVXPreferencesController.h"
#include "Parlovo/Scripting/CallScriptRunner.h"
#include "Parlovo/Scripting/MonitorActionsDefaults.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Parlovo/Scripting/QVXCallScriptCommands.h"
#include "Parlovo/Store/MainThreadWork.h"
#include "Parlovo/SupportFiles/QVXBoxDescription.h"
#include "Parlovo/SupportFiles/QVXSupportFileParameters.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "Platform/Accounts.h"
#include "Platform/Authorization/Authorization.h"
#include "Platform/DesktopNotifications/DesktopNotifications.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/DistributedNotificationCenter.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>


namespace {

const QString LogTag = QStringLiteral("QVXParlovo");
const QString OldPreferencesFile = QStringLiteral("de.talvoren.parlovoSuite.plist");
// The cache folder's name is fixed, never taken from how the program was started.
const QString CacheFolderName = QStringLiteral("parlovo");

std::shared_ptr<UserDefaults> settings()
{
    return UserDefaults::standard();
}

// The box model's delegate: the password panels, and the box's notifications
// for the other programs of the session.
class BoxDelegate final : public QVXPasswordPanelsDelegate
{
public:
    using QVXPasswordPanelsDelegate::QVXPasswordPanelsDelegate;

    // A failed post is only logged; the box model is not told, and carries on.
    void postDistributedNotification(const QString &name, const QVariantMap &userInfo) override
    {
        if (const VoidResult posted = DistributedNotificationCenter::defaultCenter().post(name, QString(), userInfo); !posted.ok())
            Log::error(LogTag, posted.error().localizedDescription());
    }
};

// Compares the names as text and resolves nothing: "FRITZ.BOX" matches "fritz.box", but the IP
// address of the same box does not.
bool sameHost(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The object lives on until control returns to the event loop, so it may be let go from inside one
// of its own calls.
void QVXParlovo::DeleteLater::operator()(QObject *object) const
{
    object->deleteLater();
}

// --- Class side

void QVXParlovo::renamePrefsFile()
{
    const QDir folder(Paths::userConfigFolder());
    const QString oldFile = folder.filePath(OldPreferencesFile);
    const QString newFile = folder.filePath(QVXParlovoSuiteDomain + QStringLiteral(".plist"));
    // A file under the new name wins and the old one is then left where it is, so running this
    // again changes nothing.
    if (!QFileInfo::exists(oldFile) || QFileInfo::exists(newFile))
        return;
    // QFile::rename never replaces a file that is there.
    if (!QFile::rename(oldFile, newFile))
        Log::error(LogTag, QStringLiteral("error while copying to the new preference file"));
}

QVariantMap QVXParlovo::registeredDefaults(const QLocale &locale)
{
    QVariantMap defaults{
        {QVXFritzHostNameKey, NetworkTargets::standardBoxHostName()},
        {QVXEnableCallMonitor, true},
        {QVXMonitorInboundCallsKey, true},
        {QVXMonitorOutboundCallsKey, true},
        {QVXUseDesktopNotificationsKey, false},
        {QVXCUPSDebugLoggingKey, false},
        {FritzUIWindowWasOpenKey, true},
        {ShowGlobalMenuKey, true},
        {HideDockIconKey, true},
        {QVXMonitorActionsKey, MonitorActionsDefaults::defaultMonitorActions()},
        {QVXFirstRunKey, true},
        {QVXUDDontUseStorage, false},
        {SUCheckAtStartupKey, true},
        {SUScheduledCheckIntervalKey, 604800},
    };
    // Only a locale that names a territory sets a country: de_DE gives "DE". For the C locale the
    // key stays out of the defaults altogether, rather than holding an invented country.
    if (locale.language() != QLocale::C && locale.territory() != QLocale::AnyTerritory)
        defaults.insert(QVXTelephoneCountry, QLocale::territoryToCode(locale.territory()));
    return defaults;
}

QMessageBox *QVXParlovo::firmwareSheet() const
{
    return m_firmwareSheet;
}

QMessageBox *QVXParlovo::monitorErrorAlert() const
{
    return m_monitorErrorAlert;
}

QMessageBox *QVXParlovo::supportFileAlert() const
{
    return m_supportFileAlert;
}

QVXSupportFileProgress *QVXParlovo::supportFileProgress() const
{
    return m_supportFileProgress;
}

QMessageBox *QVXParlovo::cupsDebugLoggingAlert() const
{
    return m_cupsDebugLoggingAlert;
}

// --- Start-up

QVXParlovo::QVXParlovo() : QVXParlovo(Options{}) {}

QVXParlovo::QVXParlovo(Options options) : m_options(std::move(options))
{
    becomeCurrent();
    // Comes before any part is built because the parts read settings: makeBoxModel below takes its
    // host name from them, which on a first start exists only as a registered default.
    settings()->registerDefaults(registeredDefaults());
    // Every start begins with the call monitor not marked as failed.
    (void)settings()->remove(QVXCallMonitorErrored);

    if (!m_options.notifications)
        m_options.notifications = std::make_shared<DesktopNotifications>();
    // Made before the printer queue, which is given a pointer to this object's stop flag.
    m_detection = std::make_unique<QVXBoxDetection>(*this, m_options.detection);
    connect(m_detection.get(), &QVXBoxDetection::capiSupportDetectedChanged, this, &QVXParlovo::capiSupportDetectedChanged);
    connect(m_detection.get(), &QVXBoxDetection::boxTypeStringChanged, this, &QVXParlovo::boxTypeStringChanged);
    connect(m_detection.get(), &QVXBoxDetection::boxProblemStringChanged, this, &QVXParlovo::boxProblemStringChanged);
    QVXFaxPrinterQueue::Options queue;
    // Quitting ends a printing command still running.
    queue.stop = &m_detection->stopFlag();
    m_printerQueue = std::make_unique<QVXFaxPrinterQueue>(queue);
    m_callEvents = std::make_unique<QVXCallEventPresenter>(
        std::make_shared<QVXCallNotifier>(m_options.notifications, m_options.desktopEntry));

    // The order matters: the data manager is built on m_box, and the call manager takes m_box,
    // m_numbering and the recent calls source that makeDataManager sets up.
    makeBoxModel();
    makeDataManager();
    makeCallManager();
    m_readMe = std::make_unique<QVXReadMeController>();
}

// Runs the shutdown first, which does nothing if it has already taken place. The observers go
// next, so that no setting or notification reaches an object half taken down. After that the
// windows and alerts go before the models they show, and the box model goes near the end because
// most other parts were built on it. Deleting an alert that does not exist is harmless, as its
// pointer is then null.
QVXParlovo::~QVXParlovo()
{
    applicationWillTerminate();
    m_observers.clear();
    // The pages hold on to the box model and the monitor.
    m_preferences.reset();
    m_preferencesDelegate.reset();
    delete m_firmwareSheet;
    delete m_monitorErrorAlert;
    delete m_supportFileAlert;
    // Its work is cancelled and waited for; it reads the box model.
    delete m_supportFileProgress;
    delete m_cupsDebugLoggingAlert;
    m_statusItem.reset();
    m_uiController.reset();
    m_readMe.reset();
    m_faxLog.reset();
    m_callEvents.reset();
    m_monitor.reset();
    m_callManager.reset();
    m_dialPanel.reset();
    m_callScripts.reset();
    m_recentCallsSource.reset();
    m_dataManager.reset();
    m_faxDefaults.reset();
    m_box.reset();
    // Last, because the box model's delegate was built on a reference to these panels.
    m_passwordPanels.reset();
}

void QVXParlovo::makeBoxModel()
{
    // A password store or storage check installed before this point is kept; the standard ones
    // only fill the gap. Both are in place before the box model is created.
    if (!QVXFritzBoxPasswordStore::current())
        QVXFritzBoxPasswordStore::install(std::make_shared<QVXFritzBoxKeychainPasswordStore>());
    if (!QVXFritzBoxStorageCheck::current())
        QVXFritzBoxStorageCheck::install(std::make_shared<QVXFritzBoxCurlStorageCheck>());
    m_box = QVXFritzBox::create();
    m_passwordPanels = std::make_unique<QVXPasswordPanels>();
    m_boxDelegate = std::make_shared<BoxDelegate>(*m_passwordPanels);
    // The delegate, the analysis and the permission to show panels are all set before the host
    // name below, since setting the name starts the timer for the first analysis.
    m_box->setDelegate(m_boxDelegate);
    QVXFritzBoxAnalyzer::Options analysis;
    analysis.pageChain = std::make_shared<QVXFritzBoxWebPageChain>();
    m_box->setAnalysis(std::make_shared<QVXFritzBoxAnalyzer>(analysis));
    m_box->setAllowUI(true);
    // Starts the box's update timer: the first analysis 2 s later.
    m_box->setBoxHTTPHostName(settings()->stringValue(QVXFritzHostNameKey));
    m_numbering = m_box->telephoneNumbering();
}

void QVXParlovo::makeDataManager()
{
    m_dataManager = std::make_unique<QVXFritzDataManager>(m_box);
    // Each takes over its list's refresh and storage results from the manager.
    m_callsList = std::make_unique<QVXCallsListSynchronisation>(*m_dataManager);
    m_tamSync = std::make_unique<QVXTamSynchronisation>(*m_dataManager);
    m_faxSync = std::make_unique<QVXFaxSynchronisation>(*m_dataManager);
    m_phoneBook = QVXFritzBoxPhoneBook::create(m_box);
    m_phoneBook->setPageLoaderFactory([] { return std::make_unique<QVXFritzBoxWebPhoneBookPageLoader>(); });
    // The manager's phone-book refresh (after each analysis, on Refresh All) loads them, on its thread.
    m_dataManager->refreshEntry(QVXFritzDataManager::List::Phonebook)
        .setTask([phoneBook = std::weak_ptr<QVXFritzBoxPhoneBook>(m_phoneBook)] {
            // The task holds the phone books weakly so that it does not keep them alive past the
            // quit. Once lock() has succeeded they stay alive for the whole load, even if the main
            // thread lets go of them meanwhile; otherwise the task does nothing.
            if (const std::shared_ptr<QVXFritzBoxPhoneBook> books = phoneBook.lock())
                books->loadPhoneBook();
        });
    m_recentCallsSource = std::make_shared<QVXRecentCallsFromStore>(*m_callsList);
}

void QVXParlovo::makeCallManager()
{
    m_callManager = std::make_unique<QVXFritzCallManager>(m_box, m_numbering);
    m_callManager->setRecentCallsSource(m_recentCallsSource);
    m_callManager->setActivationHandler([this] { showCallManagerAndActivate(); });
    // Panel and manager need each other: the panel is built on the manager and then handed to it,
    // so the manager has to exist first.
    m_dialPanel = std::make_shared<QVXDialPanel>(*m_callManager);
    m_callManager->setPanel(m_dialPanel);

    // One runner for every monitor, so a script that heard a call ring also hears its end.
    m_callScripts = std::make_shared<CallScriptRunner>();
    m_callScripts->setCommands(std::make_shared<QVXCallScriptCommands>(*this));
}

void QVXParlovo::applicationDidFinishLaunching()
{
    // A second call would register every observer twice and start a second detection.
    if (m_launched)
        return;
    m_launched = true;
    // hideDockIcon NO would show the program in the launcher; tray-only is the default.
    removeCacheFolder();
    Log::tagged(LogTag, QStringLiteral("Starting %1 %2 (%3)")
                            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                 QCoreApplication::applicationVersion()));
    observeSettings();
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        QVXFritzBoxFirmwareFoundNotification, nullptr, [this](const Notification &notification) {
            // Posted on the analysis thread.
            QMetaObject::invokeMethod(this, [this, info = notification.userInfo] { fritzBoxFirmwareFound(info); },
                                      Qt::QueuedConnection);
        }));
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        QVXFirstRunInstallerDidFinishNotification, nullptr, [this](const Notification &) {
            QMetaObject::invokeMethod(this, [this] { installerDidFinish(); }, Qt::QueuedConnection);
        }));
    if (const std::optional<Accounts::Account> account = Accounts::current()) {
        m_ownAccountName = account->name;
        // The intake calls back when the fax list has to be read again. The data manager is
        // reached through this, so the intake has to be gone before the manager is, and quitting
        // resets it first.
        m_faxIntake = std::make_unique<QVXSharedFaxIntake>(m_ownAccountName, QVXFaxIntakeFolders::standard(),
                                                           [this] { m_dataManager->refreshFax(); });
        // It says so itself when the shared fax folder is not there to watch.
        m_faxIntake->startWatching();
    } else {
        Log::error(LogTag, QStringLiteral("this account has no name: sent faxes are not taken in"));
    }
    // Toggling while no right is held means asking for it. With false the check may not prompt, so
    // the start of the program does not bring up a password dialog.
    toggleAuthorization(false);

    m_detection->resetResults();
    startDetectionTimer();
    if (settings()->boolValue(FritzUIWindowWasOpenKey))
        uiController()->showWindow();
    // One thread makes the installer runs queue up instead of overlapping. On a first start two
    // are queued: the one that ignores previous installations, then the ordinary one further down.
    m_installer.setMaxThreadCount(1);
    // A stored version of 0 counts as a first start: the user gets the preferences at once, and
    // everything is installed whatever an earlier installation left behind.
    if (settings()->integerValue(QVXFirstRunVersionKey) == 0) {
        showPreferences();
        runFirstRunInstaller(true);
    }
    if (m_faxIntake)
        m_faxIntake->observerCallback();
    runFirstRunInstaller(false);
    // Not being able to write for every user does not stop the start; it is only noted in the log.
    if (const VoidResult prepared = QVXHPPrepare(); !prepared.ok())
        Log::info(LogTag, QStringLiteral("the fax settings for every user cannot be written: %1")
                              .arg(prepared.error().localizedDescription()));
    if (const VoidResult copied = MonitorActionsDefaults::copyDefaultScriptOnFirstRun(*settings()); !copied.ok())
        Log::error(LogTag, copied.error().localizedDescription());
    m_readMe->applicationDidFinishLaunching();
}

void QVXParlovo::removeCacheFolder()
{
    QDir cache(QDir(Paths::userCacheFolder()).filePath(CacheFolderName));
    // A missing folder is the normal case and is passed over silently. A failed removal is logged
    // and the start goes on.
    if (cache.exists() && !cache.removeRecursively())
        Log::info(LogTag, QStringLiteral("the cache folder %1 could not be removed").arg(cache.path()));
}

void QVXParlovo::startDetectionTimer()
{
    // Assigning the new timer drops the one before it, so calling this again restarts the delay
    // instead of adding another detection.
    m_detectionTimer = Clock::current()->createTimer([this] { detectBox(); });
    m_detectionTimer->start(DetectionDelay, false);
}

// --- Settings

void QVXParlovo::onMainThread(std::function<void()> work)
{
    // The automatic connection runs the work at once when the caller is already on this object's
    // thread and queues it otherwise. A handler that must not run inside the call that changed the
    // setting has to be queued explicitly, as the one for QVXCallMonitorErrored is.
    QMetaObject::invokeMethod(this, std::move(work), Qt::AutoConnection);
}

// Each handler copies the new value out of its argument before it changes threads, so work that
// runs later still sees the value it was told about. The returned observers are kept in
// m_observers, and clearing that list ends the observation.
void QVXParlovo::observeSettings()
{
    const std::shared_ptr<UserDefaults> defaults = settings();
    m_observers.push_back(defaults->observe(QVXFritzHostNameKey, [this](const QVariant &host) {
        onMainThread([this, host = host.toString()] { hostNameChanged(host); });
    }));
    m_observers.push_back(defaults->observe(QVXTelephoneAreaCode, [this](const QVariant &areaCode) {
        onMainThread([this, areaCode = areaCode.toString()] { areaCodeChanged(areaCode); });
    }));
    m_observers.push_back(defaults->observe(QVXEnableCallMonitor, [this](const QVariant &enabled) {
        onMainThread([this, enabled = UserDefaults::boolFromValue(enabled)] { enableCallMonitorChanged(enabled); });
    }));
    m_observers.push_back(defaults->observe(QVXCallMonitorErrored, [this](const QVariant &errored) {
        // Queued: the monitor may be the one setting it, from inside its own call.
        if (UserDefaults::boolFromValue(errored))
            QMetaObject::invokeMethod(this, [this] { setMonitor(nullptr); }, Qt::QueuedConnection);
    }));
    // Asks for the present value as well as for changes, so the status item appears at the start
    // without a separate call.
    m_observers.push_back(defaults->observe(
        ShowGlobalMenuKey,
        [this](const QVariant &show) {
            onMainThread([this, show = UserDefaults::boolFromValue(show)] { showGlobalMenuChanged(show); });
        },
        UserDefaults::Observe::InitialAndNewValues));
    m_observers.push_back(defaults->observe(QVXTelephoneCountry, [this](const QVariant &country) {
        onMainThread([this, country] { telephoneCountryChanged(country); });
    }));
    // The printing system's debug logging follows its setting; a refused or failed
    // switch puts the setting back, and the user hears why.
    m_cupsDebugLogging = std::make_unique<QVXCupsDebugLoggingSwitch>(
        defaults,
        [this](const QString &reason) {
            QMetaObject::invokeMethod(this, [this, reason] { showCupsDebugLoggingFailure(reason); }, Qt::QueuedConnection);
        },
        m_options.cupsDebugLogging);
    m_observers.push_back(defaults->observe(QVXCUPSDebugLoggingKey, [this](const QVariant &on) {
        onMainThread([this, on = UserDefaults::boolFromValue(on)] {
            // Work queued from another thread may run only after quitting has reset the switch, so
            // the pointer is tested here and not when the change is reported.
            if (m_cupsDebugLogging)
                m_cupsDebugLogging->settingChanged(on);
        });
    }));
}

void QVXParlovo::hostNameChanged(const QString &host)
{
    // Storing the name the box model already uses starts no detection.
    if (host != m_box->boxHTTPHostName())
        detectBox();
}

// Brings the area code to the form without spaces and trunk prefix. With "0" as the prefix, " 0
// 30" becomes "030" and then "30". The cleaned code is written back, so the setting and the
// numbering agree; the change this reports arrives with "30", which is left as it is and not
// stored again.
void QVXParlovo::areaCodeChanged(const QString &areaCode)
{
    QString code = areaCode.trimmed().remove(u' ');
    const QString trunkPrefix = m_numbering->nationalAccessCode();
    if (!trunkPrefix.isEmpty() && code.startsWith(trunkPrefix))
        code = code.mid(trunkPrefix.size());
    // Storing it notifies again, with nothing left to change.
    if (code != areaCode)
        (void)settings()->setValue(QVXTelephoneAreaCode, code);
    m_numbering->setTelephoneAreaCode(code);
}

void QVXParlovo::enableCallMonitorChanged(bool enabled)
{
    // Switched off, the monitor runs on; its events are not shown.
    if (!enabled)
        return;
    (void)settings()->remove(QVXCallMonitorErrored);
    // The failure mark is removed first, so this detection begins in the same state as the one at
    // the start of the program.
    detectBox();
}

// Can be called with the same value repeatedly: hiding an absent item does nothing, and showing
// one that exists keeps it instead of building another.
void QVXParlovo::showGlobalMenuChanged(bool show)
{
    if (!show) {
        m_statusItem.reset();
        return;
    }
    if (m_statusItem)
        return;
    QVXStatusItem::Actions actions;
    actions.dial = [this] { showCallManagerAndActivate(); };
    actions.showMainWindow = [this] { uiController()->showWindow(); };
    // The list is fetched when the callback runs, so the item gets the calls as they are at that
    // moment and not as they were when it was made.
    actions.recentCalls = [this] { return recentCalls(); };
    actions.redial = [this](const QString &number) { m_callManager->redialRecent(number); };
    actions.createSupportFile = [this] { createSupportFile(); };
    actions.createBoxDescription = [this] { createBoxDescriptionFile(); };
    actions.preferences = [this] { showPreferences(); };
    actions.quit = [] { QCoreApplication::quit(); };
    m_statusItem = std::make_unique<QVXStatusItem>(std::move(actions));
}

void QVXParlovo::telephoneCountryChanged(const QVariant &country)
{
    // The fax backend reads the country from its own settings, for every user.
    if (!m_faxDefaults)
        m_faxDefaults = std::make_unique<QVXHostDefaults>(QVXFaxDefaultsDomain);
    // If the write is refused, the suite's own setting keeps the new country and the fax settings
    // the old one; only the log tells of the difference.
    if (const VoidResult written = m_faxDefaults->setObject(country, QVXFaxTelephoneCountryKey); !written.ok())
        Log::error(LogTag, QStringLiteral("the fax settings keep their country: %1").arg(written.error().localizedDescription()));
}

void QVXParlovo::showCupsDebugLoggingFailure(const QString &reason)
{
    Log::error(LogTag, reason);
    // One alert at a time: a further failure while it is open goes to the log only, and after the
    // quit has begun no alert is opened at all.
    if (m_terminated || m_cupsDebugLoggingAlert)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), reason, QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_cupsDebugLoggingAlert = alert;
    alert->open();
}

// --- Firmware

void QVXParlovo::fritzBoxFirmwareFound(const QVariantMap &userInfo)
{
    // The analysis runs on its own thread, so its result can arrive after the user has chosen
    // another box. A result for a host that is no longer the one set is dropped.
    if (!sameHost(userInfo.value(QVXFritzBoxHTTPHostNameKey).toString(), settings()->stringValue(QVXFritzHostNameKey)))
        return;
    const QString boxType = userInfo.value(QVXFritzBoxTypeStringKey).toString();
    m_detection->setBoxTypeString(boxType);
    // The sheet appears only when an earlier type was confirmed and this one differs. With nothing
    // confirmed yet there is nothing to compare, so the detection gets the type and the user is
    // not asked. A sheet already open is not joined by a second one.
    const QString confirmed = settings()->stringValue(FritzFirmwareKey);
    if (confirmed.isEmpty() || confirmed == boxType || m_firmwareSheet)
        return;
    auto *sheet = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(),
                                  Localized::string(QStringLiteral("The box firmware has changed please click OK to re-synch passwords")),
                                  QMessageBox::Ok | QMessageBox::Cancel);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QMessageBox::finished, this, [this, boxType](int result) {
        resynchPasswords(result == QMessageBox::Ok, boxType);
    });
    m_firmwareSheet = sheet;
    sheet->open();
}

// Both answers store the new type; only OK resets the two passwords. Cancel thus means keeping the
// passwords for this type, not being asked again later.
void QVXParlovo::resynchPasswords(bool reset, const QString &boxType)
{
    if (reset) {
        m_box->resetBoxPassword();
        m_box->resetStoragePassword();
    }
    // Answered: the sheet does not come back for this type.
    (void)settings()->setValue(FritzFirmwareKey, boxType);
}

// --- Installer and fax log

void QVXParlovo::runFirstRunInstaller(bool ignoringPreviousInstallations)
{
    if (m_terminated)
        return;
    // The job captures nothing but the flag, so it does not touch this object from the pool's
    // thread. Its end is learnt through the notification observed at launch.
    m_installer.start([ignoringPreviousInstallations] {
        QVXFirstRunInstaller::installIgnoringPreviousInstallations(ignoringPreviousInstallations);
    });
}

void QVXParlovo::installerDidFinish()
{
    // What was put back may make the box usable for faxing.
    detectBox();
}

void QVXParlovo::showFaxLog()
{
    // Made on first use with the data manager's own object context, then kept, so later calls open
    // the same window again.
    if (!m_faxLog)
        m_faxLog = FaxLogWindow::make(&m_dataManager->managedObjectContext());
    m_faxLog->openFaxLog();
}

void QVXParlovo::openFaxLog()
{
    // There is no intake when the account has no name, or once quitting has dropped it; the
    // request is then ignored.
    if (!m_faxIntake)
        return;
    if (const VoidResult opened = m_faxIntake->openSharedFaxLog(); !opened.ok())
        Log::error(LogTag, opened.error().localizedDescription());
}

// --- Administrator right

void QVXParlovo::toggleAuthorization(bool interactive)
{
    // Giving the right up is immediate and asks nobody. Getting it back takes a new check.
    if (m_authorizationAvailable) {
        setAuthorizationAvailable(false);
        return;
    }
    // exchange sets the flag and tells in one step whether it was set before, so a request made
    // while a check is under way is dropped. The flag is cleared on the main thread, together with
    // handling the answer.
    if (m_terminated || m_checkingAuthorization.exchange(true))
        return;
    // A finished thread stays joinable, and assigning to a joinable std::thread ends the program.
    // The wait is short: the flag was cleared by a call that the old thread posted as its last
    // act.
    if (m_authorizationCheck.joinable())
        m_authorizationCheck.join();
    // polkit may prompt: never on the main thread.
    m_authorizationCheck = std::thread([this, interactive] {
        using namespace Authorization;
        const Decision decision = check(AdministerAction, Subject::ofThisProcess(),
                                        interactive ? Interaction::Allowed : Interaction::None,
                                        interactive ? PromptTimeout : QuickTimeout);
        QMetaObject::invokeMethod(
            this,
            [this, decision] {
                m_checkingAuthorization = false;
                if (decision.held())
                    setAuthorizationAvailable(true);
                else
                    Log::info(LogTag, QStringLiteral("no administrator right: %1").arg(decision.reason));
            },
            Qt::QueuedConnection);
    });
}

void QVXParlovo::setAuthorizationAvailable(bool available)
{
    // exchange returns the old value, so the signal is sent only when something really changed.
    if (m_authorizationAvailable.exchange(available) != available)
        emit authorizationAvailableChanged(available);
}

QString QVXParlovo::toggleAuthorizationTitle() const
{
    return Localized::string(m_authorizationAvailable ? QStringLiteral("Disable authorized changes")
                                                      : QStringLiteral("Enable authorized changes"));
}

// The picture shows the present state, while the title above names what the next toggle would do.
QString QVXParlovo::toggleAuthorizationImage() const
{
    return m_authorizationAvailable ? QStringLiteral("changes-allow") : QStringLiteral("changes-prevent");
}

// --- Monitor

QVariantList QVXParlovo::recentCalls() const
{
    return m_callManager ? m_callManager->recentCalls() : QVariantList();
}

// Returns false when the program is quitting or no monitor can be made for the host. In both cases
// the monitor already installed stays in place and keeps running.
bool QVXParlovo::installMonitorForHost(const QString &host)
{
    if (m_terminated)
        return false;
    std::unique_ptr<QVXFritzMonitor> monitor = QVXFritzMonitor::fritzMonitorWithHost(host, m_numbering);
    if (!monitor)
        return false;
    // Set before setMonitor, which starts the monitoring; a call reported right away would
    // otherwise find no scripts.
    monitor->setCallScripts(m_callScripts);
    setMonitor(std::move(monitor));
    return true;
}

void QVXParlovo::dropMonitor()
{
    setMonitor(nullptr);
}

int QVXParlovo::monitorStatus() const
{
    // -1 stands for having no monitor at all.
    return m_monitor ? m_monitor->monitorStatus() : -1;
}

// Every change of the monitor goes through here. The old one loses its delegate before it is
// stopped, so that stopping cannot call back into this object, and its calls are then taken off
// the screen. The new one gets its numbering and delegate before it starts, so its first events
// and errors are not lost. Replacing nothing by nothing returns early and sends no signal.
void QVXParlovo::setMonitor(std::unique_ptr<QVXFritzMonitor> monitor)
{
    if (!monitor && !m_monitor)
        return;
    if (m_monitor) {
        m_monitor->setDelegate(nullptr);
        m_monitor->stopMonitoring();
        // Its calls' ends will never come.
        m_callEvents->closeAll();
    }
    m_monitor.reset(monitor.release());
    if (m_monitor) {
        if (!m_monitor->telephoneNumbering())
            m_monitor->setTelephoneNumbering(m_numbering);
        m_monitor->setDelegate(this);
        m_monitor->startMonitoring();
    }
    emit monitorChanged();
}

void QVXParlovo::connectionStateChanged(QVXFritzMonitor &monitor, const QVariantMap &connection)
{
    // Only the installed monitor is heard. The calls of a replaced one were closed when it was
    // replaced, and a late event from it must not bring them back.
    if (&monitor == m_monitor.get())
        m_callEvents->connectionStateChanged(connection);
}

void QVXParlovo::presentError(QVXFritzMonitor &monitor, const QVXError &error)
{
    // While one alert is open, further errors are dropped. A monitor that fails repeatedly
    // therefore cannot cover the screen with alerts.
    if (m_monitorErrorAlert)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), error.localizedDescription());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setInformativeText(error.userInfoValue(QVXErrorLocalizedRecoverySuggestionKey).toString());
    const QStringList options = error.userInfoValue(QVXErrorLocalizedRecoveryOptionsKey).toStringList();
    // The position of a button in this list is the index of its recovery option, which is what the
    // monitor expects back. With the options "Retry" and "Ignore", a click on the second gives 1.
    // The OK button added when there are no options is not in the list, so indexOf gives -1 and no
    // recovery is tried.
    QList<QAbstractButton *> buttons;
    for (const QString &option : options)
        buttons.append(alert->addButton(option, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole));
    if (buttons.isEmpty())
        alert->addButton(QMessageBox::Ok);
    // The alert does not block and can outlive the monitor, for instance when another host is
    // chosen while it is open. The guarded pointer is null by then, and the click has no effect.
    QPointer<QVXFritzMonitor> target(&monitor);
    connect(alert, &QMessageBox::buttonClicked, this, [target, error, buttons](QAbstractButton *button) {
        const int index = int(buttons.indexOf(button));
        if (index >= 0 && target)
            target->attemptRecoveryFromError(error, index);
    });
    m_monitorErrorAlert = alert;
    alert->open();
}

// The true says only that the request was passed on, not that it succeeded.
bool QVXParlovo::enableCapiSupport(QVXFritzMonitor &)
{
    enableCapiSupport();
    return true;
}

QString QVXParlovo::enablePrinterQueueForBox(const QVariantMap &answer)
{
    return m_printerQueue->enablePrinterQueueForBox(answer).problem;
}

void QVXParlovo::beep()
{
    DesktopServices::current()->beep();
}

// --- Actions

void QVXParlovo::detectBox()
{
    m_detection->detectBox();
}

void QVXParlovo::enableCapiSupport()
{
    m_detection->enableCapiSupport();
}

void QVXParlovo::showCallManagerAndActivate()
{
    m_callManager->orderFrontCallPanel();
}

void QVXParlovo::reopen()
{
    uiController()->showWindow();
}

QVXFritzUIController *QVXParlovo::uiController()
{
    // Built on first demand, so a start with the main window closed does not pay for it. The
    // controller gets plain pointers to the data manager, the lists and the call manager, and must
    // therefore be destroyed before them; both quitting and the destructor keep to that.
    if (m_uiController)
        return m_uiController.get();
    QVXFritzUIController::Parts parts;
    parts.box = m_box;
    parts.dataManager = m_dataManager.get();
    parts.calls = m_callsList.get();
    parts.messages = m_tamSync.get();
    parts.faxes = m_faxSync.get();
    parts.callManager = m_callManager.get();
    parts.phoneBook = m_phoneBook;
    QVXFritzUIController::ApplicationItems items;
    items.preferences = [this] { showPreferences(); };
    items.dialPanel = [this] { showCallManagerAndActivate(); };
    items.faxLog = [this] { showFaxLog(); };
    items.sharedFaxLog = [this] { openFaxLog(); };
    items.readMe = [this] { m_readMe->orderFrontReadMeWindow(); };
    items.userManual = [this] { userManualDownload(); };
    items.createSupportFile = [this] { createSupportFile(); };
    items.createBoxDescription = [this] { createBoxDescriptionFile(); };
    items.resetBoxPassword = [this] { resetBoxPassword(); };
    items.resetStoragePassword = [this] { resetFtpPassword(); };
    items.installNow = [this] { installNow(); };
    items.quit = [] { QCoreApplication::quit(); };
    m_uiController = std::make_unique<QVXFritzUIController>(parts, items);
    return m_uiController.get();
}

void QVXParlovo::showPreferences()
{
    // The delegate is made first because the controller is built on a reference to it; the
    // destructor drops the two in the opposite order. Both are kept, so the window is built only
    // once.
    if (!m_preferences) {
        m_preferencesDelegate = std::make_unique<QVXPreferencesDelegate>(*this);
        m_preferences = QVXPreferencesController::withStandardPanes(*m_preferencesDelegate);
    }
    m_preferences->showPreferencesWindow();
}

// Resetting the password also takes back an earlier choice not to use the storage. That choice is
// held in the settings and in the box model, so it is lifted in both before the reset.
void QVXParlovo::resetFtpPassword()
{
    (void)settings()->setValue(QVXUDDontUseStorage, false);
    m_box->setDontUseStorage(false);
    m_box->resetStoragePassword();
}

void QVXParlovo::resetBoxPassword()
{
    m_box->resetBoxPassword();
}

void QVXParlovo::installNow()
{
    runFirstRunInstaller(true);
}

void QVXParlovo::userManualDownload()
{
    const QString manual = Paths::installedDataFolder() + QStringLiteral("/doc/parlovo/README.md");
    if (const VoidResult opened = DesktopServices::current()->openFile(manual); !opened.ok())
        Log::error(LogTag, opened.error().localizedDescription());
}

// --- Support files

void QVXParlovo::createSupportFile()
{
    // A question still waiting for its answer is brought to the front instead of being asked
    // twice.
    if (m_supportFileAlert) {
        m_supportFileAlert->raise();
        m_supportFileAlert->activateWindow();
        return;
    }
    if (settings()->boolValue(QVXCUPSDebugLoggingKey)) {
        startSupportFile(QVXSupportFileParameters::supportFile(), nullptr);
        return;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                  Localized::string(QStringLiteral("NoCUPSDebugLoggingMessage")));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setInformativeText(Localized::string(QStringLiteral("NoCUPSDebugLoggingInfo")));
    alert->setTextFormat(Qt::PlainText);
    QPushButton *cancel = alert->addButton(Localized::string(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    QPushButton *enable = alert->addButton(Localized::string(QStringLiteral("EnableExtendedPrintLogging")), QMessageBox::ActionRole);
    QPushButton *proceed = alert->addButton(Localized::string(QStringLiteral("Continue")), QMessageBox::AcceptRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Continue makes the file without the extended log. Enabling the logging only changes the
    // setting and makes no file, as the log has yet to gather anything; the user asks again later.
    // Cancel, which Escape also chooses, does nothing. The captured alert is valid here because it
    // is the one sending the signal.
    connect(alert, &QMessageBox::finished, this, [this, alert, enable, proceed] {
        if (alert->clickedButton() == enable)
            // Its observer switches the printing system's debug logging on.
            (void)settings()->setValue(QVXCUPSDebugLoggingKey, true);
        else if (alert->clickedButton() == proceed)
            startSupportFile(QVXSupportFileParameters::supportFile(), nullptr);
    });
    m_supportFileAlert = alert;
    alert->open();
}

void QVXParlovo::createBoxDescriptionFile()
{
    startSupportFile(QVXSupportFileParameters::boxDescription(), std::make_shared<QVXBoxDescription>(m_box));
}

void QVXParlovo::startSupportFile(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate)
{
    if (m_terminated)
        return;
    // The delegate may be null, as it is for the general support file; only the box description
    // brings one.
    m_supportFileProgress = QVXSupportFileProgress::runSupportFileProgressWithParameters(parameters, std::move(delegate),
                                                                                         m_options.supportFiles);
}

VoidResult QVXParlovo::dialWithParlovo(const QString &text)
{
    return m_callManager->takeNumberFromOutside(text, false);
}

VoidResult QVXParlovo::dialImmediateWithParlovo(const QString &text)
{
    return m_callManager->takeNumberFromOutside(text, true);
}

// --- Quit

void QVXParlovo::applicationWillTerminate()
{
    // The destructor calls this too, so a second call has to be harmless.
    if (m_terminated)
        return;
    // Set before anything is stopped, so that a call already queued for the main thread cannot
    // start a new check, monitor or installer run behind the shutdown. The waits further down
    // block the main thread, which is why threads waiting for it must be released first.
    m_terminated = true;
    // Threads waiting for the main thread give up from here on.
    MainThreadWork::beginQuit();
    // The timer goes before the detection is stopped, as its firing would start a new one.
    m_detectionTimer.reset();
    m_detection->stop();
    // The thread uses this object to post its answer, so it must have ended before the object
    // goes. If the user is being prompted, the wait can last until the prompt is answered or times
    // out.
    if (m_authorizationCheck.joinable())
        m_authorizationCheck.join();
    // Installer runs not yet begun are discarded; one that is running is left to finish, so that
    // no installation is cut off halfway.
    m_installer.clear();
    m_installer.waitForDone();
    // Waits for a switch under way; one still queued is dropped.
    m_cupsDebugLogging.reset();
    setMonitor(nullptr);
    m_box->invalidate();
    // The list work ends before the store is saved.
    m_faxIntake.reset();
    // The main window holds pointers to the three lists, so it goes before them. The lists in turn
    // refer to the data manager, which stays until the destructor because its tasks and its store
    // are still needed below.
    m_uiController.reset();
    m_phoneBook.reset();
    m_faxSync.reset();
    m_tamSync.reset();
    m_callsList.reset();
    // Waits for the tasks before saving, so that what they still wrote is included and nothing
    // changes the store during the save.
    m_dataManager->waitForTasks(-1);
    m_dataManager->saveChanges();
    (void)settings()->setValue(QVXFirstRunKey, false);
}
