#pragma once

#include "Library/QVXSupportFiles/QVXSupportFileJob.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorDelegate.h"
#include "Parlovo/Delegate/QVXParlovoProtocol.h"
#include "Parlovo/Detection/QVXBoxDetection.h"
#include "Parlovo/Detection/QVXBoxDetectionDelegate.h"
#include "Parlovo/Scripting/QVXScriptingTarget.h"
#include "Platform/Clock.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"

#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CallScriptRunner;
class DesktopNotifications;
class FaxLogController;
class QMessageBox;
class QVXCallEventPresenter;
class QVXCallsListSynchronisation;
class QVXCupsDebugLoggingSwitch;
class QVXDialPanel;
class QVXFaxPrinterQueue;
class QVXFaxSynchronisation;
class QVXFritzBoxDelegate;
class QVXFritzBoxPhoneBook;
class QVXFritzMonitor;
class QVXFritzUIController;
class QVXHostDefaults;
class QVXPasswordPanels;
class QVXPreferencesController;
class QVXPreferencesDelegate;
class QVXReadMeController;
class QVXRecentCallsFromStore;
class QVXSharedFaxIntake;
class QVXStatusItem;
class QVXSupportFileProgress;
class QVXSupportFileProgressDelegate;
class QVXTamSynchronisation;

