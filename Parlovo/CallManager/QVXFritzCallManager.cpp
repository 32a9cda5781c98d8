/*
 * Turns a number into a dial request to the box and follows it until the call monitor, a cancel or
 * a failure ends it. Two choices shape each dial: the telephone port to ring, and the line, whose
 * type also switches caller-ID suppression. Both are picked from the lists the box reports, with
 * ids kept in the user defaults as the preference. Requests run on a one-thread pool with their
 * own copies of the data; dial results return as queued calls, and a serial number tells the
 * latest dial from earlier ones. Numbers from outside are checked first, then follow the panel's
 * own path through the token, startCall and call.
 */
#include "Parlovo/CallManager/QVXFritzCallManager.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDial.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Parlovo/CallManager/QVXCallManagerKeys.h"
#include "Parlovo/CallManager/QVXDialURL.h"
#include "Parlovo/TAM/QVXDTMFPlayer.h"
#include "Platform/GlobalHotKey/GlobalHotKey.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace {

const QString LogTag = QStringLiteral("QVXFritzCallManager");
// Matched literally, brackets included: "+49 (0)30 1234" contains it, "+49 030 1234" does not.
const QString zero = QStringLiteral("(0)");
// Compared with the trimmed text: 256 passes, 257 is refused.
constexpr qsizetype longestOutsideNumber = 256;

UserDefaults &defaults()
{
    return *UserDefaults::standard();
}

// Control characters, line breaks, and format characters such as the direction
// overrides, which could make the number shown differ from the number dialled.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control: case QChar::Other_Format: case QChar::Separator_Line: case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The choices are written only when they change, and never as nothing.
void storeChoice(const QString &key, const QString &value)
{
    if (!value.isEmpty() && value != defaults().stringValue(key))
        defaults().setValue(key, value);
}

// Compares with the thread the application object lives in, so a QCoreApplication must exist. The
// observers use it to choose between acting at once and queueing.
bool isOnMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString recordDescription(const QVariantMap &record)
{
    // A QVariantMap iterates in key order, so equal records give equal log text. Passing both
    // values in one arg() call keeps a "%2" inside a key from being replaced.
    QStringList fields;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        fields.append(QStringLiteral("%1 = %2").arg(it.key(), Log::escaped(it.value().toString(), 80)));
    return QStringLiteral("{%1}").arg(fields.join(QStringLiteral("; ")));
}

} // namespace

QVXFritzCallManager::QVXFritzCallManager(std::shared_ptr<QVXFritzBox> box, std::shared_ptr<QVXTelephoneNumbering> numbering,
                                         QObject *parent)
    : QObject(parent), m_worker(std::make_unique<QThreadPool>())
{
    // One request at a time, in the order asked.
    m_worker->setMaxThreadCount(1);
    m_worker->setObjectName(QStringLiteral("call manager"));

    // Written once when nothing is stored, and so before the member is read from it below.
    if (!defaults().hasStoredValue(QVXShowOptionsBox))
        defaults().setValue(QVXShowOptionsBox, true);
    m_showOptions = defaults().boolValue(QVXShowOptionsBox);
    m_numbering = std::move(numbering);
    // Chooses port and line at once. No slot can be connected to the new object yet and no panel
    // is attached, so neither change signals nor the caller-ID reminder reach anyone here.
    setFritzBox(std::move(box));
    // Has to precede the hot key observation below, which also delivers the initial value: without
    // a stored setting that is the combination registered here.
    defaults().registerDefaults(registeredDefaults());

    m_monitorObserver = NotificationCenter::defaultCenter().addObserver(
        QVXFritzMonitorConnectionStateChangedNotification, nullptr, [this](const Notification &notification) {
            // The callback may run on the poster's thread. The queued call takes its own copy of
            // the user info, and with `this` as its context Qt drops it if the manager is
            // destroyed first.
            if (isOnMainThread())
                connectionStateChanged(notification.userInfo);
            else
                QMetaObject::invokeMethod(this, [this, connection = notification.userInfo] {
                    connectionStateChanged(connection);
                }, Qt::QueuedConnection);
        });
    m_hotKeyObserver = defaults().observe(
        QVXCallManagerHotKey,
        [this](const QVariant &value) {
            // The initial value arrives here too, so the first registration and later changes of
            // the setting share one path.
            if (isOnMainThread())
                hotKeySettingChanged(value);
            else
                QMetaObject::invokeMethod(this, [this, value] { hotKeySettingChanged(value); }, Qt::QueuedConnection);
        },
        UserDefaults::Observe::InitialAndNewValues);
}

