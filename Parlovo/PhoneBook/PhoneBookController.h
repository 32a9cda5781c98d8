#pragma once

#include "Parlovo/PhoneBook/PhoneBookContent.h"
#include "Parlovo/PhoneBook/PhoneBookEditSession.h"
#include "Parlovo/UI/ListView/QVXListView.h"
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class PhoneBookBubbleOverlay;
class PhoneBookEditBubble;
class PhoneBookErrorBubble;
class PhoneBookTableModel;
class PhoneBookUploads;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QMimeData;
class QProgressBar;
class QTableView;
class QToolButton;
class QVXFritzBox;
class QVXFritzBoxPhoneBook;
class QVXFritzCallManager;
class QVXWindowAnimation;

// The editor of the box's phone books, the view the main window shows for
// them: the table of entries, and one entry at a time edited in a bubble
// beside its row. It never talks to the box itself: it calls the phone book's
// operations and shows what they report.
//
// A box analysed through its web pages has one classic phone book, written
// entry by entry; a TR-064 box has several, each uploaded whole after a change
// (on a worker: an upload blocks its thread), one of them or all of them shown.
// Edits go into a copy of the entry; only a copy that passed the box's rules
// is written, and Cancel leaves everything as it was. Everything runs on the
// main thread; the phone book's load notification, posted on the thread that
// loaded, arrives as a queued call.
class PhoneBookController : public QWidget, public QVXPeoplePickerClient
{
    Q_OBJECT

public:
    // The editor's own actions; Refresh and Delete are the lists' (QVXListAction).
    enum class Action { Add, Edit, PeoplePicker };

    explicit PhoneBookController(std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook, QWidget *parent = nullptr);
    // The box model and its update timer stay the application's.
    ~PhoneBookController() override;

    const std::shared_ptr<QVXFritzBoxPhoneBook> &phoneBook() const { return m_phoneBook; }
    // Numbers of the context menu are dialled through the call manager.
    void setCallManager(QVXFritzCallManager *manager);

    // --- The main window's side
    // Shown: the people picker is set up for the editor and people may be dropped.
    void activate();
    void deactivate();
    bool isActive() const { return m_active; }
    // Which phone books a TR-064 box shows: PhoneBookContent::AllPhonebooks, or a
    // phone book's "PhonebookIDValue"; IgnoredFilter changes nothing.
    void filterContentWithID(int filter);
    int filter() const { return m_filter; }
    // The box's phone-book list records; availablePhonebooksChanged tells of a new list.
    std::optional<QVariantList> availablePhonebooks() const;
    // As the lists answer the window: Refresh and Delete are supported.
    bool supports(QVXListAction action) const;
    // Supported, and possible now (Delete needs a selection; nothing changes while saving).
    bool validate(QVXListAction action) const;
    QAction *action(QVXListAction action) const;
    void perform(QVXListAction action);
    void onRefresh() { refresh(); }
    void onDelete() { deleteEntries(); }
    QAction *action(Action action) const;
    bool validate(Action action) const;
    // Every action of the editor, with its shortcut.
    QList<QAction *> editorActions() const;

    // --- Actions
    void addEntry();
    void editEntry();
    void deleteEntries();
    // Writes the edited entry when it passes the box's rules (an abandoned new
    // entry without name or number goes silently); else shows why and keeps
    // editing. True when editing ended.
    bool save();
    // Ends editing without writing anything.
    void cancelEditing();
    void refresh();
    void orderFrontPeoplePicker();
    void setupPicker(QVXPeoplePickerPanel &picker);
    void peopleChosen(QVXPeoplePickerPanel &picker) override;
    // Makes and writes an entry for each person, as far as each gives one.
    void importPeople(const QList<AddressBookPerson> &people);

