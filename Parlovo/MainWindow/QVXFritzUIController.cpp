/*
 * Builds the main window: a source tree on the left, a stack of list views on the right, and a
 * toolbar whose left part follows the list shown. A selection in the tree reaches switchToItem,
 * which makes one list m_active; window actions, search and the duration strip then work on that
 * list alone. Lists report back through contentChanged, which refreshes duration and actions, and
 * newItemsChanged, which rebuilds the tree and the launcher badge. The build steps depend on each
 * other's widgets, so the constructor's order matters. The window also lends list menus to the
 * gear button, stores its geometry in the settings and opens or closes the shared people picker.
 */
#include "Parlovo/MainWindow/QVXFritzUIController.h"
#include "Parlovo/UI/QVXWindowFront.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/SourceList/QVXSourceList.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"
#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/FaxList/QVXFritzFaxManager.h"
#include "Parlovo/MainWindow/QVXPhoneBookEntry.h"
#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Parlovo/PhoneBook/PhoneBookContent.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"
#include "Parlovo/TAM/QVXFritzTAMManager.h"
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"
#include "Parlovo/UI/QVXTemplateButton.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Parlovo/UI/QVXValueTransformers.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both keys are written by saveGeometryToSettings and read by restoreGeometryFromSettings;
// renaming one makes the window forget the layout users already have.
const QString GeometryKey = QStringLiteral("FritzUIWindowGeometry");
const QString SplitterKey = QStringLiteral("FritzUISplitterState");
constexpr int StatusStripHeight = 22;

// Names the entry of a tree item that holds the filter number for a list; switchToItem reads it
// with toInt. Any id that is not one of the three tested, the calls list included, gets the calls
// list's key.
QString filterKeyOf(const QString &contentViewID)
{
    if (contentViewID == QVXContentTAMMessages)
        return QVXTAMIDValueKey;
    if (contentViewID == QVXContentFaxes)
        return QVXFaxListFilterKey;
    if (contentViewID == QVXContentPhoneBook)
        return QVXPhoneBookListFilterKey;
    return QVXCallsListFilterKey;
}

// True for the container itself too, which isAncestorOf alone would deny. isAncestorOf stays
// within one window, so focus in a dialog opened from the container does not count. Null on either
// side gives false, so a missing focus widget needs no check by the caller.
bool contains(const QWidget *container, const QWidget *widget)
{
    return container && widget && (container == widget || container->isAncestorOf(widget));
}

} // namespace

// Climbs the parent chain across window borders: a dialog whose parent is a list view inside this
// window is owned, because the climb ends at this window. The window itself is not its own, and
// null (no active window, as when another application is in front) gives false.
bool QVXFritzUIController::ownsWindow(const QWidget *window) const
{
    for (const QWidget *widget = window; widget; widget = widget->parentWidget()) {
        if (widget == this)
            return window != this;
    }
    return false;
}

// The order is binding. buildLists adds to the stacks that buildWindow and buildToolbar make, and
// each added list rebuilds the tree, which can change the selection and so reach the search field
// and its timer. buildMenus fills the gear menu made by buildToolbar. The badge is addressed by
// the desktop file name, or by the suite domain when none is set.
QVXFritzUIController::QVXFritzUIController(Parts parts, ApplicationItems items, QWidget *parent)
    : QMainWindow(parent)
    , m_parts(std::move(parts))
    , m_items(std::move(items))
    , m_launcherBadge(QGuiApplication::desktopFileName().isEmpty() ? QVXParlovoSuiteDomain
                                                                   : QGuiApplication::desktopFileName())
{
    setWindowTitle(Localized::string(QStringLiteral("MainWindowTitle")));
    buildWindow();
    buildToolbar();
    buildLists();
    buildMenus();
    observe();
    rebuildSourceTree();
    validateActions();
    updateDuration();
}

QVXFritzUIController::~QVXFritzUIController()
{
    // The observers hold a bare this, so they go before anything else is torn down.
    m_subscriptions.clear();
    // A window never shown has not loaded its stored geometry either; saving now would replace the
    // user's layout with the default one. The splitter is still alive here, since Qt deletes child
    // widgets only after this body.
    if (m_wasShown)
        saveGeometryToSettings();
}