QVXFritzCallManager::~QVXFritzCallManager()
{
    // The order matters: the subscriptions end first so that they bring nothing new, then the
    // queue is emptied, then the running request is awaited. That request posts its result to
    // `this`, so the object must still exist when it does.
    m_monitorObserver.cancel();
    m_hotKeyObserver.cancel();
    m_worker->clear();
    m_worker->waitForDone();
    // The box is shared and may outlive the manager, so its signals are cut before the members go.
    for (const QMetaObject::Connection &connection : std::as_const(m_boxConnections))
        disconnect(connection);
}

QVariantMap QVXFritzCallManager::registeredDefaults()
{
    return {
        {FCMCLIRPrefixKey, QStringLiteral("*31#")},
        {QVXCallWindowWasOpen, true},
        // Ctrl+Meta+T: on the desktop what Command+Control+T is on the Mac.
        {QVXCallManagerHotKey, HotKeyCombination::toPropertyList(QKeyCombination(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_T))},
        {QVXCallsListRecentCount, 10},
    };
}

// --- Collaborators

void QVXFritzCallManager::setFritzBox(std::shared_ptr<QVXFritzBox> box)
{
    // The old connections go before the box is replaced; otherwise a list from the former box
    // could still choose the port or line.
    for (const QMetaObject::Connection &connection : std::as_const(m_boxConnections))
        disconnect(connection);
    m_boxConnections.clear();
    m_box = std::move(box);
    observeBox();
}

void QVXFritzCallManager::observeBox()
{
    // Without a box, the port and line chosen earlier stay as they are; call() and cancelCall()
    // test m_box themselves.
    if (!m_box)
        return;
    // The box sets its lists on its analysis thread or on the main thread; the
    // choice is always made here, on the main thread.
    m_boxConnections.append(connect(m_box.get(), &QVXFritzBox::availablePhonePortsChanged, this,
                                    [this](const QVariantList &ports) { choosePort(ports); }));
    m_boxConnections.append(connect(m_box.get(), &QVXFritzBox::availableMSNChanged, this,
                                    [this](const QVariantList &lines) { chooseLine(lines); }));
    // Read after connecting, so a list set in between is not missed. At worst one list is handled
    // twice, and choosing the same port or line again emits no change.
    choosePort(m_box->availablePhonePorts());
    chooseLine(m_box->availableMSN());
}

void QVXFritzCallManager::setTelephoneNumbering(std::shared_ptr<QVXTelephoneNumbering> numbering)
{
    // Null is accepted: dialStringFor then returns nothing, so call() beeps, and
    // orderFrontCallPanel leaves the panel alone.
    m_numbering = std::move(numbering);
}

void QVXFritzCallManager::setPanel(std::weak_ptr<QVXCallManagerPanel> panel)
{
    m_panel = std::move(panel);
    // Opening needs both the box and the numbering, so they have to be set before the panel for
    // the remembered state to take effect.
    if (defaults().boolValue(QVXCallWindowWasOpen))
        orderFrontCallPanel();
}

void QVXFritzCallManager::setRecentCallsSource(std::weak_ptr<QVXRecentCallsSource> source)
{
    m_recentCalls = std::move(source);
}

