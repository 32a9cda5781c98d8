/*
 * Ties a token field, two combo boxes and the dial buttons to the call manager, which keeps the
 * state: the window writes each choice to it and refills its widgets when the manager signals a
 * change. A token comes in by typing, by a drop or from the people picker, and dialling reads the
 * field once more before it starts the call. The panel makes the window on first need, so a note,
 * a question or a failure may come before the window was ever shown. While a call is dialled the
 * field gives way to an LCD with the number.
 */
#include "Parlovo/Dial/QVXDialPanel.h"
#include "Parlovo/UI/QVXWindowFront.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/Dial/QVXDialTokens.h"
#include "Parlovo/Dial/QVXRecentCallsMenu.h"
#include "Parlovo/Dial/QVXSingleTokenField.h"
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"
#include "Parlovo/UI/QVXLCDDisplayField.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Parlovo/UI/QVXTransformingView.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const char *key)
{
    return Localized::string(QString::fromLatin1(key));
}

// The button shows no text, so the description serves as tooltip and as the name a screen reader
// speaks.
QToolButton *imageButton(const QIcon &icon, const QString &description, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setAccessibleName(description);
    button->setToolTip(description);
    return button;
}

// The one person a drop names, if it names exactly one.
std::optional<AddressBookPerson> droppedPerson(const QMimeData *data)
{
    const QStringList ids = QVXPeopleDrag::uniqueIds(data);
    // With exactly one id the book's lookup decides alone: the vCards are not tried, even when it
    // finds nobody.
    if (ids.size() == 1)
        return AddressBook::shared()->personWithUniqueId(ids.first());
    const QList<AddressBookPerson> cards = QVXPeopleDrag::vCardPeople(data);
    if (!cards.isEmpty())
        return cards.first();
    return std::nullopt;
}

// Selects the first entry whose record holds `value` under `key`. Index -1 clears the choice,
// which is needed because adding to an empty combo box makes its first entry current.
void selectRecord(QComboBox *box, const QString &key, const QVariant &value)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toMap().value(key) == value) {
            box->setCurrentIndex(i);
            return;
        }
    }
    box->setCurrentIndex(-1);
}

} // namespace