void QVXFritzUIController::buildWindow()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_sourceList = new QVXSourceList(m_splitter);
    // Tree nodes carry their icon as a name; it is turned into an icon only when the model asks
    // for it.
    m_sourceList->model()->setIconProvider(
        [](const QVariant &nodeIcon) { return QVXTemplateIcon::icon(nodeIcon.toString()); });
    // Works on the source list's model, so the source list has to be made first, and the builder
    // before the first rebuildSourceTree.
    m_builder = std::make_unique<QVXSourceTreeBuilder>(*m_sourceList->model());
    m_listStack = new QStackedWidget(m_splitter);
    m_splitter->addWidget(m_sourceList);
    m_splitter->addWidget(m_listStack);
    // Extra width goes to the list side: widening the window from 900 to 1100 leaves the source
    // tree about as wide as it was. The two start sizes, 200 and 700, add up to the default width
    // of 900.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setSizes({200, 700});
    layout->addWidget(m_splitter, 1);

    auto *strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("durationStrip"));
    strip->setFixedHeight(StatusStripHeight);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(8, 0, 8, 0);
    m_durationLabel = new QLabel(Localized::string(QStringLiteral("MainWindowDurationLabel")), strip);
    m_duration = new QLabel(strip);
    m_duration->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stripLayout->addStretch(1);
    stripLayout->addWidget(m_durationLabel);
    stripLayout->addWidget(m_duration);
    layout->addWidget(strip);

    setCentralWidget(central);
    resize(900, 560);
    connect(m_sourceList, &QVXSourceList::selectionDidChange, this, &QVXFritzUIController::selectionDidChange);
}