void QVXFritzCallManager::setActivationHandler(std::function<void()> handler)
{
    m_activationHandler = std::move(handler);
}

std::shared_ptr<QVXCallManagerPanel> QVXFritzCallManager::panel() const
{
    return m_panel.lock();
}

void QVXFritzCallManager::beep() const
{
    if (const auto shown = panel())
        shown->beep();
}

void QVXFritzCallManager::activate()
{
    if (m_activationHandler)
        m_activationHandler();
    else
        orderFrontCallPanel();
}

// --- Port, line and options

void QVXFritzCallManager::choosePort(const QVariantList &ports)
{
    // Prefers the port whose id is stored and falls back to the first. With "2" stored and ports
    // "1" and "2", the second is taken; if only "1" is listed, that one is chosen, and setCallPort
    // stores it as the new preference.
    QVariantMap chosen;
    const QString stored = callPortID();
    for (const QVariant &each : ports) {
        const QVariantMap port = each.toMap();
        if (!stored.isEmpty() && port.value(QVXFritzBoxDialFonPortKey).toString() == stored) {
            chosen = port;
            break;
        }
    }
    // An empty list leaves `chosen` empty, which setCallPort takes as no telephone.
    if (chosen.isEmpty() && !ports.isEmpty())
        chosen = ports.first().toMap();
    setCallPort(chosen);
}

void QVXFritzCallManager::setCallPort(const QVariantMap &port)
{
    // An empty map is valid and clears the port; a non-empty one must carry an id.
    if (!port.isEmpty() && port.value(QVXFritzBoxDialFonPortKey).toString().isEmpty()) {
        Log::error(LogTag, QStringLiteral("malformed callPort dictionary: %1").arg(recordDescription(port)));
        return;
    }
    if (port == m_callPort)
        return;
    m_callPort = port;
    // Clearing the port leaves the stored id alone, so the same telephone is found again once the
    // box lists it.
    if (!port.isEmpty())
        setCallPortID(port.value(QVXFritzBoxDialFonPortKey).toString());
    emit callPortChanged(m_callPort);
}

QString QVXFritzCallManager::callPortID() const
{
    return defaults().stringValue(QVXCallManagerCallPortID);
}

void QVXFritzCallManager::setCallPortID(const QString &fonPort)
{
    storeChoice(QVXCallManagerCallPortID, fonPort);
}

// Tries three candidates in turn: the line in use, the stored line, and the first of the list. The
// result goes through setMSN even when it is the same line, which brings caller-ID suppression
// back in step with the line's type.
void QVXFritzCallManager::chooseLine(const QVariantList &lines)
{
    // Until the box's own entries are in the list, it is not the whole list.
    const bool complete = std::any_of(lines.cbegin(), lines.cend(), [](const QVariant &line) {
        return line.toMap().value(QVXFritzBoxFonMSNTypeKey).toString() == QVXFritzBoxFonMSNTypeDefault;
    });
    // Choosing from a partial list could miss the stored line, and the fallback would then
    // overwrite that choice through setMSN. An empty list ends here too, which is what makes
    // lines.first() below valid.
    if (!complete)
        return;
    // Type and id must both match, as the id alone is not taken to be unique. An empty map means
    // not found.
    const auto find = [&lines](const QString &type, const QString &id) -> QVariantMap {
        for (const QVariant &each : lines) {
            const QVariantMap line = each.toMap();
            if (line.value(QVXFritzBoxFonMSNTypeKey).toString() == type && line.value(QVXFritzBoxFonMSNIDKey).toString() == id)
                return line;
        }
        return {};
    };
    // The line in use stays while the box still has it: the Incognito line is never
    // stored, and a new list from the box must not switch caller-ID suppression off.
    QVariantMap chosen;
    if (!m_MSN.isEmpty())
        chosen = find(m_MSN.value(QVXFritzBoxFonMSNTypeKey).toString(), m_MSN.value(QVXFritzBoxFonMSNIDKey).toString());
    // setMSN writes the form type:id, so "A:5" gives "A" and "5". An empty setting splits into one
    // part and counts as no choice.
    const QStringList stored = MSNUID().split(u':');
    if (chosen.isEmpty() && stored.size() == 2)
        chosen = find(stored.first(), stored.last());
    if (chosen.isEmpty())
        chosen = lines.first().toMap();
    setMSN(chosen);
}

