#pragma once

#include "Parlovo/MainWindow/QVXMainWindowList.h"
#include "Parlovo/MainWindow/QVXSourceTreeBuilder.h"
#include "Platform/LauncherBadge.h"
#include "Platform/Subscription.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVXCallsListSynchronisation;
class PhoneBookController;
class QVXFritzBox;
class QVXFritzBoxPhoneBook;
class QVXFritzCallManager;
class QVXFritzCallsListViewController;
class QVXFaxSynchronisation;
class QVXFritzDataManager;
class QVXFritzFaxManager;
class QVXFritzTAMManager;
class QVXPeoplePickerClient;
class QVXSourceList;
class QVXTamSynchronisation;

// The main window: the source list on the left, the list it chose on the
// right (calls, answering-machine messages, faxes, phone books), a toolbar
// with that list's own controls, the gear and the search field, and under the
// calls and messages the summed duration of their entries. Menu items, the
// gear and the toolbar work on the list shown (the active list) through its
// QVXMainWindowList; with none every list action is disabled.
//
// The source list follows the box and the lists (QVXSourceTreeBuilder), its
// badges count new messages and faxes (none during the first run), and the
// launcher shows new messages plus new faxes. Size, position and the divider
// are kept in the settings, and whether the window was open
// (FritzUIWindowWasOpen). Main thread only.
class QVXFritzUIController : public QMainWindow
{
    Q_OBJECT

public:
    // What the window shows: the box model, the data manager and the list
    // work; a list whose work is missing is not shown.
    struct Parts
    {
        std::shared_ptr<QVXFritzBox> box;
        QVXFritzDataManager *dataManager = nullptr;
        QVXCallsListSynchronisation *calls = nullptr;
        QVXTamSynchronisation *messages = nullptr;
        QVXFaxSynchronisation *faxes = nullptr;
        QVXFritzCallManager *callManager = nullptr;
        std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook;
    };
    // The application's own menu items; those left empty are not shown.
    struct ApplicationItems
    {
        std::function<void()> preferences;
        std::function<void()> dialPanel;
        std::function<void()> faxLog;
        std::function<void()> sharedFaxLog;
        std::function<void()> readMe;
        std::function<void()> userManual;
        std::function<void()> createSupportFile;
        std::function<void()> createBoxDescription;
        std::function<void()> resetBoxPassword;
        std::function<void()> resetStoragePassword;
        std::function<void()> installNow;
        std::function<void()> quit;
    };

    QVXFritzUIController(Parts parts, ApplicationItems items, QWidget *parent = nullptr);
    ~QVXFritzUIController() override;

    // Shows the window in front and stores FritzUIWindowWasOpen YES.
    void showWindow();

    // --- The lists
    QVXSourceList *sourceList() const { return m_sourceList; }
    QVXFritzCallsListViewController *callsListViewController() const { return m_callsList; }
    QVXFritzTAMManager *tamManager() const { return m_tamManager; }
    QVXFritzFaxManager *faxManager() const { return m_faxManager; }
    PhoneBookController *phoneBookController() const { return m_phoneBookController; }
    QList<QVXMainWindowList *> lists() const { return m_lists; }
    QVXMainWindowList *listForContentViewID(const QString &contentViewID) const;
    // The list the source list's selected item names; none without a selection.
    QVXMainWindowList *activeList() const { return m_active; }
    // Adds a list the window shows (the fax list, the phone-book editor) with
    // the toolbar controls of its own; the source tree is rebuilt.
    void addList(QVXMainWindowList *list, QWidget *toolbarControls = nullptr);

    // --- What the menus do
    // The window's own action for a list action (the menu item).
    QAction *windowAction(QVXListAction action) const { return m_windowActions.value(action); }
    QAction *findAction() const { return m_findAction; }
    // Enables and titles every list action by the active list.
    void validateActions();

    // --- Parts of the window
    QLineEdit *searchField() const { return m_searchField; }
    QToolButton *actionButton() const { return m_actionButton; }
    QMenu *actionMenu() const { return m_actionMenu; }
    QStackedWidget *listStack() const { return m_listStack; }
    QStackedWidget *toolbarStack() const { return m_toolbarStack; }
    QSplitter *splitter() const { return m_splitter; }
    QLabel *durationLabel() const { return m_durationLabel; }
    QLabel *duration() const { return m_duration; }
    // The search runs this long after the last key.
    static constexpr int SearchDelayMilliseconds = 150;

    // --- The source list
    void rebuildSourceTree();
    // Shows the list of the item and passes it the item's filter.
    void switchToItem(const QVariantMap &item);
    LauncherBadge &launcherBadge() { return m_launcherBadge; }

    // --- The shared people picker, window-modal on the window that asks (none: the active window)
    void openPickerPeoplePanel(QVXPeoplePickerClient *client, QWidget *window = nullptr);
    void closePickerPeoplePanel();
    bool isPickerPeoplePanelVisible() const;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLists();
    // A list base's own controls in the toolbar: the actions' buttons.
    QWidget *listControls(QVXListView *list, const QList<QVXListAction> &actions, QWidget *first = nullptr);
    void buildWindow();
    void buildToolbar();
    void buildMenus();
    QAction *makeListAction(QVXListAction action, const QString &titleKey, const QKeySequence &shortcut = {});
    void addApplicationItem(QMenu *menu, const std::function<void()> &item, const QString &titleKey,
                            const QKeySequence &shortcut = {}, QAction::MenuRole role = QAction::NoRole);
    void observe();
    QVXSourceTreeState sourceTreeState() const;
    void updateLauncherBadge();
    void selectionDidChange(const QVariantList &items);
    void performSearch();
    void updateDuration();
    // The gear: before its menu opens, the menu of the list that has the
    // keyboard focus (or of the active list, with the source list focused)
    // stands in for its own; the own menu is back once that one closes.
    void lendMenuToActionButton();
    void restoreActionButtonMenu();
    QWidget *toolbarControlsFor(QVXMainWindowList *list);
    // A window of this one's own (a dialog on it), not this one.
    bool ownsWindow(const QWidget *window) const;
    void restoreGeometryFromSettings();
    void saveGeometryToSettings();

    Parts m_parts;
    ApplicationItems m_items;

    QVXSourceList *m_sourceList = nullptr;
    std::unique_ptr<QVXSourceTreeBuilder> m_builder;
    QSplitter *m_splitter = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QStackedWidget *m_toolbarStack = nullptr;
    QLineEdit *m_searchField = nullptr;
    QTimer *m_searchTimer = nullptr;
    QToolButton *m_actionButton = nullptr;
    QMenu *m_actionMenu = nullptr;
    QPointer<QMenu> m_lentMenu;
    QLabel *m_durationLabel = nullptr;
    QLabel *m_duration = nullptr;
    QAction *m_findAction = nullptr;
    QHash<QVXListAction, QAction *> m_windowActions;
    // The window's actions with their keys.
    QHash<QAction *, QKeySequence> m_windowShortcuts;

    QVXFritzCallsListViewController *m_callsList = nullptr;
    QVXFritzTAMManager *m_tamManager = nullptr;
    QVXFritzFaxManager *m_faxManager = nullptr;
    PhoneBookController *m_phoneBookController = nullptr;
    QList<QVXMainWindowList *> m_lists;
    QHash<QVXMainWindowList *, QWidget *> m_toolbarControls;
    QVXMainWindowList *m_active = nullptr;

    LauncherBadge m_launcherBadge;
    bool m_wasShown = false;
    std::vector<Subscription> m_subscriptions;
};
