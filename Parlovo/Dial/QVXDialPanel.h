#pragma once

#include "Parlovo/CallManager/QVXCallManagerPanel.h"
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVXDialPanel;
class QVXFritzCallManager;
class QVXLCDDisplayField;
class QVXSingleTokenField;
class QVXTransformingView;

// The dial panel's window: whom to call (the token field, swapped for an LCD
// typing the number in while the box dials), the people picker and the recent
// calls, a note line, the options box with line and telephone, Hang Up and Dial.
// An ordinary window that takes typing, the token field first; Return dials,
// Escape closes it. People and vCards dropped on it become its token.
class QVXDialPanelWindow : public QDialog
{
    Q_OBJECT

public:
    QVXDialPanelWindow(QVXDialPanel &panel, QVXFritzCallManager &manager);

    QVXSingleTokenField *tokenField() const { return m_field; }
    QVXLCDDisplayField *lcdField() const { return m_lcd; }
    QVXTransformingView *transformingView() const { return m_view; }
    QPushButton *dialButton() const { return m_dial; }
    QPushButton *hangUpButton() const { return m_hangUp; }
    QToolButton *pickerButton() const { return m_picker; }
    QToolButton *recentCallsButton() const { return m_recent; }
    QMenu *recentCallsMenu() const { return m_recentMenu; }
    QToolButton *optionsButton() const { return m_optionsButton; }
    QWidget *optionsBox() const { return m_options; }
    QComboBox *lineBox() const { return m_lines; }
    QComboBox *portBox() const { return m_ports; }
    QLabel *noteLabel() const { return m_note; }
    // Shown in the people picker under its list.
    QWidget *pickerAccessory() const { return m_accessory; }

    void showNote(const QString &note, bool failure = false);
    void dial();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void fillLines();
    void fillPorts();
    void showOptions(bool show);
    void diallingChanged(bool dialling);
    void tokenEdited(const QVariant &token);

    QVXDialPanel &m_panel;
    QVXFritzCallManager &m_manager;
    QVXSingleTokenField *m_field = nullptr;
    QVXLCDDisplayField *m_lcd = nullptr;
    QVXTransformingView *m_view = nullptr;
    QToolButton *m_picker = nullptr;
    QToolButton *m_recent = nullptr;
    QMenu *m_recentMenu = nullptr;
    QLabel *m_note = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QWidget *m_options = nullptr;
    QComboBox *m_lines = nullptr;
    QComboBox *m_ports = nullptr;
    QPushButton *m_hangUp = nullptr;
    QPushButton *m_dial = nullptr;
    QWidget *m_accessory = nullptr;
};

// The dial panel of the call manager: the window, made when first shown, and
// what the manager asks of it (questions as window-modal dialogs on it); it is
// also the people picker's client. Give the manager a shared_ptr of it.
class QVXDialPanel final : public QVXCallManagerPanel, public QVXPeoplePickerClient
{
public:
    explicit QVXDialPanel(QVXFritzCallManager &manager);
    ~QVXDialPanel() override;

    void orderFront() override;
    void showTokens(const QVariantList &tokens, const QString &note) override;
    void askUseNumberWithoutZero(const QVXCallManagerQuestion &question, std::function<void(bool withoutZero)> answer) override;
    void remindCLIRProblems(const QVXCallManagerReminder &reminder, std::function<void(bool doNotShowAgain)> done) override;
    void beep() override;
    void dialFailed(const QVXError &error) override;

    void peopleChosen(QVXPeoplePickerPanel &picker) override;

    // Sets the shared picker up for this panel and opens it on the window.
    void orderFrontPeoplePicker();
    void setupPicker(QVXPeoplePickerPanel &picker);

    // The window, nullptr until it was first shown.
    QVXDialPanelWindow *window() const { return m_window; }

private:
    QVXDialPanelWindow &ensureWindow();

    QVXFritzCallManager &m_manager;
    QPointer<QVXDialPanelWindow> m_window;
};