void QVXFritzCallManager::setMSN(const QVariantMap &line)
{
    const QString type = line.value(QVXFritzBoxFonMSNTypeKey).toString();
    // The type needs text, but for the id its key is enough: an empty id is accepted.
    if (type.isEmpty() || !line.contains(QVXFritzBoxFonMSNIDKey)) {
        Log::error(LogTag, QStringLiteral("malformed MSN dictionary: %1").arg(recordDescription(line)));
        return;
    }
    // Taken before the assignment. A repeated list from the box brings the same line again, and
    // then neither the reminder nor MSNChanged may follow.
    const bool changed = line != m_MSN;
    m_MSN = line;
    if (type == QVXFritzBoxFonMSNTypeIncognito) {
        // m_MSN already holds the new line, so a slot of useCLIRChanged sees line and suppression
        // agree; MSNChanged comes after it.
        setUseCLIR(true);
        if (changed && !defaults().boolValue(QVXRemindCLIRProblemsSuppressed)) {
            if (const auto shown = panel()) {
                const QVXCallManagerReminder reminder{Localized::string(QStringLiteral("RemindCLIRProblemsMessageText")),
                                                      Localized::string(QStringLiteral("RemindCLIRProblemsInfoText")),
                                                      Localized::string(QStringLiteral("OK")),
                                                      Localized::string(QStringLiteral("Do not show this message again"))};
                // The answer captures nothing of the manager, so it does not depend on the manager
                // still existing.
                shown->remindCLIRProblems(reminder, [](bool doNotShowAgain) {
                    if (doNotShowAgain)
                        defaults().setValue(QVXRemindCLIRProblemsSuppressed, true);
                });
            }
        }
    } else {
        setUseCLIR(false);
        // Switching to Incognito leaves this setting alone, so the next start looks for the last
        // ordinary line again.
        setMSNUID(QStringLiteral("%1:%2").arg(type, line.value(QVXFritzBoxFonMSNIDKey).toString()));
    }
    if (changed)
        emit MSNChanged(m_MSN);
}

QString QVXFritzCallManager::MSNUID() const
{
    return defaults().stringValue(QVXCallManagerMSNUID);
}

void QVXFritzCallManager::setMSNUID(const QString &uid)
{
    storeChoice(QVXCallManagerMSNUID, uid);
}

QString QVXFritzCallManager::linePrefix() const
{
    // With no line, or a line without this key, the prefix is empty and dialStringFor adds nothing
    // for it.
    return m_MSN.value(QVXFritzBoxFonMSNDialPrefixKey).toString();
}

void QVXFritzCallManager::setUseCLIR(bool use)
{
    // Can be set apart from the line, but the next setMSN sets it again by the line's type, also
    // when a refreshed list brings the same line.
    if (use == m_useCLIR)
        return;
    m_useCLIR = use;
    emit useCLIRChanged(use);
}

void QVXFritzCallManager::setShowOptions(bool show)
{
    // Written before the comparison, so the stored setting matches even if it was changed
    // elsewhere while the member stayed the same.
    defaults().setValue(QVXShowOptionsBox, show);
    if (show == m_showOptions)
        return;
    m_showOptions = show;
    emit showOptionsChanged(show);
}

void QVXFritzCallManager::setTokenArray(const QVariantList &tokens)
{
    // mid() cuts to the first token and copes with an empty list. The panel is not updated here:
    // callers that want the tokens shown follow with showTokens, which reads this member.
    m_tokens = tokens.mid(0, 1);
    emit tokenArrayChanged(m_tokens);
}

