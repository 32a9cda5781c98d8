#pragma once

#include "Parlovo/CallManager/QVXCallManagerPanel.h"
#include "Parlovo/CallManager/QVXRecentCallsSource.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QThreadPool;
class QVXDTMFPlayer;
class QVXFritzBox;
class QVXTelephoneNumbering;
struct Notification;

// Places calls through the box: the box rings the chosen telephone (a port of the
// box) and dials the number on the chosen line, while the computer plays the
// dialling. One per application, on the main thread.
//
// Nothing on the main thread waits for the box: dials and hang-ups run on one
// worker of the manager, in the order asked (a hang-up never overtakes its
// dial), and their results come back to the main thread. `dialling` is set from
// the request until the call monitor reports the call connected or ended on that
// port, the user cancels, or the box refused the dial or could not be reached.
//
// Numbers from outside the application (URLs, D-Bus, desktop actions, scripts)
// come in through takeNumberFromOutside: a number with "*" or "#" is only shown
// (it may be a service code that diverts calls) until the user dials it, and one
// with "(0)" asks first. Numbers the user dials in the application are dialled as given.
class QVXFritzCallManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dialling READ dialling NOTIFY diallingChanged)

public:
    // Registers the manager's defaults, chooses port and line from the box, and
    // registers the hot key. `numbering` prepares numbers for dialling.
    QVXFritzCallManager(std::shared_ptr<QVXFritzBox> box, std::shared_ptr<QVXTelephoneNumbering> numbering,
                        QObject *parent = nullptr);
    // Waits for a request the worker has begun; queued ones are dropped.
    ~QVXFritzCallManager() override;

    // The defaults the manager registers: "FCMCLIRPrefix" "*31#", "callWindowWasOpen" YES,
    // the hot key Ctrl+Meta+T, "QVXCallsListRecentCount" 10.
    static QVariantMap registeredDefaults();

    // --- Collaborators
    std::shared_ptr<QVXFritzBox> fritzBox() const { return m_box; }
    // Moves the observation of the box's ports and lines, choosing at once from their current values.
    void setFritzBox(std::shared_ptr<QVXFritzBox> box);
    std::shared_ptr<QVXTelephoneNumbering> telephoneNumbering() const { return m_numbering; }
    void setTelephoneNumbering(std::shared_ptr<QVXTelephoneNumbering> numbering);
    // The dial panel. Attaching one opens it when it was open at the last quit ("callWindowWasOpen").
    void setPanel(std::weak_ptr<QVXCallManagerPanel> panel);
    void setRecentCallsSource(std::weak_ptr<QVXRecentCallsSource> source);
    // What the hot key and redialling do to bring the panel forward (the application's
    // "show the dial panel and activate"); by default orderFrontCallPanel.
    void setActivationHandler(std::function<void()> handler);

    // --- Port, line and options
    // The telephone the box rings ("FONPORT" for click-to-dial, "DEVICE" as the monitor
    // reports it); empty: none. A port without "FONPORT" is refused (logged).
    QVariantMap callPort() const { return m_callPort; }
    void setCallPort(const QVariantMap &port);
    QString callPortID() const;
    void setCallPortID(const QString &fonPort);
    // The line the call goes out on. A line without "MSNTYPE" or "MSNID" is refused
    // (logged). The Incognito line switches caller-ID suppression on and shows the
    // reminder unless the user suppressed it; any other line switches it off and is stored.
    QVariantMap MSN() const { return m_MSN; }
    void setMSN(const QVariantMap &line);
    QString MSNUID() const;
    void setMSNUID(const QString &uid);
    // The chosen line's "MSNPREFIX".
    QString linePrefix() const;
    bool useCLIR() const { return m_useCLIR; }
    void setUseCLIR(bool use);
    bool showOptions() const { return m_showOptions; }
    void setShowOptions(bool show);

    // --- Tokens of the dial panel: none, or one text or person token.
    QVariantList tokenArray() const { return m_tokens; }
    void setTokenArray(const QVariantList &tokens);

    // --- State
    bool dialling() const { return m_dialling; }
    // line prefix, caller-ID suppression prefix when chosen, the prepared number, "#".
    QString dialStringFor(const QString &number) const;
    // The recent calls to offer (nothing without a source).
    QVariantList recentCalls() const;

    // --- Actions
    // Dials `number` at once: the panel comes forward, the box dials, the tones play,
    // and the panel shows the number. Without a port, or with nothing to dial, a beep.
    void call(const QString &number);
    // Dials the panel's token (a person token's number, or the text); none: a beep.
    void startCall();
    // Asks the box to hang up the chosen port, after any dial still on its way, and ends `dialling`.
    void cancelCall();
    // Brings the panel forward (the activation handler) and dials a recent call's number.
    void redialRecent(const QString &number);
    // Opens the panel with the number as its one token.
    void setTelephoneNumber(const QString &number);
    void orderFrontCallPanel();
    // The panel was closed by the user.
    void panelDidClose();

    // The one entry for numbers from outside the application. The text is trimmed;
    // an empty one does nothing; one longer than 256 characters or with a control or
    // format character is refused (nothing changes). The number is shown; with "(0)" the user
    // is asked; otherwise, with `dialNow`, it is dialled unless it holds "*" or "#".
    VoidResult takeNumberFromOutside(const QString &text, bool dialNow);
    // A tel:, callto: or dialWithFritz: URL through that entry; false when it yields no
    // number (the reason is logged).
    bool handleURL(const QString &url);

signals:
    void diallingChanged(bool dialling);
    void callPortChanged(const QVariantMap &port);
    void MSNChanged(const QVariantMap &line);
    void useCLIRChanged(bool use);
    void showOptionsChanged(bool show);
    void tokenArrayChanged(const QVariantList &tokens);

private:
    void observeBox();
    void choosePort(const QVariantList &ports);
    void chooseLine(const QVariantList &lines);
    void setDialling(bool dialling);
    void connectionStateChanged(const QVariantMap &connection);
    void dialFinished(quint64 serial, const VoidResult &result);
    void hotKeySettingChanged(const QVariant &value);
    void showTokens(const QString &note);
    void askAboutZero(const QString &number);
    void activate();
    std::shared_ptr<QVXCallManagerPanel> panel() const;
    void beep() const;

    std::shared_ptr<QVXFritzBox> m_box;
    std::shared_ptr<QVXTelephoneNumbering> m_numbering;
    std::weak_ptr<QVXCallManagerPanel> m_panel;
    std::weak_ptr<QVXRecentCallsSource> m_recentCalls;
    std::function<void()> m_activationHandler;
    QList<QMetaObject::Connection> m_boxConnections;

    QVariantMap m_callPort;
    QVariantMap m_MSN;
    QVariantList m_tokens;
    bool m_dialling = false;
    bool m_useCLIR = false;
    bool m_showOptions = false;
    // Counts dials, so a late answer to an earlier one changes nothing.
    quint64 m_dialSerial = 0;
    std::weak_ptr<QVXDTMFPlayer> m_tones;

    std::unique_ptr<QThreadPool> m_worker;
    Subscription m_monitorObserver;
    Subscription m_hotKeyObserver;
};