    // --- State
    QTableView *table() const { return m_table; }
    PhoneBookTableModel *model() const { return m_model; }
    const PhoneBookContent &content() const { return m_content; }
    bool isEditing() const { return m_session.has_value(); }
    const PhoneBookEditSession *editSession() const { return m_session ? &*m_session : nullptr; }
    PhoneBookEditBubble *editBubble() const;
    PhoneBookErrorBubble *errorBubble() const;
    std::optional<QVXError> validationError() const;
    QVXWindowAnimation *editAnimation() const;
    PhoneBookBubbleOverlay *overlay() const { return m_overlay; }
    // Uploads running or waiting.
    bool isBusy() const;
    // Nothing can be changed: no box known, or the phone book shown not read yet.
    bool isReadOnly() const;
    // The table's menu, filled anew for the entry it is about whenever it opens
    // (the main window may lend it to another button).
    QMenu *contextMenu() const;
    QMessageBox *message() const;
    QWidget *pickerAccessoryView() const { return m_pickerAccessory; }
    // Opens the context menu for the row at `position` of the table's viewport
    // (none: outside the rows), or, from the keyboard, for the current row.
    void openContextMenu(std::optional<QPoint> position);

    // --- What the main window asks besides
    bool hasSelection() const;
    // The phone books are not searched: the text changes nothing.
    void onSearch(const QString &text);

signals:
    void availablePhonebooksChanged();
    void busyChanged(bool busy);
    // The selection, or what the actions may do, changed.
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildView();
    void buildActions();
    void observe();
    void rebuild();
    void applyRowHeights();
    void updateState();
    bool canChange() const;
    bool usesNewFormat() const;
    QList<int> selectedRows() const;
    void selectUIDs(const QList<quint64> &uids);
    int sessionRow() const;
    void phoneBookDidLoad();
    void changeFailed(const QString &description);
    void uploadFailed(const QVXError &error);
    void showMessage(const QString &title, const QString &text, const QString &info = QString());

    // Editing
    void openBubble(bool chooseBook);
    void closeBubble();
    void valueEdited(const QString &keyPath, const QVariant &value);
    void lookupNumberChosen(const QString &slotName, const QString &number);
    void checkWhileEditing();
    void matchPersons();
    void write(const QVariantMap &validated);
    std::optional<int> defaultNewBook() const;
    bool handleBubbleKey(QWidget *field, QKeyEvent *event);
    void focusChanged(QWidget *old, QWidget *now);
    std::optional<quint64> selectedMenuTarget() const;
    void contextMenuWillOpen();
    bool belongsToBubble(const QWidget *widget) const;

    // TR-064 phone books
    QVariantList entriesOfBook(int bookIdValue) const;
    // The entry in a phone book's entries: by identity, else by the box's contact id.
    static int indexOfEntry(const QVariantList &entries, const QVariantMap &entry);
    void putBook(int bookIdValue, const QVariantList &entries);

    // Dropped people
    bool acceptsDrop(const QMimeData *data) const;
    QList<AddressBookPerson> droppedPeople(const QMimeData *data) const;

    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    std::shared_ptr<QVXFritzBox> m_box;
    QPointer<QVXFritzCallManager> m_callManager;

    QTableView *m_table = nullptr;
    PhoneBookTableModel *m_model = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_busyIndicator = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_deleteButton = nullptr;
    QToolButton *m_pickerButton = nullptr;
    QWidget *m_pickerAccessory = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_refreshAction = nullptr;
    QAction *m_pickerAction = nullptr;
    QMenu *m_contextMenu = nullptr;
    // The entry the menu opens for, when it opens at a point of the table
    // (none: outside the rows); else the selection's.
    std::optional<std::optional<quint64>> m_menuTarget;
    QPointer<QMessageBox> m_message;
    PhoneBookBubbleOverlay *m_overlay = nullptr;
    PhoneBookUploads *m_uploads = nullptr;

    int m_filter = PhoneBookContent::AllPhonebooks;
    PhoneBookContent m_content;
    std::optional<PhoneBookEditSession> m_session;
    // The row of an entry just added, shown until it is saved or dropped.
    std::optional<PhoneBookRow> m_pendingRow;
    bool m_active = false;
    bool m_rebuilding = false;
    bool m_saving = false;

    std::vector<Subscription> m_subscriptions;
};