void QVXFritzCallManager::showTokens(const QString &note)
{
    if (const auto shown = panel())
        shown->showTokens(m_tokens, note);
}

QVariantList QVXFritzCallManager::recentCalls() const
{
    const std::shared_ptr<QVXRecentCallsSource> source = m_recentCalls.lock();
    return source ? source->recentCalls() : QVariantList();
}

// --- Dialling

QString QVXFritzCallManager::dialStringFor(const QString &number) const
{
    const QString prepared = m_numbering ? m_numbering->prepareForDialing(number) : QString();
    // Tested before any prefix is added: call() recognises "nothing to dial" by an empty result,
    // which a prefix or the closing "#" would hide.
    if (prepared.isEmpty())
        return {};
    // With the line prefix "*122#", suppression on, the suppression prefix "*31#" and the prepared
    // number "030123", the result is "*122#*31#030123#".
    QString dialString = linePrefix();
    if (m_useCLIR)
        dialString += defaults().stringValue(FCMCLIRPrefixKey);
    return dialString + prepared + u'#';
}

void QVXFritzCallManager::setDialling(bool dialling)
{
    if (dialling == m_dialling)
        return;
    m_dialling = dialling;
    emit diallingChanged(dialling);
}

void QVXFritzCallManager::call(const QString &number)
{
    const QString port = m_callPort.value(QVXFritzBoxDialFonPortKey).toString();
    // Both refusals come before any change, so the serial, `dialling` and the token stay as they
    // were.
    if (!m_box || port.isEmpty()) {
        Log::info(LogTag, QStringLiteral("no telephone port to ring: nothing dialled"));
        beep();
        return;
    }
    const QString dialString = dialStringFor(number);
    if (dialString.isEmpty()) {
        Log::info(LogTag, QStringLiteral("nothing to dial in \"%1\"").arg(Log::escaped(number, 100)));
        beep();
        return;
    }
    orderFrontCallPanel();
    const quint64 serial = ++m_dialSerial;
    setDialling(true);
    // The task gets copies: the shared pointer keeps this box alive if setFritzBox replaces it,
    // and a port chosen meanwhile does not redirect a dial already asked for.
    m_worker->start([this, box = m_box, dialString, port, serial] {
        const VoidResult dialled = QVXFritzBoxDial::issueCall(*box, dialString, port);
        // `this` is still valid here because the destructor waits for the running task. The result
        // is queued because dialFinished changes state and calls the panel.
        QMetaObject::invokeMethod(this, [this, serial, dialled] { dialFinished(serial, dialled); }, Qt::QueuedConnection);
    });
    // Starts without waiting for the box, so the tones may play for a dial that fails; the weak
    // pointer is kept for dialFinished to stop them.
    m_tones = QVXDTMFPlayer::playPhoneNumber(number);
    // Shows the number as it was given, not the dial string, so startCall can dial it again
    // without doubling the prefixes.
    setTelephoneNumber(number);
}

void QVXFritzCallManager::dialFinished(quint64 serial, const VoidResult &result)
{
    // Success leaves `dialling` on: the box has taken the request, but the call is not yet
    // connected. connectionStateChanged or a cancel ends it.
    if (result.ok())
        return;
    Log::error(LogTag, QStringLiteral("the box did not dial: %1").arg(result.error().localizedDescription()));
    if (const std::shared_ptr<QVXDTMFPlayer> tones = m_tones.lock())
        tones->stop();
    // Only the latest dial's failure ends the dialling; a cancel or a later dial has moved on.
    if (serial == m_dialSerial && m_dialling)
        setDialling(false);
    // Reported whichever dial failed: if dial 1 fails after dial 2 began, 1 differs from 2 and
    // `dialling` stays on, yet the panel still gets the error.
    if (const auto shown = panel())
        shown->dialFailed(result.error());
}