void QVXFritzUIController::buildToolbar()
{
    QToolBar *toolbar = addToolBar(Localized::string(QStringLiteral("MainWindowTitle")));
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // Keeps the toolbar from being switched off in the main window's context menu; the search
    // field and the gear button would go with it.
    toolbar->toggleViewAction()->setEnabled(false);

    m_toolbarStack = new QStackedWidget(toolbar);
    toolbar->addWidget(m_toolbarStack);
    // Takes the free width, which pushes the gear button and the search field to the right edge
    // whatever controls the list has.
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    m_actionMenu = new QMenu(this);
    m_actionButton = new QToolButton(toolbar);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_actionButton->setIcon(QVXTemplateIcon::themed(QStringLiteral("emblem-system"), QStringLiteral("ActionTemplate")));
    m_actionButton->setToolTip(Localized::string(QStringLiteral("MainWindowActionButton")));
    m_actionButton->setAccessibleName(m_actionButton->toolTip());
    m_actionButton->setPopupMode(QToolButton::InstantPopup);
    // A click must not move the keyboard focus here: lendMenuToActionButton looks at the focused
    // widget to decide whose menu to show. The button can still be reached with Tab.
    m_actionButton->setFocusPolicy(Qt::TabFocus);
    m_actionButton->setMenu(m_actionMenu);
    // The filter sees the press before the button does, so the menu can be exchanged before
    // InstantPopup opens it.
    m_actionButton->installEventFilter(this);
    toolbar->addWidget(m_actionButton);

    m_searchField = new QLineEdit(toolbar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(Localized::string(QStringLiteral("MainWindowSearchPlaceholder")));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(QVXTemplateIcon::themed(QStringLiteral("edit-find"), QStringLiteral("SearchTemplate")),
                             QLineEdit::LeadingPosition);
    m_searchField->setMaximumWidth(240);
    m_searchField->installEventFilter(this);
    toolbar->addWidget(m_searchField);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(SearchDelayMilliseconds);
    connect(m_searchTimer, &QTimer::timeout, this, &QVXFritzUIController::performSearch);
    // Each change of the text starts the single-shot timer anew, so performSearch runs once, after
    // typing has paused for the whole delay. The overload without arguments is chosen to drop the
    // text that the signal carries.
    connect(m_searchField, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
}

// Makes the toolbar part of one list. The widget has no parent yet; addList hands it to the
// toolbar stack, which then owns it. An optional first widget is moved in ahead of the buttons,
// and actions the list does not offer are left out.
QWidget *QVXFritzUIController::listControls(QVXListView *list, const QList<QVXListAction> &actions, QWidget *first)
{
    auto *controls = new QWidget;
    auto *layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    if (first) {
        first->setParent(controls);
        layout->addWidget(first);
    }
    for (QVXListAction action : actions) {
        if (QAction *listAction = list->action(action)) {
            auto *button = new QToolButton(controls);
            // The button takes text, icon and enabled state from the list's own action and follows
            // its changes, so validateActions need not know about it.
            button->setDefaultAction(listAction);
            // Clicking leaves the focus in the list, which keeps its selection in use and its menu
            // available to the gear button.
            button->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(button);
        }
    }
    return controls;
}

// Each list is made only when its part was handed in; the matching member otherwise stays null,
// and sourceTreeState reports the list as absent. Without a data manager there are no lists, and
// the window stays empty with its list actions disabled.
void QVXFritzUIController::buildLists()
{
    QVXFritzDataManager *manager = m_parts.dataManager;
    if (!manager)
        return;
    if (m_parts.calls) {
        m_callsList = new QVXFritzCallsListViewController(*manager, *m_parts.calls);
        addList(new QVXListViewEntry(QVXContentCallsList, m_callsList, true, this),
                listControls(m_callsList, {QVXListAction::Refresh}));
    }
    if (m_parts.messages) {
        m_tamManager = new QVXFritzTAMManager(*manager, *m_parts.messages);
        addList(new QVXListViewEntry(QVXContentTAMMessages, m_tamManager, true, this),
                listControls(m_tamManager, {QVXListAction::Refresh}, m_tamManager->createPlayButton(nullptr)));
    }
    if (m_parts.faxes) {
        m_faxManager = new QVXFritzFaxManager(*manager, *m_parts.faxes);
        addList(new QVXListViewEntry(QVXContentFaxes, m_faxManager, false, this),
                listControls(m_faxManager, {QVXListAction::Preview, QVXListAction::Refresh}));
    }
    if (m_parts.phoneBook) {
        m_phoneBookController = new PhoneBookController(m_parts.phoneBook);
        m_phoneBookController->setCallManager(m_parts.callManager);
        connect(m_phoneBookController, &PhoneBookController::availablePhonebooksChanged, this,
                &QVXFritzUIController::rebuildSourceTree);
        // The editor's own bar holds its actions.
        addList(new QVXPhoneBookEntry(m_phoneBookController, this));
    }
}

// Registers a list with its view and toolbar part. The list becomes a child of the window unless
// it already has a parent.
void QVXFritzUIController::addList(QVXMainWindowList *list, QWidget *toolbarControls)
{
    if (!list->parent())
        list->setParent(this);
    // Has to precede the rebuild at the end: a selection made during it looks the list up in
    // m_lists.
    m_lists.append(list);
    m_listStack->addWidget(list->view());
    // A list without controls gets an empty widget, so that switching to it clears the toolbar
    // part instead of leaving the previous list's buttons there.
    QWidget *controls = toolbarControls ? toolbarControls : new QWidget;
    m_toolbarControls.insert(list, controls);
    m_toolbarStack->addWidget(controls);
    // Only the list shown has a say in duration and actions. New items are different: they count
    // for hidden lists too, so that signal is not filtered.
    connect(list, &QVXMainWindowList::contentChanged, this, [this, list] {
        if (list != m_active)
            return;
        updateDuration();
        validateActions();
    });
    connect(list, &QVXMainWindowList::newItemsChanged, this, &QVXFritzUIController::rebuildSourceTree);
    rebuildSourceTree();
}

QWidget *QVXFritzUIController::toolbarControlsFor(QVXMainWindowList *list)
{
    return m_toolbarControls.value(list);
}

// Null when no list has this id, for instance for a tree item without one; switchToItem then shows
// no list as active.
QVXMainWindowList *QVXFritzUIController::listForContentViewID(const QString &contentViewID) const
{
    for (QVXMainWindowList *list : m_lists) {
        if (list->contentViewID() == contentViewID)
            return list;
    }
    return nullptr;
}

// Makes the window's one action for a kind of list command. It is bound to no particular list but
// asks m_active when triggered, so it can stay in the menus while lists change.
QAction *QVXFritzUIController::makeListAction(QVXListAction listAction, const QString &titleKey,
                                              const QKeySequence &shortcut)
{
    auto *action = new QAction(Localized::string(titleKey), this);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The key is remembered apart from the action because switchToItem takes it off the action
        // for lists that bind it themselves, and needs it to put it back.
        m_windowShortcuts.insert(action, shortcut);
    }
    addAction(action);
    connect(action, &QAction::triggered, this, [this, listAction] {
        // The enabled state may date from before the last selection or content change, since a
        // shortcut opens no menu to refresh it. Hence the renewed check, and validate is asked
        // once more before the command runs.
        validateActions();
        if (m_active && m_active->validate(listAction))
            m_active->perform(listAction);
    });
    m_windowActions.insert(listAction, action);
    return action;
}

// An empty function means that the application does not offer the command, and no menu entry is
// made. The connection keeps its own copy of the function.
void QVXFritzUIController::addApplicationItem(QMenu *menu, const std::function<void()> &item, const QString &titleKey,
                                              const QKeySequence &shortcut, QAction::MenuRole role)
{
    if (!item)
        return;
    QAction *action = menu->addAction(Localized::string(titleKey));
    // The title key serves as object name, so the entry can be found whatever the language of its
    // text.
    action->setObjectName(titleKey);
    action->setMenuRole(role);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [item] { item(); });
}