// The window gets no parent widget, so the panel deletes it. Widgets come first, then layout and
// connections; the manager's state is read last, when every widget it goes into exists.
QVXDialPanelWindow::QVXDialPanelWindow(QVXDialPanel &panel, QVXFritzCallManager &manager)
    : QDialog(nullptr, Qt::Window)
    , m_panel(panel)
    , m_manager(manager)
{
    setWindowTitle(text("DialPanelTitle"));
    setAcceptDrops(true);

    m_field = new QVXSingleTokenField;
    m_field->setAccessibleName(text("DialPanelTokenField"));
    m_field->lineEdit()->setAccessibleName(text("DialPanelTokenField"));
    m_field->setPlaceholderText(text("DialPanelTokenField"));
    m_lcd = new QVXLCDDisplayField;
    m_view = new QVXTransformingView(this);
    m_view->setViews(m_field, m_lcd);

    m_picker = imageButton(QVXTemplateIcon::themed(QStringLiteral("x-office-address-book"), QStringLiteral("AddressBookTemplate")),
                           text("DialPanelPeoplePicker"), this);
    m_recent = imageButton(QVXTemplateIcon::themed(QStringLiteral("document-open-recent"), QStringLiteral("RecentCallsTemplate")),
                           text("DialPanelRecentCalls"), this);
    m_recentMenu = new QMenu(m_recent);
    QVXRecentCallsMenu::setTag(m_recentMenu->addSection(text("DialPanelRecentCalls")), QVXFixedMenuItemTag);
    m_recent->setMenu(m_recentMenu);
    // The button has no click action of its own, so a press opens the menu at once.
    m_recent->setPopupMode(QToolButton::InstantPopup);

    m_note = new QLabel(this);
    // By default a label renders text that looks like HTML; notes carry error descriptions and
    // have to appear as written.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->hide();

    m_optionsButton = new QToolButton(this);
    m_optionsButton->setText(text("DialPanelOptions"));
    m_optionsButton->setCheckable(true);
    m_optionsButton->setAutoRaise(true);
    m_optionsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_options = new QWidget(this);
    m_lines = new QComboBox(m_options);
    m_ports = new QComboBox(m_options);
    auto *form = new QFormLayout(m_options);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(text("DialPanelLine"), m_lines);
    form->addRow(text("DialPanelTelephone"), m_ports);

    m_hangUp = new QPushButton(text("DialPanelHangUp"), this);
    // Push buttons in a dialog are auto-default: with the focus on it, Hang Up would take Return
    // away from Dial.
    m_hangUp->setAutoDefault(false);
    m_dial = new QPushButton(text("DialPanelDial"), this);
    m_dial->setAutoDefault(false);
    m_dial->setDefault(true);

    // Stays hidden in this window until setupPicker() hands it to the people picker.
    m_accessory = new QWidget(this);
    auto *accessoryLayout = new QHBoxLayout(m_accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->addStretch();
    auto *choose = new QPushButton(text("DialPanelPickerChoose"), m_accessory);
    choose->setAutoDefault(false);
    accessoryLayout->addWidget(choose);
    m_accessory->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_view, 1);
    top->addWidget(m_picker);
    top->addWidget(m_recent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_hangUp);
    buttons->addWidget(m_dial);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_note);
    layout->addWidget(m_optionsButton, 0, Qt::AlignLeft);
    layout->addWidget(m_options);
    layout->addStretch();
    layout->addLayout(buttons);
    setTabOrder(m_field, m_picker);
    setTabOrder(m_picker, m_recent);
    setTabOrder(m_recent, m_optionsButton);
    setTabOrder(m_optionsButton, m_lines);
    setTabOrder(m_lines, m_ports);
    setTabOrder(m_ports, m_hangUp);
    setTabOrder(m_hangUp, m_dial);

    connect(m_field, &QVXSingleTokenField::tokenEdited, this, &QVXDialPanelWindow::tokenEdited);
    connect(m_picker, &QToolButton::clicked, this, [this] { m_panel.orderFrontPeoplePicker(); });
    // This button sits in the shared picker, so it acts on the selection there, in the same way as
    // the picker's own choosing does through peopleChosen().
    connect(choose, &QPushButton::clicked, this, [this] {
        if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
            m_panel.peopleChosen(*QVXPeoplePickerPanel::sharedPeoplePickerPanel());
    });
    // Filled at each opening, so calls made since the last one are in it.
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] {
        QVXRecentCallsMenu::fill(*m_recentMenu, m_manager.recentCalls(),
                                 [this](const QString &number) { m_manager.redialRecent(number); });
    });
    connect(m_optionsButton, &QToolButton::toggled, this, [this](bool show) { m_manager.setShowOptions(show); });
    // activated comes only when the user chooses. The refilling in fillLines() and fillPorts()
    // therefore never writes a choice back to the manager, as it would with currentIndexChanged.
    connect(m_lines, &QComboBox::activated, this, [this](int index) { m_manager.setMSN(m_lines->itemData(index).toMap()); });
    connect(m_ports, &QComboBox::activated, this,
            [this](int index) { m_manager.setCallPort(m_ports->itemData(index).toMap()); });
    connect(m_hangUp, &QPushButton::clicked, this, [this] { m_manager.cancelCall(); });
    connect(m_dial, &QPushButton::clicked, this, &QVXDialPanelWindow::dial);
    // Escape, the window's close button and close() all end here.
    connect(this, &QDialog::finished, this, [this] { m_manager.panelDidClose(); });

    connect(&m_manager, &QVXFritzCallManager::diallingChanged, this, &QVXDialPanelWindow::diallingChanged);
    connect(&m_manager, &QVXFritzCallManager::MSNChanged, this, &QVXDialPanelWindow::fillLines);
    connect(&m_manager, &QVXFritzCallManager::callPortChanged, this, &QVXDialPanelWindow::fillPorts);
    connect(&m_manager, &QVXFritzCallManager::showOptionsChanged, this, &QVXDialPanelWindow::showOptions);
    // The connections do not keep the box alive; Qt drops them when either the box or the window
    // goes.
    if (const std::shared_ptr<QVXFritzBox> box = m_manager.fritzBox()) {
        connect(box.get(), &QVXFritzBox::availableMSNChanged, this, &QVXDialPanelWindow::fillLines);
        connect(box.get(), &QVXFritzBox::availablePhonePortsChanged, this, &QVXDialPanelWindow::fillPorts);
    }

    // The signals tell of later changes only, so the present state is fetched once by hand. A
    // window made in the middle of a call thus gets its buttons and LCD right too.
    fillLines();
    fillPorts();
    showOptions(m_manager.showOptions());
    diallingChanged(m_manager.dialling());
    // value(0) of an empty list is an invalid QVariant, which stands for "no token" throughout
    // this code.
    m_field->setToken(m_manager.tokenArray().value(0));
    m_field->setFocus(Qt::OtherFocusReason);
}

