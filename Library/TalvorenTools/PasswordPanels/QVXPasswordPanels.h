#pragma once

#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanel.h"
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordReminder.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer;
class QVXFritzBox;

// The box model's password panels and its password reminder, on the main
// thread. At most one panel is up at a time: a request for the other one is
// tried again every 60 s until the visible one is gone. A confirmed panel hands
// the typed password to the box model to be tried (QVXFritzBoxPasswordEntry);
// both panels close and are made anew when needed again.
class QVXPasswordPanels : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds retryInterval{60};

    explicit QVXPasswordPanels(QObject *parent = nullptr);
    ~QVXPasswordPanels() override;

    // What the box model's delegate forwards.
    void orderFrontPasswordPanel(QVXFritzBox &box);
    void orderFrontStoragePasswordPanel(QVXFritzBox &box);
    void remindForPassword(QVXFritzBox &box);
    void closePasswordPanels();

    // The panels and the reminder while they are up.
    QVXPasswordPanel *boxPasswordPanel() const { return m_boxPanel; }
    QVXPasswordPanel *storagePasswordPanel() const { return m_storagePanel; }
    QVXPasswordReminder *reminder() const { return m_reminder; }
    // Whether a reminder is up anywhere in the process.
    static bool isReminding();

    // How the box's page for setting its password is opened (default: the
    // user's web browser).
    void setUrlOpener(std::function<void(const QUrl &)> opener);

signals:
    // A typed storage password was tried; `accepted` when the storage took it.
    void storagePasswordTried(bool accepted);
    // The reminder's page for setting the password was handed to the browser.
    void passwordPageOpened(const QUrl &url);

private:
    QVXPasswordPanel *panel(QVXPasswordPanel::Kind kind) const;
    void orderFront(QVXPasswordPanel::Kind kind, QVXFritzBox &box);
    void retryLater(QVXPasswordPanel::Kind kind, const std::weak_ptr<QVXFritzBox> &box);
    void confirm(QVXPasswordPanel *panel);
    void cancel(QVXPasswordPanel *panel);
    void openPasswordPage(const std::shared_ptr<QVXFritzBox> &box);
    static void forget(QPointer<QVXPasswordPanel> &panel);

    QPointer<QVXPasswordPanel> m_boxPanel;
    QPointer<QVXPasswordPanel> m_storagePanel;
    QPointer<QVXPasswordReminder> m_reminder;
    std::weak_ptr<QVXFritzBox> m_box; // the box the panels are up for
    std::weak_ptr<QVXFritzBox> m_boxWaiting;     // asked for while the other panel was up
    std::weak_ptr<QVXFritzBox> m_storageWaiting;
    std::unique_ptr<ClockTimer> m_boxRetry;
    std::unique_ptr<ClockTimer> m_storageRetry;
    std::function<void(const QUrl &)> m_openUrl;
};