// Builds the menu bar, then fills the gear menu with some of the same QAction objects, so text and
// enabled state agree in both places. It has to run after buildToolbar, which makes the gear menu.
void QVXFritzUIController::buildMenus()
{
    QMenuBar *bar = menuBar();
    const auto menu = [&](const QString &titleKey) {
        QMenu *made = bar->addMenu(Localized::string(titleKey));
        made->setObjectName(titleKey);
        // Titles and enabled states are brought up to date just before the menu is seen.
        connect(made, &QMenu::aboutToShow, this, &QVXFritzUIController::validateActions);
        return made;
    };

    QMenu *application = menu(QStringLiteral("MainWindowApplicationMenu"));
    addApplicationItem(application, m_items.preferences, QStringLiteral("MainWindowPreferences"),
                       QKeySequence::Preferences, QAction::PreferencesRole);
    addApplicationItem(application, m_items.resetBoxPassword, QStringLiteral("MainWindowResetBoxPassword"));
    addApplicationItem(application, m_items.resetStoragePassword, QStringLiteral("MainWindowResetStoragePassword"));
    addApplicationItem(application, m_items.installNow, QStringLiteral("MainWindowInstallNow"));
    application->addSeparator();
    addApplicationItem(application, m_items.quit, QStringLiteral("MainWindowQuit"), QKeySequence::Quit,
                       QAction::QuitRole);

    QMenu *file = menu(QStringLiteral("MainWindowFileMenu"));
    file->addAction(makeListAction(QVXListAction::OpenDocument, QStringLiteral("StandardOpenMenuItemTitle"),
                                   QKeySequence::Open));
    file->addAction(
        makeListAction(QVXListAction::Save, QStringLiteral("StandardSaveAsMenuItemTitle"), QKeySequence::SaveAs));
    file->addAction(
        makeListAction(QVXListAction::PrintDocument, QStringLiteral("MainWindowPrint"), QKeySequence::Print));
    file->addSeparator();
    // Acts on the window, not on a list, so its key is not in m_windowShortcuts and stays in force
    // for each list. Closing goes through closeEvent, which saves the geometry.
    QAction *close = file->addAction(Localized::string(QStringLiteral("MainWindowClose")));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menu(QStringLiteral("MainWindowEditMenu"));
    edit->addAction(makeListAction(QVXListAction::Delete, QStringLiteral("MainWindowDelete"), QKeySequence::Delete));
    m_findAction = edit->addAction(Localized::string(QStringLiteral("MainWindowFind")));
    m_findAction->setShortcut(QKeySequence::Find);
    m_windowShortcuts.insert(m_findAction, QKeySequence(QKeySequence::Find));
    addAction(m_findAction);
    connect(m_findAction, &QAction::triggered, this, [this] {
        // The field is disabled while a list that cannot be searched is shown; the action itself
        // stays enabled, so the key then does nothing.
        if (!m_searchField->isEnabled())
            return;
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });

    QMenu *view = menu(QStringLiteral("MainWindowViewMenu"));
    view->addAction(makeListAction(QVXListAction::Refresh, QStringLiteral("MainWindowRefresh"), QKeySequence::Refresh));
    view->addAction(makeListAction(QVXListAction::Preview, QStringLiteral("StandardPreviewMenuItemTitle")));

    QMenu *messages = menu(QStringLiteral("MainWindowMessagesMenu"));
    messages->addAction(makeListAction(QVXListAction::TogglePlay, QStringLiteral("MainWindowPlayStop")));
    messages->addAction(makeListAction(QVXListAction::PlayNext, QStringLiteral("MainWindowPlayNext")));
    messages->addAction(makeListAction(QVXListAction::PlayPrevious, QStringLiteral("MainWindowPlayPrevious")));
    messages->addSeparator();
    messages->addAction(makeListAction(QVXListAction::ToggleStatus, QStringLiteral("MainWindowToggleStatus")));

    QMenu *window = menu(QStringLiteral("MainWindowWindowMenu"));
    addApplicationItem(window, m_items.dialPanel, QStringLiteral("MainWindowDialPanel"));
    addApplicationItem(window, m_items.faxLog, QStringLiteral("MainWindowFaxLog"));
    addApplicationItem(window, m_items.sharedFaxLog, QStringLiteral("MainWindowSharedFaxLog"));
    // With none of the three optional items present, an empty menu title would be left in the bar.
    if (window->isEmpty())
        window->menuAction()->setVisible(false);

    QMenu *help = menu(QStringLiteral("MainWindowHelpMenu"));
    addApplicationItem(help, m_items.readMe, QStringLiteral("MainWindowReadMe"), QKeySequence::HelpContents);
    addApplicationItem(help, m_items.userManual, QStringLiteral("MainWindowUserManual"));
    help->addSeparator();
    addApplicationItem(help, m_items.createSupportFile, QStringLiteral("CreateSupportFile"));
    addApplicationItem(help, m_items.createBoxDescription, QStringLiteral("CreateBoxDescription"));

    // The gear's own menu: what works on any list.
    m_actionMenu->addAction(windowAction(QVXListAction::Refresh));
    m_actionMenu->addAction(windowAction(QVXListAction::ToggleStatus));
    m_actionMenu->addAction(windowAction(QVXListAction::Delete));
    connect(m_actionMenu, &QMenu::aboutToShow, this, &QVXFritzUIController::validateActions);
}

