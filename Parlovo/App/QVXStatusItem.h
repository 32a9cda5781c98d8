#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// The application's item in the desktop's system tray: its menu holds "Dial…",
// "Show Main Window", the recent calls (filled each time the menu opens), the
// two support files, "Preferences…" and "Quit". Without a
// system tray it says so once in the log and the application runs on; the menu
// is there all the same. Main thread.
class QVXStatusItem : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> dial;
        std::function<void()> showMainWindow;
        std::function<QVariantList()> recentCalls;
        std::function<void(const QString &number)> redial;
        std::function<void()> createSupportFile;
        std::function<void()> createBoxDescription;
        std::function<void()> preferences;
        std::function<void()> quit;
    };

    explicit QVXStatusItem(Actions actions, QObject *parent = nullptr);
    ~QVXStatusItem() override;

    QMenu *menu() const { return m_menu.get(); }
    QMenu *recentCallsMenu() const { return m_recentCalls; }
    // Nothing without a system tray.
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

private:
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QMenu *m_recentCalls = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
};
