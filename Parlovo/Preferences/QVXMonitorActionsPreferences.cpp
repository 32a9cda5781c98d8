/*
 * Shows the installed call scripts in a checkable list with the filters of the selected one, and
 * writes each change to the settings at once. rebuild() is the one place that fills m_actions and
 * the list, and row i of the list stands for m_actions[i]; handlers rely on that to find the
 * record of a row. A change goes from widget to record to QVXMonitorActionSettings::save(), and
 * the settings' notification then schedules a rebuild. That rebuild is queued, since handlers
 * still hold references into m_actions while they save. Adding and deleting scripts run without
 * blocking and end in rebuild() as well.
 */
#include "Parlovo/Preferences/QVXMonitorActionsPreferences.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Parlovo/Preferences/QVXCheckList.h"
#include "Parlovo/Preferences/QVXMonitorActionImport.h"
#include "Parlovo/Preferences/QVXMonitorFilterLists.h"
#include "Parlovo/Preferences/QVXPreferencesApplication.h"
#include "Parlovo/Preferences/QVXPreferencesStyle.h"
#include "Parlovo/Preferences/QVXSettingsBinding.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString text(const char *key) { return Localized::string(QString::fromLatin1(key)); }

// Scripts of the other folders belong to the system: only the user's own can go.
bool isUsersOwn(const QString &path)
{
    // Compares the folder itself, so a script in a subfolder of the user's folder does not count.
    // Both sides are made absolute, so a relative path can match too.
    return QFileInfo(path).absolutePath() == QDir(MonitorActionsFolders::userFolder()).absolutePath();
}

} // namespace