void QVXFritzUIController::observe()
{
    // Runs work at once on the window's thread and queues it from any other, since widgets may be
    // touched only there. With this as the context object, Qt drops queued work when the window is
    // gone.
    const auto onMainThread = [this](std::function<void()> work) {
        if (QThread::currentThread() == thread())
            work();
        else
            QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    m_subscriptions.push_back(defaults->observe(
        QVXFirstRunKey,
        [this, onMainThread](const QVariant &value) {
            // Converted before the hand-over, so that queued work carries a plain bool and does
            // not depend on the value passed to the observer.
            const bool firstRun = UserDefaults::boolFromValue(value);
            onMainThread([this, firstRun] { m_sourceList->setNoBadges(firstRun); });
        },
        UserDefaults::Observe::InitialAndNewValues));
    m_subscriptions.push_back(defaults->observe(HideDockIconKey, [this, onMainThread](const QVariant &) {
        onMainThread([this] { updateLauncherBadge(); });
    }));
    // Without a box nothing is connected, and sourceTreeState leaves the box's features at their
    // defaults.
    if (QVXFritzBox *box = m_parts.box.get()) {
        connect(box, &QVXFritzBox::supportsTamChanged, this, &QVXFritzUIController::rebuildSourceTree);
        connect(box, &QVXFritzBox::supportsFaxChanged, this, &QVXFritzUIController::rebuildSourceTree);
        connect(box, &QVXFritzBox::availableTAMChanged, this, &QVXFritzUIController::rebuildSourceTree);
    }
}

// Collects what the tree needs into one value, so the builder need not know the lists or the box.
// Parts that are absent keep the defaults of the state.
QVXSourceTreeState QVXFritzUIController::sourceTreeState() const
{
    QVXSourceTreeState state;
    state.callsList = m_callsList != nullptr;
    if (QVXFritzBox *box = m_parts.box.get()) {
        state.supportsTam = box->supportsTam();
        state.supportsFax = box->supportsFax();
        state.answeringMachines = box->availableTAM();
    }
    if (m_phoneBookController) {
        state.phoneBookEditor = true;
        state.phonebooks = PhoneBookRecords::named(m_phoneBookController->availablePhonebooks().value_or(QVariantList()));
    }
    if (m_faxManager) {
        state.faxList = true;
        state.newFaxes = m_faxManager->newItems();
        state.newReceivedFaxes = m_faxManager->newReceivedFaxesCount();
        state.newSentFaxes = m_faxManager->newSentFaxesCount();
    }
    if (m_tamManager) {
        state.tamList = true;
        state.newMessages = m_tamManager->newItems();
        // The machines come from the box, so without one no counts per machine are made. Two
        // machines with ids 0 and 1 give two entries; an entry lacking the id reads as 0.
        for (const QVariant &machine : state.answeringMachines) {
            const qint64 id = machine.toMap().value(QVXFritzBoxTAMIDValueKey).toLongLong();
            state.newMessagesByTam.insert(id, m_tamManager->newMessagesForTamId(id));
        }
    }
    return state;
}

// The common answer to changes in features, phone books or new items: the tree is made from a
// fresh state instead of being patched. The badge follows because it shows the same counts.
void QVXFritzUIController::rebuildSourceTree()
{
    m_builder->rebuildSourceTree(sourceTreeState());
    updateLauncherBadge();
}

void QVXFritzUIController::updateLauncherBadge()
{
    // New calls never count: they are no news the user has to act on.
    qint64 count = 0;
    // With 3 new messages, 2 new faxes and 4 new calls the badge shows 5.
    for (QVXMainWindowList *list : m_lists) {
        if (list->contentViewID() == QVXContentTAMMessages || list->contentViewID() == QVXContentFaxes)
            count += list->newItems();
    }
    // A tray-only application has no launcher entry to badge.
    if (UserDefaults::standard()->boolValue(HideDockIconKey)) {
        // A badge set before the icon was hidden has to be cleared; once it is 0, further rebuilds
        // leave it alone.
        if (m_launcherBadge.count() != 0)
            m_launcherBadge.setCount(0);
        return;
    }
    m_launcherBadge.setCount(count);
}

// An empty selection does not close the list: m_active and its view stay, and only the actions are
// checked again. Of several items the first decides.
void QVXFritzUIController::selectionDidChange(const QVariantList &items)
{
    if (items.isEmpty()) {
        validateActions();
        return;
    }
    switchToItem(items.first().toMap());
}

// Changes the active list in a fixed order: previews close, the pending search ends, the old list
// is deactivated, then the new one is shown, filtered, activated and freed of its old search.
// Duration and actions come last because they read the result.
void QVXFritzUIController::switchToItem(const QVariantMap &item)
{
    const QString contentViewID = item.value(QVXContentViewIDKey).toString();
    QVXMainWindowList *target = listForContentViewID(contentViewID);

    // An open preview closes first, and the keyboard focus stays where it is.
    for (QVXMainWindowList *list : std::as_const(m_lists)) {
        if (!list->isPreviewOpen())
            continue;
        // Closing the preview may destroy the widget that had the focus; the guarded pointer then
        // turns null and nothing is focused.
        QPointer<QWidget> focus = QApplication::focusWidget();
        list->closePreview();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    }

    // A search still waiting belongs to the former list and would otherwise run on the new one. A
    // running timer would also make updateDuration believe that a text has not been applied yet.
    m_searchTimer->stop();
    {
        // Clearing would emit textChanged and start the timer just stopped.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    m_searchField->setEnabled(true);

    // Two items of the same list, such as two answering machines, only change the filter; the list
    // is not deactivated in between.
    if (m_active && m_active != target)
        m_active->deactivate();
    m_active = target;
    // Keys the list binds itself are its own while it is shown: a window
    // action on the same key would make both of them ambiguous.
    const QList<QKeySequence> ownKeys = target ? target->ownShortcuts() : QList<QKeySequence>();
    // If the new list binds Delete itself, the window's Delete action loses its key while that
    // list is shown; the next list without such a key gives it back. Keys are set from the
    // remembered value each time, so earlier switches leave no trace.
    for (auto it = m_windowShortcuts.cbegin(); it != m_windowShortcuts.cend(); ++it)
        it.key()->setShortcut(ownKeys.contains(it.value()) ? QKeySequence() : it.value());
    // The stack keeps showing the former view, but with no active list its actions are disabled
    // and the duration is hidden.
    if (!target) {
        updateDuration();
        validateActions();
        return;
    }
    m_listStack->setCurrentWidget(target->view());
    if (QWidget *controls = toolbarControlsFor(target))
        m_toolbarStack->setCurrentWidget(controls);
    // An item without a filter entry gives 0.
    target->filterContentWithID(item.value(filterKeyOf(contentViewID)).toInt());
    if (!target->searchable())
        m_searchField->setEnabled(false);
    target->activate();
    // Resets the text left from an earlier visit, matching the cleared field. Blocking the field's
    // signals means the list would not hear of it otherwise.
    target->onSearch(QString());
    updateDuration();
    validateActions();
}

// Runs from the timer and directly from Escape. In both cases the timer has stopped, so
// updateDuration treats a non-empty text as applied and sums what the search leaves.
void QVXFritzUIController::performSearch()
{
    if (m_active && m_active->searchable())
        m_active->onSearch(m_searchField->text());
    updateDuration();
    validateActions();
}

void QVXFritzUIController::updateDuration()
{
    const bool shown = m_active && m_active->showsDuration();
    m_durationLabel->setVisible(shown);
    m_duration->setVisible(shown);
    if (!shown) {
        m_duration->clear();
        return;
    }
    // While a search is on, the sum over what it leaves; else over the selection.
    const bool searching = !m_searchField->text().trimmed().isEmpty() && !m_searchTimer->isActive();
    // Between a keystroke and the end of the delay the list still shows the old result, so the
    // selection is summed until the search has run. A text of blanks alone does not count as a
    // search.
    const qint64 seconds = searching ? m_active->durationOfShown() : m_active->durationOfSelected();
    m_duration->setText(QVXDurationValueTransformer(seconds));
}

void QVXFritzUIController::validateActions()
{
    // Without an active list each of these actions is disabled.
    for (auto it = m_windowActions.cbegin(); it != m_windowActions.cend(); ++it)
        it.value()->setEnabled(m_active && m_active->validate(it.key()));

    const QString shown = m_active ? m_active->contentViewID() : QString();
    const bool selection = m_active && m_active->hasSelection();
    const bool fax = selection && shown == QVXContentFaxes;
    const bool message = selection && shown == QVXContentTAMMessages;
    // Picks the title by what is selected: with a fax selected, Save takes the fax title; with a
    // message, the message title; otherwise the standard one. Preview passes an empty message key,
    // so a selected message gets the standard title there.
    const auto title = [&](QVXListAction action, const QString &faxKey, const QString &messageKey,
                           const QString &standardKey) {
        if (QAction *item = windowAction(action))
            item->setText(Localized::string(fax ? faxKey : message && !messageKey.isEmpty() ? messageKey : standardKey));
    };
    title(QVXListAction::OpenDocument, QStringLiteral("OpenFaxMenuItemTitle"), QStringLiteral("OpenMessageMenuItemTitle"),
          QStringLiteral("StandardOpenMenuItemTitle"));
    title(QVXListAction::Save, QStringLiteral("SaveFaxAsMenuItemTitle"), QStringLiteral("SaveMessageAsMenuItemTitle"),
          QStringLiteral("StandardSaveAsMenuItemTitle"));
    title(QVXListAction::Preview, QStringLiteral("PreviewFaxMenuItemTitle"), QString(),
          QStringLiteral("StandardPreviewMenuItemTitle"));
}

// Shows the context menu of the focused list in the gear button, for the press now under way. With
// the focus in the source tree the active list lends its menu; with the focus elsewhere, as in the
// search field, the gear keeps its own.
void QVXFritzUIController::lendMenuToActionButton()
{
    // An earlier loan may not have been returned yet. Ending it first removes its connection and
    // makes the comparison below start from the gear's own menu.
    restoreActionButtonMenu();
    QWidget *focus = QApplication::focusWidget();
    QMenu *menu = nullptr;
    for (QVXMainWindowList *list : std::as_const(m_lists)) {
        if (contains(list->view(), focus))
            menu = list->contextMenu();
    }
    if (!menu && m_active && contains(m_sourceList, focus))
        menu = m_active->contextMenu();
    if (!menu || menu == m_actionButton->menu())
        return;
    m_lentMenu = menu;
    m_actionButton->setMenu(menu);
    // Given back once the menu is done with, after the button has finished showing it.
    connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { restoreActionButtonMenu(); }); },
            Qt::SingleShotConnection);
}

