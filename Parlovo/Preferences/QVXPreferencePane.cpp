/*
 * Keeps a page's title and icon, and lets any page make all pages of its window write their
 * pending edits. The switch-on button uses this: it commits the edits first and only then queues
 * the request to the application.
 */
#include "Parlovo/Preferences/QVXPreferencePane.h"

#include "Parlovo/Preferences/QVXPreferencesApplication.h"
#include "Platform/Localized.h"

#include <QPointer>
#include <QPushButton>

QVXPreferencePane::QVXPreferencePane(QString title, QIcon icon, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_icon(std::move(icon))
{
}

void QVXPreferencePane::commitEditingInWindow()
{
    QWidget *top = window();
    for (QVXPreferencePane *pane : top->findChildren<QVXPreferencePane *>())
        pane->commitEditing();
    // findChildren looks below the window and leaves the window itself out, so a page that is its
    // own top-level window commits itself here.
    if (top->findChildren<QVXPreferencePane *>().isEmpty())
        commitEditing();
}

QPushButton *QVXPreferencePane::makeSwitchOnButton(QVXPreferencesApplication &application)
{
    auto *button = new QPushButton(Localized::string(QStringLiteral("PrefsSwitchOnMonitorAndFax")), this);
    button->setToolTip(Localized::string(QStringLiteral("PrefsSwitchOnMonitorAndFaxToolTip")));
    // The guarded pointer is tested again when the queued call runs, because the application
    // object may be gone by then.
    connect(button, &QPushButton::clicked, this, [this, target = QPointer<QVXPreferencesApplication>(&application)] {
        commitEditingInWindow();
        // The switching dials and waits on a thread of its own; the page never waits for it.
        QMetaObject::invokeMethod(
            target, [target] { if (target) target->enableCapiSupport(); }, Qt::QueuedConnection);
    });
    return button;
}
