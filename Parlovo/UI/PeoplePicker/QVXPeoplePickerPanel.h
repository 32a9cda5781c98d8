#pragma once

#include "Platform/AddressBook/AddressBook.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;
class QVXPeoplePickerPanel;

// The property of the picker's numbers column.
inline const QString QVXPeoplePickerPhoneProperty = QStringLiteral("Phone");

// Who opened the picker and hears the choice made in it.
class QVXPeoplePickerClient
{
public:
    virtual ~QVXPeoplePickerClient() = default;
    // A person or number was chosen (double-click or Return); read it from the picker.
    virtual void peopleChosen(QVXPeoplePickerPanel &picker) = 0;
};

// The one address-book picker of the process: a search field (a prefix of the
// last name, first name or organisation, ignoring case and accents), the people
// with their numbers, a message line, an accessory slot and Close. Made on first
// use and deleted when it closes. It opens window-modal on its client's window
// and reports the choice to that client only; each client sets the picker up
// (columns, selection, message, accessory) before opening it.
class QVXPeoplePickerPanel : public QDialog
{
    Q_OBJECT

public:
    enum class ValueSelection { None = 0, Single = 1, Multiple = 2 };

    // The shared picker, made when there is none.
    static QVXPeoplePickerPanel *sharedPeoplePickerPanel();
    // Whether a shared picker exists, without making one.
    static bool sharedPeoplePickerPanelExists();

    // Opens window-modal on `clientWindow`; the choice goes to `client` (a QObject
    // client that is gone hears nothing). Opened elsewhere, it moves.
    void openForClient(QWidget *clientWindow, QVXPeoplePickerClient *client);
    // Closes the picker when it is open on that window; answers whether it did.
    bool closeForWindow(const QWidget *clientWindow);
    QWidget *clientWindow() const { return m_clientWindow; }

    // Columns besides the name: at most one per property.
    QStringList properties() const { return m_properties; }
    void addProperty(const QString &property);
    void removeProperty(const QString &property);
    bool allowsMultipleSelection() const { return m_multiplePeople; }
    void setAllowsMultipleSelection(bool allow);
    ValueSelection valueSelectionBehavior() const { return m_valueSelection; }
    void setValueSelectionBehavior(ValueSelection behavior);
    // A widget of the client shown under the list; it stays the client's and goes
    // back to its parent when replaced or when the picker goes.
    QWidget *accessoryView() const { return m_accessory; }
    void setAccessoryView(QWidget *view);
    QString message() const;
    // A null text shows an empty line.
    void setMessage(const QString &message);

    // The people chosen, in the list's order; a selected number selects its person.
    QList<AddressBookPerson> selectedRecords() const;
    // The identifiers (ABPersonQVX::phoneIdentifier) of the person's chosen numbers.
    QStringList selectedIdentifiersForPerson(const AddressBookPerson &person) const;
    // The chosen numbers themselves.
    QStringList selectedValues() const;
    // Opens the first chosen person's card in its default application.
    void editInAddressBook();

    QLineEdit *searchField() const { return m_search; }
    QTreeView *peopleView() const { return m_view; }
    QLabel *messageView() const { return m_message; }
    QPushButton *closeButton() const { return m_close; }

signals:
    // After the client heard the choice.
    void chosen();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit QVXPeoplePickerPanel(QWidget *parent = nullptr);
    ~QVXPeoplePickerPanel() override;

    void reloadPeople();
    void choose();
    void giveBackAccessory();
    void updateSelectionMode();

    QLineEdit *m_search = nullptr;
    QTreeView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_close = nullptr;
    QVBoxLayout *m_accessorySlot = nullptr;

    QStringList m_properties;
    bool m_multiplePeople = false;
    ValueSelection m_valueSelection = ValueSelection::Single;
    QPointer<QWidget> m_accessory;
    QPointer<QWidget> m_accessoryOwner;

    QPointer<QWidget> m_clientWindow;
    QVXPeoplePickerClient *m_client = nullptr;
    QPointer<QObject> m_clientObject;
    bool m_clientIsObject = false;

    std::shared_ptr<const AddressBookSnapshot> m_book;
};