QVXMonitorActionsPreferences::QVXMonitorActionsPreferences(QVXPreferencesApplication &application, QWidget *parent)
    : QVXPreferencePane(text("PrefsActionsTitle"),
                        QVXTemplateIcon::themed(QStringLiteral("text-x-script"), QStringLiteral("PrefsActionsTemplate")), parent)
    , m_application(application)
    , m_defaults(UserDefaults::standard())
    , m_box(application.fritzBox())
{
    m_monitorNote = QVXPreferencesStyle::noteLabel(this);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(text("PrefsActionsList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *listLabel = new QLabel(text("PrefsActionsList"), this);
    listLabel->setBuddy(m_list);

    m_ignoreInbound = new QCheckBox(text("PrefsActionIgnoreIncoming"), this);
    m_ignoreOutbound = new QCheckBox(text("PrefsActionIgnoreOutgoing"), this);
    m_numbers = new QVXCheckList(this);
    m_numbers->setAccessibleName(text("PrefsActionNumbers"));
    m_extensions = new QVXCheckList(this);
    m_extensions->setAccessibleName(text("PrefsActionExtensions"));
    auto *numbersLabel = new QLabel(text("PrefsActionNumbers"), this);
    numbersLabel->setBuddy(m_numbers);
    auto *extensionsLabel = new QLabel(text("PrefsActionExtensions"), this);
    extensionsLabel->setBuddy(m_extensions);

    m_add = new QPushButton(text("PrefsActionAdd"), this);
    m_edit = new QPushButton(text("PrefsActionEdit"), this);
    m_delete = new QPushButton(text("PrefsActionDelete"), this);
    m_problem = QVXPreferencesStyle::problemLabel(this);

    auto *details = new QGridLayout;
    details->addWidget(m_ignoreInbound, 0, 0);
    details->addWidget(m_ignoreOutbound, 0, 1);
    details->addWidget(numbersLabel, 1, 0);
    details->addWidget(extensionsLabel, 1, 1);
    details->addWidget(m_numbers, 2, 0);
    details->addWidget(m_extensions, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_monitorNote);
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    layout->addLayout(details, 1);
    layout->addWidget(m_problem);

    auto *deleteShortcut = new QAction(m_list);
    // Delete works only while the list has the focus, so it does not fire while another widget of
    // the page is in use.
    deleteShortcut->setShortcut(QKeySequence::Delete);
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(deleteShortcut);
    connect(deleteShortcut, &QAction::triggered, this, &QVXMonitorActionsPreferences::deleteAction);

    connect(m_list, &QListWidget::currentRowChanged, this, &QVXMonitorActionsPreferences::showDetails);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // rebuild() sets the check states itself, and those changes arrive here too; without this
        // test, filling the list would write settings.
        if (m_filling)
            return;
        const bool enabled = item->checkState() == Qt::Checked;
        const int row = m_list->row(item);
        // itemChanged also reports changes other than the tick, so only a real difference is
        // stored.
        if (row >= 0 && row < m_actions.size() && m_actions[row].enabled != enabled) {
            m_actions[row].enabled = enabled;
            QVXMonitorActionSettings::save(*m_defaults, m_actions[row]);
        }
    });
    // clicked, unlike toggled, is not emitted by setChecked(), so showDetails() can fill both
    // boxes without storing anything.
    connect(m_ignoreInbound, &QCheckBox::clicked, this, [this](bool ignore) {
        changeCurrent([ignore](QVXMonitorAction &action) { action.ignoreInbound = ignore; });
    });
    connect(m_ignoreOutbound, &QCheckBox::clicked, this, [this](bool ignore) {
        changeCurrent([ignore](QVXMonitorAction &action) { action.ignoreOutbound = ignore; });
    });
    // The setting lists the numbers that are not ticked: unticking adds the number to msnsIgnored,
    // ticking takes it out. The extensions below work the same way.
    connect(m_numbers, &QVXCheckList::tickChanged, this, [this](const QString &number, bool ticked) {
        changeCurrent([&](QVXMonitorAction &action) {
            action.msnsIgnored = QVXMonitorFilterLists::withTick(action.msnsIgnored, number, ticked);
        });
    });
    connect(m_extensions, &QVXCheckList::tickChanged, this, [this](const QString &device, bool ticked) {
        changeCurrent([&](QVXMonitorAction &action) {
            action.extensionsIgnored = QVXMonitorFilterLists::withTick(action.extensionsIgnored, device, ticked);
        });
    });
    connect(m_add, &QPushButton::clicked, this, &QVXMonitorActionsPreferences::addAction);
    connect(m_edit, &QPushButton::clicked, this, &QVXMonitorActionsPreferences::editAction);
    connect(m_delete, &QPushButton::clicked, this, &QVXMonitorActionsPreferences::deleteAction);

    connect(&application, &QVXPreferencesApplication::monitorChanged, this, &QVXMonitorActionsPreferences::scheduleRebuild);
    connect(&application, &QVXPreferencesApplication::capiSupportDetectedChanged, this,
            &QVXMonitorActionsPreferences::scheduleRebuild);
    // Queued so that the call arrives on the page's thread in a later pass of the event loop,
    // whichever thread the box emits from.
    if (m_box) {
        connect(m_box.get(), &QVXFritzBox::availableMSNChanged, this, &QVXMonitorActionsPreferences::scheduleRebuild,
                Qt::QueuedConnection);
        connect(m_box.get(), &QVXFritzBox::availablePhonePortsChanged, this, &QVXMonitorActionsPreferences::scheduleRebuild,
                Qt::QueuedConnection);
    }
    // Changed here or elsewhere; rebuilt after the change that caused it has returned.
    m_subscriptions.push_back(
        QVXSettingsBinding::follow(*this, m_defaults, QVXMonitorActionsKey, [this](const QVariant &) { scheduleRebuild(); }));
    rebuild();
}

QVXMonitorActionsPreferences::~QVXMonitorActionsPreferences()
{
    // Settings callbacks and box signals have to stop before the members go: the QObject base
    // would break the connections only after they are destroyed, and the box is shared and may
    // outlive the page.
    m_subscriptions.clear();
    if (m_box)
        disconnect(m_box.get(), nullptr, this, nullptr);
}

void QVXMonitorActionsPreferences::paneDidActivate()
{
    rebuild();
}

void QVXMonitorActionsPreferences::becomeKeyPane()
{
    // Scripts may have come or gone in the folder meanwhile.
    rebuild();
}

void QVXMonitorActionsPreferences::scheduleRebuild()
{
    // Several changes before the next pass of the event loop lead to one rebuild: the first queues
    // it, the others find the flag set.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &QVXMonitorActionsPreferences::rebuild, Qt::QueuedConnection);
}

