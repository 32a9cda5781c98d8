/*
 * Shows the box password panel, the storage password panel and the reminder, and passes what the
 * user typed to QVXFritzBoxPasswordEntry. Requests for either panel meet in orderFront, which
 * shows the panel or leaves the request to a timer while the other one is visible. Confirming or
 * cancelling closes both panels first and then reports to the box held weakly in m_box. The
 * reminder leads back to the box password panel, directly or after a worker thread has built the
 * address of the box's password page.
 */
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanels.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordEntry.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordReminder.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include <atomic>
#include <thread>

namespace {

const QString tag = QStringLiteral("FritzBox");

// One reminder for the whole process.
std::atomic_bool remindingNow{false};

using Kind = QVXPasswordPanel::Kind;

} // namespace

QVXPasswordPanels::QVXPasswordPanels(QObject *parent)
    : QObject(parent)
    , m_openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
}

QVXPasswordPanels::~QVXPasswordPanels()
{
    // No event loop may be left to delete them later.
    delete m_boxPanel.data();
    delete m_storagePanel.data();
    // Deleting the reminder emits destroyed, which resets remindingNow, so another object in the
    // process can remind again.
    delete m_reminder.data();
}

bool QVXPasswordPanels::isReminding()
{
    return remindingNow;
}

void QVXPasswordPanels::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_openUrl = std::move(opener);
}

QVXPasswordPanel *QVXPasswordPanels::panel(Kind kind) const
{
    return kind == Kind::BoxPassword ? m_boxPanel : m_storagePanel;
}

void QVXPasswordPanels::orderFrontPasswordPanel(QVXFritzBox &box)
{
    orderFront(Kind::BoxPassword, box);
}

void QVXPasswordPanels::orderFrontStoragePasswordPanel(QVXFritzBox &box)
{
    if (box.dontUseStorage())
        return;
    orderFront(Kind::StoragePassword, box);
}