void QVXFritzCallManager::startCall()
{
    // For an empty list value(0) is an invalid variant, which turns into an empty string and ends
    // in the beep.
    const QVariant token = m_tokens.value(0);
    QString number;
    if (token.typeId() == QMetaType::QVariantMap)
        number = token.toMap().value(QStringLiteral("phoneNumber")).toString();
    else
        number = token.toString();
    if (number.trimmed().isEmpty()) {
        beep();
        return;
    }
    call(number);
}

void QVXFritzCallManager::cancelCall()
{
    const QString port = m_callPort.value(QVXFritzBoxDialFonPortKey).toString();
    // `dialling` is not tested, since it is already off once the call is connected and the hang-up
    // should reach that call too.
    if (m_box && !port.isEmpty()) {
        // The task holds the box and port but not the manager: nothing here depends on the
        // outcome, and a failure is just logged.
        m_worker->start([box = m_box, port] {
            if (const VoidResult hungUp = QVXFritzBoxDial::cancelCallOnPhonePort(*box, port); !hungUp.ok())
                Log::error(LogTag, QStringLiteral("the box did not hang up: %1").arg(hungUp.error().localizedDescription()));
        });
    }
    // A failure of the cancelled dial that arrives later no longer carries the current serial.
    ++m_dialSerial;
    setDialling(false);
}

void QVXFritzCallManager::connectionStateChanged(const QVariantMap &connection)
{
    if (!m_dialling || !m_box)
        return;
    // The observer is not tied to one monitor, so the report has to name this box's host; a call
    // at another box must not end the dialling here.
    const QStringList hosts = connection.value(QVXFritzMonitorHostAddressesKey).toStringList();
    if (!hosts.contains(m_box->boxHTTPHostName(), Qt::CaseInsensitive))
        return;
    const QString device = m_callPort.value(QVXFritzBoxDeviceKey).toString();
    // An empty device must not count as a match: a port and a report that both lack one would
    // compare equal.
    if (device.isEmpty() || connection.value(QVXFritzMonitorConnectionDeviceKey).toString() != device)
        return;
    // A bit mask. A missing type gives 0 and matches neither phase; reports of other phases leave
    // `dialling` on.
    const int type = connection.value(QVXFritzMonitorConnectionTypeKey).toInt();
    if (type & (QVXFritzMonitorPhaseConnected | QVXFritzMonitorPhaseEnded))
        setDialling(false);
}

void QVXFritzCallManager::redialRecent(const QString &number)
{
    activate();
    call(number);
}

void QVXFritzCallManager::setTelephoneNumber(const QString &number)
{
    orderFrontCallPanel();
    setTokenArray({number});
    showTokens({});
}

void QVXFritzCallManager::orderFrontCallPanel()
{
    // Without box or numbering nothing could be dialled, so the panel stays as it is and is not
    // recorded as open either.
    if (!m_box || !m_numbering)
        return;
    // Recorded even while no panel is attached; setPanel reads it and opens the panel then.
    defaults().setValue(QVXCallWindowWasOpen, true);
    if (const auto shown = panel())
        shown->orderFront();
}

void QVXFritzCallManager::panelDidClose()
{
    defaults().setValue(QVXCallWindowWasOpen, false);
}

// --- Numbers from outside