// The application's delegate: it owns the box model, the data manager, the
// call manager and the call monitor of the moment, drives start-up and quit,
// reacts to the settings the rest of the application changes, runs box
// detection, and shows call events, the status item and the dialogs of the
// box's firmware and the monitor's errors. One per process, on the main thread.
//
// Made in the order the application starts: the constructor registers the
// defaults and makes the long-lived objects; applicationDidFinishLaunching()
// starts observing and schedules the first detection; applicationWillTerminate()
// stops every thread, saves the store and marks the first run done.
class QVXParlovo final : public QVXParlovoProtocol,
                         public QVXBoxDetectionDelegate,
                         public QVXFritzMonitorDelegate,
                         public QVXScriptingTarget
{
    Q_OBJECT

public:
    // Asks polkit for it; a rules file grants it to the printer administrators.
    static inline const QString AdministerAction = QStringLiteral("de.wexmure.parlovoSuite.administer");
    static constexpr std::chrono::seconds DetectionDelay{10};

    struct Options
    {
        QVXBoxDetection::Options detection;
        // None: the session bus's notification server.
        std::shared_ptr<DesktopNotifications> notifications;
        // What names the program in notifications and on the bus.
        QString desktopEntry = QStringLiteral("de.wexmure.parlovoSuite");
        // Where support files go and which Brimsel collects what only root may read.
        QVXSupportFileJob::Options supportFiles;
        // What switches the printing system's debug logging; none: the support files' helper tool.
        std::function<VoidResult(bool on)> cupsDebugLogging;
    };

    // The old settings file "de.talvoren.parlovoSuite.plist" of the configuration
    // folder becomes "de.wexmure.parlovoSuite.plist" unless that is there already.
    // Before the settings are first read.
    static void renamePrefsFile();
    // The defaults the application registers (the call manager and the call
    // scripts register theirs too). No telephone country for a locale without one.
    static QVariantMap registeredDefaults(const QLocale &locale = QLocale::system());

    QVXParlovo();
    explicit QVXParlovo(Options options);
    // Terminates first, when that has not happened.
    ~QVXParlovo() override;

    void applicationDidFinishLaunching();
    // Quit: no new detection or switching-on, running ones stopped and joined,
    // the monitor stopped, the list work ended, the store saved, QVXFirstRun NO.
    // Once; later calls do nothing.
    void applicationWillTerminate();

    // --- QVXParlovoProtocol
    std::shared_ptr<QVXTelephoneNumbering> numbering() const override { return m_numbering; }
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return m_box; }
    QVXFritzCallManager *callManager() const override { return m_callManager.get(); }
    QVXFritzDataManager *dataManager() const override { return m_dataManager.get(); }
    QVXFritzMonitor *monitor() const override { return m_monitor.get(); }
    QVariantList recentCalls() const override;
    QString ownAccountName() const override { return m_ownAccountName; }
    bool capiSupportDetected() const override { return m_detection->capiSupportDetected(); }
    QString boxTypeString() const override { return m_detection->boxTypeString(); }
    QString boxProblemString() const override { return m_detection->boxProblemString(); }
    bool authorizationAvailable() const override { return m_authorizationAvailable; }

    // --- QVXBoxDetectionDelegate (main thread; the printer queue on the detection thread)
    bool installMonitorForHost(const QString &host) override;
    void dropMonitor() override;
    int monitorStatus() const override;
    QString enablePrinterQueueForBox(const QVariantMap &answer) override;
    void beep() override;

    // --- QVXFritzMonitorDelegate
    void connectionStateChanged(QVXFritzMonitor &monitor, const QVariantMap &connection) override;
    void presentError(QVXFritzMonitor &monitor, const QVXError &error) override;
    bool enableCapiSupport(QVXFritzMonitor &monitor) override;

    // --- Actions, for menus, panes and the bus
    // Replaces the call monitor: the old one is stopped (its shown calls close) and
    // goes; the new one gets the numbering, the call scripts and this delegate, and starts.
    void setMonitor(std::unique_ptr<QVXFritzMonitor> monitor);
    void detectBox();
    void enableCapiSupport();
    // The dial panel in front.
    void showCallManagerAndActivate();
    // What the desktop's "activate" does: the main window in front.
    void reopen();
    // The preferences window in front; made on first use and kept.
    void showPreferences();
    // The main window, made on first use and kept.
    QVXFritzUIController *uiController();
    QVXReadMeController &readMe() const { return *m_readMe; }
    // The user's fax jobs in their window, made on first use and kept, read again.
    void showFaxLog();
    // Opens the shared fax log in the desktop's application for it.
    void openFaxLog();
    void resetFtpPassword();
    void resetBoxPassword();
    void installNow();
    void userManualDownload();
    // With extended print logging off, first an alert that offers to switch it on
    // (then no support file: the user reproduces the problem first); then the
    // support file's window, which ends by itself.
    void createSupportFile();
    // The box's pages, loaded through the box model, in an archive of their own.
    void createBoxDescriptionFile();
    // Gives the right up when held, else asks for it; `interactive` lets polkit prompt.
    void toggleAuthorization(bool interactive);
    QString toggleAuthorizationTitle() const;
    QString toggleAuthorizationImage() const;

    // --- Services: a text from another program, checked as numbers from outside are.
    VoidResult dialWithParlovo(const QString &text);
    VoidResult dialImmediateWithParlovo(const QString &text);

    // --- What tests and the menus of later work reach
    QVXBoxDetection &detection() const { return *m_detection; }
    QVXCallEventPresenter &callEvents() const { return *m_callEvents; }
    QVXStatusItem *statusItem() const { return m_statusItem.get(); }
    // Nothing until it was first shown.
    QVXPreferencesController *preferencesWindow() const { return m_preferences.get(); }
    QVXDialPanel *dialPanel() const { return m_dialPanel.get(); }
    // The message and fax lists' work, which their windows use; nullptr once quit has begun.
    QVXTamSynchronisation *tamSynchronisation() const { return m_tamSync.get(); }
    QVXFaxSynchronisation *faxSynchronisation() const { return m_faxSync.get(); }
    QMessageBox *firmwareSheet() const;
    QMessageBox *monitorErrorAlert() const;
    QMessageBox *supportFileAlert() const;
    // The window of the support file or box description made last, while it is open.
    QVXSupportFileProgress *supportFileProgress() const;
    // Why the printing system's debug logging could not be switched; nullptr when nothing failed.
    QMessageBox *cupsDebugLoggingAlert() const;
    CallScriptRunner &callScripts() const { return *m_callScripts; }
    QVXPasswordPanels &passwordPanels() const { return *m_passwordPanels; }