void QVXPasswordPanels::orderFront(Kind kind, QVXFritzBox &box)
{
    const Kind other = kind == Kind::BoxPassword ? Kind::StoragePassword : Kind::BoxPassword;
    // Only a visible panel of the other kind holds the request back. allowUI is asked after this,
    // so for a delayed request the answer at the time of the retry counts.
    if (QVXPasswordPanel *visible = panel(other); visible && visible->isVisible()) {
        retryLater(kind, box.weak_from_this());
        return;
    }
    if (!box.allowUI())
        return;
    QPointer<QVXPasswordPanel> &slot = kind == Kind::BoxPassword ? m_boxPanel : m_storagePanel;
    // An existing panel is only shown and raised. Its connections are made once, since a second
    // connect would run confirm twice for one click.
    if (!slot) {
        auto *made = new QVXPasswordPanel(kind, box.boxMainHostName());
        // Closing the window must not delete the panel: forget and the destructor decide when it
        // goes.
        made->setAttribute(Qt::WA_DeleteOnClose, false);
        if (kind == Kind::BoxPassword)
            box.setStoreBoxPasswordInKeychain(true);
        else
            box.setStoreStoragePasswordInKeychain(true);
        made->setStoreInKeychain(true);
        made->setDontUseStorage(box.dontUseStorage());
        connect(made, &QVXPasswordPanel::confirmed, this, &QVXPasswordPanels::confirm);
        connect(made, &QVXPasswordPanel::cancelled, this, &QVXPasswordPanels::cancel);
        slot = made;
        m_box = box.weak_from_this();
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

// Each kind has one timer, made on first use. Its callback reads the waiting box when it fires, so
// a newer request replaces the box of an older one. If the other panel is still visible then,
// orderFront comes back here and starts the timer anew: a request made at 0 s is tried at about 60
// s, 120 s and so on.
void QVXPasswordPanels::retryLater(Kind kind, const std::weak_ptr<QVXFritzBox> &box)
{
    std::unique_ptr<ClockTimer> &timer = kind == Kind::BoxPassword ? m_boxRetry : m_storageRetry;
    if (!timer) {
        timer = Clock::current()->createTimer([this, kind] {
            const std::shared_ptr<QVXFritzBox> waiting =
                (kind == Kind::BoxPassword ? m_boxWaiting : m_storageWaiting).lock();
            if (waiting)
                orderFront(kind, *waiting);
        });
    }
    (kind == Kind::BoxPassword ? m_boxWaiting : m_storageWaiting) = box;
    timer->start(retryInterval, false);
}

// Takes the slot itself by reference: once it is cleared, the next orderFront builds a new panel.
void QVXPasswordPanels::forget(QPointer<QVXPasswordPanel> &panel)
{
    if (!panel)
        return;
    // Closing would reject the panel, which is not the user's cancel.
    panel->disconnect();
    panel->hide();
    // confirm and cancel run inside a signal of this very panel, so it has to live until control
    // is back in the event loop.
    panel->deleteLater();
    panel.clear();
}

void QVXPasswordPanels::closePasswordPanels()
{
    forget(m_boxPanel);
    forget(m_storagePanel);
}

void QVXPasswordPanels::confirm(QVXPasswordPanel *confirmed)
{
    // Everything is read from the panel before closePasswordPanels gives it up for deletion.
    const Kind kind = confirmed->kind();
    const QString password = confirmed->password();
    const bool store = confirmed->storeInKeychain();
    const bool dontUseStorage = confirmed->dontUseStorage();
    closePasswordPanels();
    // Closing the panels leaves m_box set. The box may have been freed while the panel was open,
    // and the typed password is then dropped.
    const std::shared_ptr<QVXFritzBox> box = m_box.lock();
    if (!box)
        return;
    if (kind == Kind::BoxPassword) {
        QVXFritzBoxPasswordEntry::confirmBoxPassword(*box, password, store);
        return;
    }
    // The outcome arrives through a callback, by which time this object may be gone; the QPointer
    // then keeps the signal from being sent.
    QVXFritzBoxPasswordEntry::confirmStoragePassword(box, password, store, dontUseStorage,
                                                     [self = QPointer<QVXPasswordPanels>(this)](bool accepted) {
                                                         if (self)
                                                             emit self->storagePasswordTried(accepted);
                                                     });
}

void QVXPasswordPanels::cancel(QVXPasswordPanel *cancelled)
{
    const Kind kind = cancelled->kind();
    closePasswordPanels();
    if (const std::shared_ptr<QVXFritzBox> box = m_box.lock())
        QVXFritzBoxPasswordEntry::cancel(*box, kind == Kind::BoxPassword
                                                   ? QVXFritzBoxPasswordEntry::Panel::BoxPassword
                                                   : QVXFritzBoxPasswordEntry::Panel::StoragePassword);
}

void QVXPasswordPanels::remindForPassword(QVXFritzBox &box)
{
    if (!box.allowUI() || remindingNow || (m_boxPanel && m_boxPanel->isVisible()))
        return;
    remindingNow = true;
    auto *reminder = new QVXPasswordReminder;
    reminder->setAttribute(Qt::WA_DeleteOnClose);
    m_reminder = reminder;
    // open() returns at once, so the box is held weakly and may be gone when the user chooses.
    const std::weak_ptr<QVXFritzBox> weakBox = box.weak_from_this();
    connect(reminder, &QVXPasswordReminder::chosen, this, [this, weakBox](QVXPasswordReminder::Choice choice) {
        const std::shared_ptr<QVXFritzBox> shared = weakBox.lock();
        if (!shared)
            return;
        if (choice == QVXPasswordReminder::Choice::SetPassword)
            openPasswordPage(shared);
        else if (choice == QVXPasswordReminder::Choice::EnterPassword)
            orderFrontPasswordPanel(*shared);
    });
    // Tied to destruction and not to a choice, so the flag is also reset when an open reminder is
    // deleted before anything was chosen.
    connect(reminder, &QObject::destroyed, [] { remindingNow = false; });
    reminder->open();
}

// The page's request may need a login first: it is built on a thread of its own.
void QVXPasswordPanels::openPasswordPage(const std::shared_ptr<QVXFritzBox> &box)
{
    const QPointer<QVXPasswordPanels> self(this);
    // The thread keeps the box alive but never dereferences self: that happens only in the call
    // queued to qApp, on the main thread.
    std::thread([box, self] {
        const Result<URLRequest> request = box->boxURLRequestOfType(QVXFritzBoxRequestUserPage);
        QMetaObject::invokeMethod(
            qApp, [box, self, request] {
                if (!self)
                    return;
                if (request.ok()) {
                    self->m_openUrl(request->url);
                    emit self->passwordPageOpened(request->url);
                } else {
                    Log::error(tag, QStringLiteral("the page for the box password cannot be opened: %1")
                                        .arg(request.error().localizedDescription()));
                }
                // The panel comes up whether or not the page could be opened, so that a password
                // can be typed in either case.
                self->orderFrontPasswordPanel(*box);
            },
            Qt::QueuedConnection);
    }).detach();
}