void QVXMonitorActionsPreferences::rebuild()
{
    // Cleared first, so that a change made during this rebuild, such as the store in migrate(),
    // can queue another one. That one finds no old keys left, so the two do not keep setting each
    // other off.
    m_rebuildScheduled = false;
    QVXFritzMonitor *monitor = m_application.monitor();
    QVXPreferencesStyle::showText(*m_monitorNote, monitor ? QString() : text("PrefsActionsNoMonitor"));
    QVXMonitorActionSettings::migrate(*m_defaults);
    const QStringList paths = monitor ? monitor->monitorActionsInstalled() : QStringList();
    m_actions = QVXMonitorActionSettings::actions(paths, m_defaults->dictionaryValue(QVXMonitorActionsKey));

    m_filling = true;
    // Read before clear(), because the selection is restored by path, not by row.
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toString() : QString();
    // The items are made anew only when the paths or their order differ. A rebuild after a mere
    // settings change thus leaves the selection and the scroll position alone.
    bool samePaths = m_list->count() == paths.size();
    for (int i = 0; samePaths && i < m_list->count(); ++i)
        samePaths = m_list->item(i)->data(Qt::UserRole).toString() == paths[i];
    if (!samePaths) {
        m_list->clear();
        for (const QVXMonitorAction &action : std::as_const(m_actions)) {
            auto *item = new QListWidgetItem(action.actionName, m_list);
            item->setData(Qt::UserRole, action.path);
            item->setToolTip(action.path);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
    }
    for (int i = 0; i < m_actions.size(); ++i)
        m_list->item(i)->setCheckState(m_actions[i].enabled ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    if (!samePaths) {
        // With paths a, b, c and c selected, the loss of a gives b, c, and c is selected again at
        // row 1. If c itself goes, indexOf() gives -1 and row 0 is taken; an empty list gets -1,
        // no selection.
        const qsizetype again = paths.indexOf(current);
        m_list->setCurrentRow(again >= 0 ? int(again) : (paths.isEmpty() ? -1 : 0));
    }
    // Needed even when the row did not change, because the record behind it or the numbers and
    // ports of the box may have.
    showDetails();
}

void QVXMonitorActionsPreferences::selectAction(const QString &path)
{
    // An unknown path gives the distance to cend(), which equals size(), so the test below fails
    // and the selection stays as it is.
    const qsizetype row = std::find_if(m_actions.cbegin(), m_actions.cend(),
                                       [&](const QVXMonitorAction &action) { return action.path == path; })
                          - m_actions.cbegin();
    if (row < m_actions.size())
        m_list->setCurrentRow(int(row));
}

QVXMonitorAction *QVXMonitorActionsPreferences::currentAction()
{
    // The pointer leads into m_actions and holds only until the next rebuild() replaces that list.
    // It is null when no row is selected.
    const int row = m_list->currentRow();
    return row >= 0 && row < m_actions.size() ? &m_actions[row] : nullptr;
}

void QVXMonitorActionsPreferences::showDetails()
{
    const QVXMonitorAction *action = currentAction();
    for (QWidget *detail : std::initializer_list<QWidget *>{m_ignoreInbound, m_ignoreOutbound, m_numbers, m_extensions, m_edit})
        detail->setEnabled(action);
    // A script from another folder can be opened and filtered, but not deleted.
    m_delete->setEnabled(action && isUsersOwn(action->path));
    m_ignoreInbound->setChecked(action && action->ignoreInbound);
    m_ignoreOutbound->setChecked(action && action->ignoreOutbound);
    const QVariantList lines = m_box ? m_box->availableMSN() : QVariantList();
    const QVariantList ports = m_box ? m_box->availablePhonePorts() : QVariantList();
    // Without a selected script both lists are empty. The second argument carries the values to
    // show unticked.
    m_numbers->setRows(action ? QVXMonitorFilterLists::ownNumbers(lines) : QList<QVXMonitorFilterLists::Row>(),
                       action ? action->msnsIgnored : QStringList());
    m_extensions->setRows(action ? QVXMonitorFilterLists::extensions(ports, m_application.capiSupportDetected())
                                 : QList<QVXMonitorFilterLists::Row>(),
                          action ? action->extensionsIgnored : QStringList());
}

void QVXMonitorActionsPreferences::changeCurrent(const std::function<void(QVXMonitorAction &)> &change)
{
    QVXMonitorAction *action = currentAction();
    if (!action)
        return;
    change(*action);
    QVXMonitorActionSettings::save(*m_defaults, *action);
}

// --- Adding, editing, deleting

void QVXMonitorActionsPreferences::addAction()
{
    // One chooser at a time. m_fileDialog turns null by itself when the closed dialog is deleted,
    // which lets the next call open a new one.
    if (m_fileDialog)
        return;
    auto *dialog = new QFileDialog(window(), text("PrefsActionAddTitle"), QDir::homePath());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(text("PrefsActionFileFilter"));
    dialog->setLabelText(QFileDialog::Accept, text("PrefsActionAddButton"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) { addFiles(files); });
    m_fileDialog = dialog;
    dialog->open();
}

QVXMonitorActionImport *QVXMonitorActionsPreferences::addFiles(const QStringList &files)
{
    // While an import runs, that one is returned and the new files are not taken up; with no files
    // and no import the result is null.
    if (m_import || files.isEmpty())
        return m_import;
    auto *import = new QVXMonitorActionImport(files, MonitorActionsFolders::userFolder(), window());
    connect(import, &QVXMonitorActionImport::finished, this, [this, import](const QStringList &added, const QStringList &) {
        m_import = nullptr;
        // The new script has to be in m_actions before selectAction() can find it. The import is
        // deleted later, not here, because it is still emitting this signal.
        rebuild();
        if (!added.isEmpty())
            selectAction(added.first());
        import->deleteLater();
    });
    m_import = import;
    import->start();
    return import;
}

void QVXMonitorActionsPreferences::editAction()
{
    const QVXMonitorAction *action = currentAction();
    if (!action)
        return;
    const VoidResult opened = DesktopServices::current()->openFile(action->path);
    QVXPreferencesStyle::showText(*m_problem, opened.ok() ? QString()
                                                          : Localized::format(QStringLiteral("PrefsActionNotOpened"),
                                                                              {action->actionName, opened.error().localizedDescription()}));
}

void QVXMonitorActionsPreferences::deleteAction()
{
    const QVXMonitorAction *action = currentAction();
    // The folder is tested here too, because the Delete key calls this whatever the state of the
    // button.
    if (!action || !isUsersOwn(action->path) || m_deleteQuestion)
        return;
    auto *question = new QMessageBox(QMessageBox::Warning, text("PrefsActionDeleteTitle"),
                                     Localized::format(QStringLiteral("PrefsActionDeleteQuestion"), {action->actionName}),
                                     QMessageBox::NoButton, window());
    QPushButton *remove = question->addButton(text("PrefsActionDeleteConfirm"), QMessageBox::DestructiveRole);
    QPushButton *keep = question->addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter deletes nothing.
    question->setDefaultButton(keep);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The path is copied: a rebuild while the question is open replaces m_actions and would leave
    // action dangling.
    connect(question, &QMessageBox::finished, this, [this, question, remove, path = action->path] {
        if (question->clickedButton() == remove)
            removeScript(path);
    });
    m_deleteQuestion = question;
    question->open();
}

void QVXMonitorActionsPreferences::removeScript(const QString &path)
{
    // The script's settings stay: a script of that name added later gets them again.
    QFile script(path);
    const bool removed = script.remove();
    QVXPreferencesStyle::showText(*m_problem, removed ? QString()
                                                      : Localized::format(QStringLiteral("PrefsActionNotDeleted"),
                                                                          {QFileInfo(path).completeBaseName(), script.errorString()}));
    // Runs after a failure too: the file may be gone already, and the list can then drop it.
    rebuild();
}

QFileDialog *QVXMonitorActionsPreferences::fileDialog() const
{
    return m_fileDialog;
}

QMessageBox *QVXMonitorActionsPreferences::deleteQuestion() const
{
    return m_deleteQuestion;
}

QVXMonitorActionImport *QVXMonitorActionsPreferences::import() const
{
    return m_import;
}