private:
    void makeBoxModel();
    void makeDataManager();
    void makeCallManager();
    void observeSettings();
    void onMainThread(std::function<void()> work);
    void hostNameChanged(const QString &host);
    void areaCodeChanged(const QString &areaCode);
    void enableCallMonitorChanged(bool enabled);
    void showGlobalMenuChanged(bool show);
    void telephoneCountryChanged(const QVariant &country);
    void showCupsDebugLoggingFailure(const QString &reason);
    void fritzBoxFirmwareFound(const QVariantMap &userInfo);
    void resynchPasswords(bool reset, const QString &boxType);
    void runFirstRunInstaller(bool ignoringPreviousInstallations);
    void installerDidFinish();
    void setAuthorizationAvailable(bool available);
    void removeCacheFolder();
    void startDetectionTimer();
    void startSupportFile(const QVariantMap &parameters, std::shared_ptr<QVXSupportFileProgressDelegate> delegate);

    Options m_options;
    bool m_launched = false;
    bool m_terminated = false;

    std::shared_ptr<QVXFritzBox> m_box;
    std::shared_ptr<QVXTelephoneNumbering> m_numbering;
    std::unique_ptr<QVXPasswordPanels> m_passwordPanels;
    std::shared_ptr<QVXFritzBoxDelegate> m_boxDelegate;
    std::unique_ptr<QVXFritzDataManager> m_dataManager;
    std::unique_ptr<QVXCallsListSynchronisation> m_callsList;
    std::unique_ptr<QVXTamSynchronisation> m_tamSync;
    std::unique_ptr<QVXFaxSynchronisation> m_faxSync;
    // The box's phone books, which the main window's editor shows.
    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    std::shared_ptr<QVXRecentCallsFromStore> m_recentCallsSource;
    std::unique_ptr<QVXFritzCallManager> m_callManager;
    std::shared_ptr<QVXDialPanel> m_dialPanel;
    std::shared_ptr<CallScriptRunner> m_callScripts;
    std::unique_ptr<QVXHostDefaults> m_faxDefaults;
    std::unique_ptr<QVXSharedFaxIntake> m_faxIntake;
    std::unique_ptr<QVXCupsDebugLoggingSwitch> m_cupsDebugLogging;
    // The first-run installer's runs, one after another (they may wait for a password prompt).
    QThreadPool m_installer;

    struct DeleteLater
    {
        void operator()(QObject *object) const;
    };
    std::unique_ptr<QVXFritzMonitor, DeleteLater> m_monitor;
    std::unique_ptr<QVXBoxDetection> m_detection;
    // Used by detection runs only, one at a time.
    std::unique_ptr<QVXFaxPrinterQueue> m_printerQueue;
    std::unique_ptr<ClockTimer> m_detectionTimer;
    std::unique_ptr<QVXCallEventPresenter> m_callEvents;
    std::unique_ptr<QVXStatusItem> m_statusItem;
    std::unique_ptr<QVXPreferencesDelegate> m_preferencesDelegate;
    std::unique_ptr<QVXPreferencesController> m_preferences;
    // Its lists use the list work, so it goes before that.
    std::unique_ptr<QVXFritzUIController> m_uiController;
    std::unique_ptr<QVXReadMeController> m_readMe;
    // Reads the data manager's store, so it goes before that.
    std::unique_ptr<FaxLogController> m_faxLog;

    QString m_ownAccountName;
    std::atomic<bool> m_authorizationAvailable{false};
    std::thread m_authorizationCheck;
    std::atomic<bool> m_checkingAuthorization{false};

    QPointer<QMessageBox> m_firmwareSheet;
    QPointer<QMessageBox> m_monitorErrorAlert;
    QPointer<QMessageBox> m_supportFileAlert;
    QPointer<QVXSupportFileProgress> m_supportFileProgress;
    QPointer<QMessageBox> m_cupsDebugLoggingAlert;
    std::vector<Subscription> m_observers;
};