void QVXFritzUIController::restoreActionButtonMenu()
{
    // Lets the function be called at any time: with no loan open and the own menu in place there
    // is nothing to undo.
    if (!m_lentMenu && m_actionButton->menu() == m_actionMenu)
        return;
    // The single-shot connection is still there if the menu was never hidden; kept, it would add
    // up with the next loan of the same menu.
    if (m_lentMenu)
        disconnect(m_lentMenu, &QMenu::aboutToHide, this, nullptr);
    m_lentMenu.clear();
    m_actionButton->setMenu(m_actionMenu);
}

// The button's events are passed on after the menu is exchanged, so that the button itself still
// opens it. Escape in a filled search field is consumed; in an empty one it takes its usual way.
bool QVXFritzUIController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_actionButton) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            lendMenuToActionButton();
        else if (event->type() == QEvent::KeyPress) {
            // Only the keys that press the button count; Tab and others must not exchange the
            // menu.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select)
                lendMenuToActionButton();
        }
    } else if (watched == m_searchField && event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_searchField->text().isEmpty()) {
        // Clearing starts the search timer through textChanged, so the stop has to come after it.
        // The search then runs at once and the full list returns without the delay.
        m_searchField->clear();
        m_searchTimer->stop();
        performSearch();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool QVXFritzUIController::event(QEvent *event)
{
    // The active list works only while this window, or a window belonging to it, is in front.
    // Coming back activates it again, even if a dialog had kept it active.
    if (event->type() == QEvent::WindowActivate) {
        if (m_active)
            m_active->activate();
    } else if (event->type() == QEvent::WindowDeactivate) {
        // A dialog of this window (the people picker, a question) keeps the list working.
        if (m_active && !ownsWindow(QApplication::activeWindow()))
            m_active->deactivate();
    }
    return QMainWindow::event(event);
}

void QVXFritzUIController::showWindow()
{
    UserDefaults::standard()->setValue(FritzUIWindowWasOpenKey, true);
    // The stored geometry is applied once, before the window appears, so later calls keep the
    // place the user has given it since. From here on the destructor saves as well.
    if (!m_wasShown) {
        restoreGeometryFromSettings();
        m_wasShown = true;
    }
    QVXWindowFront::orderFront(*this);
}

void QVXFritzUIController::closeEvent(QCloseEvent *event)
{
    saveGeometryToSettings();
    UserDefaults::standard()->setValue(FritzUIWindowWasOpenKey, false);
    // Only the picker on this window goes with it; one open on another window (the dial panel) stays.
    if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
        QVXPeoplePickerPanel::sharedPeoplePickerPanel()->closeForWindow(this);
    QMainWindow::closeEvent(event);
}

// Each value is applied on its own; one that was never stored leaves the default from buildWindow,
// 900 by 560 or the 200 to 700 split.
void QVXFritzUIController::restoreGeometryFromSettings()
{
    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    const QByteArray geometry = defaults->dataValue(GeometryKey);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray splitter = defaults->dataValue(SplitterKey);
    if (!splitter.isEmpty())
        m_splitter->restoreState(splitter);
}

void QVXFritzUIController::saveGeometryToSettings()
{
    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    defaults->setValue(GeometryKey, saveGeometry());
    defaults->setValue(SplitterKey, m_splitter->saveState());
}

// The panel is attached to a top-level window: the one around the given widget, else the active
// one, else this one. A field inside a dialog therefore gets the picker on its dialog.
void QVXFritzUIController::openPickerPeoplePanel(QVXPeoplePickerClient *client, QWidget *window)
{
    QWidget *on = window ? window->window() : QApplication::activeWindow();
    QVXPeoplePickerPanel::sharedPeoplePickerPanel()->openForClient(on ? on : this, client);
}

// Closes the picker whichever window it is attached to, by naming its own client window;
// closeEvent, in contrast, names this window.
void QVXFritzUIController::closePickerPeoplePanel()
{
    if (!QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
        return;
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    picker->closeForWindow(picker->clientWindow());
}

// The existence test comes first, so asking about visibility never reaches for a shared panel that
// has not been made.
bool QVXFritzUIController::isPickerPeoplePanelVisible() const
{
    return QVXPeoplePickerPanel::sharedPeoplePickerPanelExists()
        && QVXPeoplePickerPanel::sharedPeoplePickerPanel()->isVisible();
}