VoidResult QVXFritzCallManager::takeNumberFromOutside(const QString &text, bool dialNow)
{
    const QString number = text.trimmed();
    if (number.isEmpty())
        return {};
    if (number.size() > longestOutsideNumber)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                        QStringLiteral("A number to dial has at most %1 characters.").arg(longestOutsideNumber));
    if (hasControlCharacter(number))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                        QStringLiteral("A number to dial holds no control or format characters."));
    orderFrontCallPanel();
    // Set before the branches because both readers depend on it: startCall dials this token, and
    // the answer about "(0)" is compared with it.
    setTokenArray({number});
    // Tested first and regardless of dialNow, so such a number is not dialled from here, whatever
    // the answer; the user starts the call afterwards.
    if (number.contains(zero)) {
        showTokens({});
        askAboutZero(number);
        return {};
    }
    // "*" and "#" make service codes, which could divert the user's calls: the user dials them.
    if (dialNow && (number.contains(u'*') || number.contains(u'#'))) {
        Log::info(LogTag, QStringLiteral("a number with * or # waits for the user: %1").arg(Log::escaped(number, 100)));
        showTokens(Localized::string(QStringLiteral("CallManagerServiceCodeNote")));
        return {};
    }
    showTokens({});
    // Goes through the token just set, so the number is dialled just as if the user had started it
    // in the panel.
    if (dialNow)
        startCall();
    return {};
}

void QVXFritzCallManager::askAboutZero(const QString &number)
{
    const auto shown = panel();
    // Without a panel nobody can answer, and the token keeps its "(0)".
    if (!shown)
        return;
    const QVXCallManagerQuestion question{
        Localized::string(QStringLiteral("Use number without '(0)'?")),
        Localized::format(QStringLiteral("You are about to call the phone number:\n%@\n\n'(0)' may indicate an alternative to "
                                         "the international number prefix."),
                          {number}),
        Localized::string(QStringLiteral("Without (0)")),
        Localized::string(QStringLiteral("With (0)")),
    };
    // The panel may answer after the manager is gone, so `this` is used only once the guard has
    // been tested.
    shown->askUseNumberWithoutZero(question, [this, number, guard = QPointer<QVXFritzCallManager>(this)](bool withoutZero) {
        // An answer after the panel moved on to another number changes nothing.
        if (!guard || !withoutZero || m_tokens != QVariantList{number})
            return;
        QString shortened = number;
        // Removes the first "(0)": in "+49 (0)30 1234" it starts at index 4, and taking 3
        // characters leaves "+49 30 1234". The index is valid because the caller has checked that
        // the number contains it.
        shortened.remove(shortened.indexOf(zero), zero.size());
        setTokenArray({shortened});
        showTokens({});
    });
}

bool QVXFritzCallManager::handleURL(const QString &url)
{
    const std::optional<QVXDialURLRequest> request = QVXDialURL::parse(url);
    if (!request)
        return false;
    if (const VoidResult taken = takeNumberFromOutside(request->number, request->immediate); !taken.ok()) {
        Log::error(LogTag, QStringLiteral("URL ignored: %1").arg(taken.error().localizedDescription()));
        return false;
    }
    // True means the number was taken, not that it was dialled: it may be just shown or wait for
    // an answer.
    return true;
}

// --- Hot key

void QVXFritzCallManager::hotKeySettingChanged(const QVariant &value)
{
    const std::shared_ptr<GlobalHotKey> registry = GlobalHotKey::shared();
    if (HotKeyCombination::isNoHotKey(value)) {
        registry->unregisterHotKey(QVXCallManagerHotKeyName);
        return;
    }
    const std::optional<QKeyCombination> combination = HotKeyCombination::fromPropertyList(value);
    if (!combination) {
        // An unreadable setting also drops the earlier registration, so a key that no longer
        // matches the setting does not stay active.
        registry->unregisterHotKey(QVXCallManagerHotKeyName);
        Log::error(LogTag, QStringLiteral("the hot key setting %1 is no key combination: no hot key").arg(QVXCallManagerHotKey));
        return;
    }
    // The registry logs why a key cannot be had.
    const VoidResult registered = registry->registerHotKey(
        QVXCallManagerHotKeyName, *combination, [guard = QPointer<QVXFritzCallManager>(this)] {
            // The shared registry may still hold this callback after the manager is gone; a key
            // press then does nothing.
            if (guard)
                guard->activate();
        });
    Q_UNUSED(registered);
}