void QVXDialPanelWindow::showNote(const QString &note, bool failure)
{
    // Starts from the window's palette each time, so the red of a failure does not stay on for the
    // next ordinary note.
    QPalette palette = this->palette();
    if (failure)
        palette.setColor(QPalette::WindowText, QColor(200, 30, 30));
    m_note->setPalette(palette);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void QVXDialPanelWindow::dial()
{
    // Has to come before token() is read, so that text still in the editor counts when Return is
    // pressed.
    m_field->commitEditing();
    const QVariant token = m_field->token();
    // An invalid token becomes an empty list, not a list with one invalid entry. The call is
    // started even then; what to do without a token is up to the manager.
    m_manager.setTokenArray(token.isValid() ? QVariantList{token} : QVariantList());
    m_manager.startCall();
}

void QVXDialPanelWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Accepting promises nothing yet: droppedPerson() may still find nobody at the drop, and then
    // the token stays as it was.
    if (QVXPeopleDrag::uniqueIds(data).size() == 1 || QVXPeopleDrag::offersVCards(data)) {
        // Copy, whatever the source proposes: after a move the source might remove the person at
        // its end.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void QVXDialPanelWindow::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A person who is not (or no longer) in the book changes nothing.
    const std::optional<AddressBookPerson> person = droppedPerson(event->mimeData());
    if (!person)
        return;
    // A person without a phone number gives no token, and the field keeps what it had.
    const std::optional<QVariantMap> token = QVXDialTokens::representedObjectForPerson(*person);
    if (!token)
        return;
    m_field->setToken(*token, *person);
    // Called by hand so that a drop does what typing does: the old note goes and the manager gets
    // the token.
    tokenEdited(*token);
}

// Runs when the box's lines change and when another line is chosen. Both rebuild the list, and as
// clear() loses the selection, the manager's line is looked up again each time.
void QVXDialPanelWindow::fillLines()
{
    const std::shared_ptr<QVXFritzBox> box = m_manager.fritzBox();
    m_lines->clear();
    for (const QVariant &line : box ? box->availableMSN() : QVariantList())
        m_lines->addItem(line.toMap().value(QVXFritzBoxFonMSNNameKey).toString(), line);
    const QVariantMap chosen = m_manager.MSN();
    for (int i = 0; i < m_lines->count(); ++i) {
        // Type and id together name a line, so selectRecord() with its single key would not do: if
        // the chosen line has id 1, a line of another type that also has id 1 is passed over.
        const QVariantMap line = m_lines->itemData(i).toMap();
        if (line.value(QVXFritzBoxFonMSNTypeKey) == chosen.value(QVXFritzBoxFonMSNTypeKey)
            && line.value(QVXFritzBoxFonMSNIDKey) == chosen.value(QVXFritzBoxFonMSNIDKey)) {
            m_lines->setCurrentIndex(i);
            return;
        }
    }
    // The chosen line is not among the box's lines: show none, rather than the first entry as if
    // it were chosen.
    m_lines->setCurrentIndex(-1);
}

void QVXDialPanelWindow::fillPorts()
{
    const std::shared_ptr<QVXFritzBox> box = m_manager.fritzBox();
    m_ports->clear();
    for (const QVariant &port : box ? box->availablePhonePorts() : QVariantList())
        m_ports->addItem(port.toMap().value(QVXFritzBoxFonPortNameKey).toString(), port);
    // A port the box no longer offers leaves nothing selected; the manager's own choice is not
    // changed by that.
    selectRecord(m_ports, QVXFritzBoxDialFonPortKey, m_manager.callPort().value(QVXFritzBoxDialFonPortKey));
}

void QVXDialPanelWindow::showOptions(bool show)
{
    {
        // setChecked() emits toggled, which would send the value straight back to the manager
        // whose signal brought it here.
        const QSignalBlocker blocker(m_optionsButton);
        m_optionsButton->setChecked(show);
    }
    m_optionsButton->setIcon(QVXTemplateIcon::icon(show ? QStringLiteral("DisclosureOpenTemplate")
                                                        : QStringLiteral("DisclosureClosedTemplate")));
    m_options->setVisible(show);
    // The box grows and shrinks downward; the window's top edge stays.
    layout()->activate();
    // A window cannot shrink below the minimum its layout last set, so activate() has to renew
    // that first when the options go. The width is kept; the height goes to the hint even if the
    // user had made the window taller.
    resize(width(), layout()->sizeHint().height());
}

void QVXDialPanelWindow::diallingChanged(bool dialling)
{
    // The buttons switch at once, while the change between field and LCD waits for the event loop.
    m_dial->setEnabled(!dialling);
    m_hangUp->setEnabled(dialling);
    // After the manager has put the dialled number into the panel.
    QTimer::singleShot(0, this, [this] {
        // Asked again because the state may have changed before this runs, and transform() goes
        // the other way on every call. Example: a call that starts and ends within one turn queues
        // this twice; both times `now` and isTransformed() are false, and nothing moves.
        const bool now = m_manager.dialling();
        if (now == m_view->isTransformed())
            return;
        // Only the way to the LCD needs a text. For a person numberOf() gives the phone number,
        // not the name.
        if (now)
            m_view->setTransformedText(QVXDialTokens::numberOf(m_manager.tokenArray().value(0)));
        m_view->transform();
    });
}

void QVXDialPanelWindow::tokenEdited(const QVariant &token)
{
    // A note belongs to the token it came with, so it goes with the first change.
    showNote(QString());
    m_manager.setTokenArray(token.isValid() ? QVariantList{token} : QVariantList());
}

QVXDialPanel::QVXDialPanel(QVXFritzCallManager &manager)
    : m_manager(manager)
{
}

QVXDialPanel::~QVXDialPanel()
{
    // The QPointer is null when no window was made or it is already gone, and deleting null does
    // nothing.
    delete m_window;
}

// Closing only hides the window, so its contents are there at the next showing. Should it be
// deleted elsewhere, the QPointer turns null and the next call makes a new one.
QVXDialPanelWindow &QVXDialPanel::ensureWindow()
{
    if (!m_window)
        m_window = new QVXDialPanelWindow(*this, m_manager);
    return *m_window;
}

void QVXDialPanel::orderFront()
{
    QVXDialPanelWindow &window = ensureWindow();
    QVXWindowFront::orderFront(window);
    // A window made earlier has its focus where the user left it, so the field is given it again.
    window.tokenField()->setFocus(Qt::ActiveWindowFocusReason);
}

void QVXDialPanel::showTokens(const QVariantList &tokens, const QString &note)
{
    QVXDialPanelWindow &window = ensureWindow();
    // Only the first token is shown. The tokens come from the manager and are not written back to
    // it.
    window.tokenField()->setToken(tokens.value(0));
    window.showNote(note);
}

// Returns at once; `answer` is called later, from the dialog's finished signal, so whatever it
// refers to has to live until then.
void QVXDialPanel::askUseNumberWithoutZero(const QVXCallManagerQuestion &question, std::function<void(bool)> answer)
{
    auto *box = new QMessageBox(QMessageBox::Question, QString(), question.message, QMessageBox::NoButton, &ensureWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(question.informativeText);
    QPushButton *without = box->addButton(question.defaultButton, QMessageBox::AcceptRole);
    box->addButton(question.alternateButton, QMessageBox::RejectRole);
    box->setDefaultButton(without);
    // True only for the default button. Escape presses the button with the reject role and so
    // answers false.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, without, answer = std::move(answer)] { answer(box->clickedButton() == without); });
    box->open();
}

void QVXDialPanel::remindCLIRProblems(const QVXCallManagerReminder &reminder, std::function<void(bool)> done)
{
    auto *box = new QMessageBox(QMessageBox::Information, QString(), reminder.message, QMessageBox::NoButton, &ensureWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(reminder.informativeText);
    box->setDefaultButton(box->addButton(reminder.button, QMessageBox::AcceptRole));
    auto *suppress = new QCheckBox(reminder.suppressionText, box);
    box->setCheckBox(suppress);
    // The dialog is deleted by a later event, not while it finishes, so the check box it owns can
    // still be read. The tick counts however the reminder was closed.
    QObject::connect(box, &QMessageBox::finished, box, [suppress, done = std::move(done)] { done(suppress->isChecked()); });
    box->open();
}

void QVXDialPanel::beep()
{
    DesktopServices::current()->beep();
}

void QVXDialPanel::dialFailed(const QVXError &error)
{
    // Stays in red until the token is edited or another note takes its place.
    ensureWindow().showNote(Localized::format(QStringLiteral("DialPanelDialFailed"), {error.localizedDescription()}), true);
}

void QVXDialPanel::peopleChosen(QVXPeoplePickerPanel &picker)
{
    const QList<AddressBookPerson> people = picker.selectedRecords();
    if (people.isEmpty())
        return;
    const AddressBookPerson &person = people.first();
    // The number chosen in the picker counts. Without one the identifier is empty, and when it
    // fits none of the phones the person's primary number is taken.
    const std::optional<QVariantMap> token =
        QVXDialTokens::representedObjectForPerson(person, QString(), picker.selectedIdentifiersForPerson(person).value(0));
    // The picker stays open here, so the user can choose somebody who has a phone number.
    if (!token)
        return;
    QVXDialPanelWindow &window = ensureWindow();
    window.tokenField()->setToken(*token, person);
    m_manager.setTokenArray({*token});
    picker.closeForWindow(&window);
}

void QVXDialPanel::orderFrontPeoplePicker()
{
    QVXDialPanelWindow &window = ensureWindow();
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    // The picker is shared, so its settings are made before each opening and not just once.
    setupPicker(*picker);
    picker->openForClient(&window, this);
}

void QVXDialPanel::setupPicker(QVXPeoplePickerPanel &picker)
{
    picker.addProperty(QVXPeoplePickerPhoneProperty);
    // peopleChosen() reads the first person and that person's first number, so the picker lets no
    // more be chosen.
    picker.setAllowsMultipleSelection(false);
    picker.setValueSelectionBehavior(QVXPeoplePickerPanel::ValueSelection::Single);
    picker.setMessage(Localized::string(QStringLiteral("CallManagerPickerMessage")));
    picker.setAccessoryView(ensureWindow().pickerAccessory());
}
