/*
 * Builds the application's menu and, where the desktop has a system tray, hangs it on a tray icon.
 * The entries call back into the Actions given at construction, so the item itself knows nothing
 * of dialling or windows. The recent calls are the one part built later, when their submenu is
 * about to open.
 */
#include "Parlovo/App/QVXStatusItem.h"

#include "Parlovo/Dial/QVXRecentCallsMenu.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <mutex>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");

} // namespace

QVXStatusItem::QVXStatusItem(Actions actions, QObject *parent)
    : QObject(parent), m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>())
{
    QAction *dial = m_menu->addAction(Localized::string(QStringLiteral("StatusItemDial")));
    connect(dial, &QAction::triggered, this, [this] { m_actions.dial(); });
    // Without this callback the entry is left out altogether, whereas "Preferences…" stays in the
    // menu and checks its callback when chosen. The other callbacks are called unchecked and must
    // be set.
    if (m_actions.showMainWindow) {
        QAction *window = m_menu->addAction(Localized::string(QStringLiteral("StatusItemShowMainWindow")));
        connect(window, &QAction::triggered, this, [this] { m_actions.showMainWindow(); });
    }
    m_recentCalls = m_menu->addMenu(QVXTemplateIcon::icon(QStringLiteral("RecentCallsTemplate")),
                                    Localized::string(QStringLiteral("StatusItemRecentCalls")));
    // aboutToShow comes before the submenu appears, so the list is fetched anew at each opening
    // and a call that ended a moment ago can be in it.
    connect(m_recentCalls, &QMenu::aboutToShow, this, [this] {
        QVXRecentCallsMenu::fill(*m_recentCalls, m_actions.recentCalls(), m_actions.redial);
    });
    m_menu->addSeparator();
    QAction *supportFile = m_menu->addAction(Localized::string(QStringLiteral("CreateSupportFile")));
    connect(supportFile, &QAction::triggered, this, [this] { m_actions.createSupportFile(); });
    QAction *boxDescription = m_menu->addAction(Localized::string(QStringLiteral("CreateBoxDescription")));
    connect(boxDescription, &QAction::triggered, this, [this] { m_actions.createBoxDescription(); });
    m_menu->addSeparator();
    QAction *preferences = m_menu->addAction(Localized::string(QStringLiteral("StatusItemPreferences")));
    preferences->setMenuRole(QAction::PreferencesRole);
    preferences->setShortcut(QKeySequence::Preferences);
    connect(preferences, &QAction::triggered, this, [this] {
        if (m_actions.preferences)
            m_actions.preferences();
    });
    QAction *quit = m_menu->addAction(Localized::string(QStringLiteral("StatusItemQuit")));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [this] { m_actions.quit(); });

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        static std::once_flag said;
        std::call_once(said, [] { Log::info(LogTag, QStringLiteral("the desktop has no system tray: no status item")); });
        // The menu is complete by now and m_trayIcon stays null, which the destructor and users of
        // trayIcon() must expect.
        return;
    }
    m_trayIcon = new QSystemTrayIcon(QVXTemplateIcon::icon(QStringLiteral("fritzMenuItemTemplate")), this);
    m_trayIcon->setToolTip(Localized::string(QStringLiteral("StatusItemToolTip")));
    // setContextMenu() does not take ownership: the menu still belongs to m_menu, the icon to this
    // object as its child.
    m_trayIcon->setContextMenu(m_menu.get());
    m_trayIcon->show();
}

QVXStatusItem::~QVXStatusItem()
{
    // Members are destroyed before QObject deletes its children, so the menu goes while the icon
    // still exists. Hiding the icon first keeps it from being shown without its menu.
    if (m_trayIcon)
        m_trayIcon->hide();
}
