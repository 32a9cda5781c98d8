/*
 * Builds the preferences dialog and keeps its page list and page stack in step: addPane appends to
 * both, so row n of the list is page n of the stack. A new row, chosen by the user or by
 * selectPane, arrives in paneChosen, which commits the page being left, switches the stack and
 * tells the new page. A page chosen while the window is hidden is told later, by
 * showPreferencesWindow. Closing runs through done, which commits the pages before the dialog
 * hides.
 */
#include "Parlovo/Preferences/QVXPreferencesController.h"
#include "Parlovo/UI/QVXWindowFront.h"

#include "Parlovo/Preferences/QVXAdvancedPreferences.h"
#include "Parlovo/Preferences/QVXFaxPreferences.h"
#include "Parlovo/Preferences/QVXGeneralPreferences.h"
#include "Parlovo/Preferences/QVXMonitorActionsPreferences.h"
#include "Parlovo/Preferences/QVXMonitorPreferences.h"
#include "Platform/Localized.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

QVXPreferencesController::QVXPreferencesController(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Localized::string(QStringLiteral("PrefsWindowTitle")));
    setModal(false);
    setSizeGripEnabled(true);

    m_list = new QListWidget(this);
    m_list->setAccessibleName(Localized::string(QStringLiteral("PrefsPageList")));
    m_list->setIconSize(QSize(24, 24));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_stack = new QStackedWidget(this);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close is no default button: Return in a field ends the editing there.
    m_buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);

    auto *pages = new QHBoxLayout;
    pages->addWidget(m_list);
    pages->addWidget(m_stack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pages, 1);
    layout->addWidget(m_buttons);

    connect(m_list, &QListWidget::currentRowChanged, this, &QVXPreferencesController::paneChosen);
    // Close has the reject role, so its click takes the same way as Escape: reject, then done.
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QVXPreferencesController::~QVXPreferencesController() = default;

std::unique_ptr<QVXPreferencesController> QVXPreferencesController::withStandardPanes(QVXPreferencesApplication &application)
{
    auto controller = std::make_unique<QVXPreferencesController>();
    // The order of these calls fixes the indexes selectPane takes, from 0 for General to 4 for
    // Advanced. The pages are made without a parent; the stack becomes their owner in addPane.
    controller->addPane(new QVXGeneralPreferences(application));
    controller->addPane(new QVXFaxPreferences(application));
    controller->addPane(new QVXMonitorPreferences(application));
    controller->addPane(new QVXMonitorActionsPreferences(application));
    controller->addPane(new QVXAdvancedPreferences());
    return controller;
}

void QVXPreferencesController::addPane(QVXPreferencePane *pane)
{
    // The stack gets the page before the list gets its row: setCurrentRow(0) below calls
    // paneChosen, which ignores an index the stack does not hold yet.
    m_stack->addWidget(pane);
    auto *item = new QListWidgetItem(pane->icon(), pane->title(), m_list);
    item->setToolTip(pane->title());
    if (m_list->count() == 1)
        m_list->setCurrentRow(0);
    // Fits the widest title so far, since horizontal scrolling is off: a column hint of 120 with a
    // frame of 1 gives 120 + 2 + 8 = 130.
    m_list->setMinimumWidth(m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() + 8);
}

void QVXPreferencesController::showPreferencesWindow()
{
    QVXWindowFront::orderFront(*this);
    if (QVXPreferencePane *pane = currentPane())
        pane->paneDidActivate();
    m_list->setFocus(Qt::OtherFocusReason);
}

void QVXPreferencesController::selectPane(int index)
{
    // The list's signal does the rest in paneChosen. The row that is already current sends no
    // signal, so nothing is committed or activated again.
    m_list->setCurrentRow(index);
}

int QVXPreferencesController::currentIndex() const
{
    return m_stack->currentIndex();
}

QVXPreferencePane *QVXPreferencesController::currentPane() const
{
    return qobject_cast<QVXPreferencePane *>(m_stack->currentWidget());
}

QList<QVXPreferencePane *> QVXPreferencesController::panes() const
{
    QList<QVXPreferencePane *> panes;
    for (int i = 0; i < m_stack->count(); ++i)
        panes.append(qobject_cast<QVXPreferencePane *>(m_stack->widget(i)));
    return panes;
}

void QVXPreferencesController::paneChosen(int index)
{
    // The list reports row -1 when it has no current row; the page shown then stays.
    if (index < 0 || index >= m_stack->count())
        return;
    // Must come before the switch, while currentPane() is still the page being left.
    if (QVXPreferencePane *leaving = currentPane(); leaving && m_stack->currentIndex() != index)
        leaving->commitEditing();
    m_stack->setCurrentIndex(index);
    QVXPreferencePane *pane = currentPane();
    if (!isVisible())
        return;
    pane->paneDidActivate();
    // In a window that is not active the page waits for this call until event() sees the
    // activation.
    if (isActiveWindow())
        pane->becomeKeyPane();
}

void QVXPreferencesController::done(int result)
{
    // Pages other than the one shown are included, and all of them write before the base class
    // hides the dialog and reports the result.
    for (QVXPreferencePane *pane : panes())
        pane->commitEditing();
    QDialog::done(result);
}

bool QVXPreferencesController::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (QVXPreferencePane *pane = currentPane())
            pane->becomeKeyPane();
    }
    return QDialog::event(event);
}
