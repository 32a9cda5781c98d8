/*
 * Holds one box's connection settings, resets what is known about it, and starts its analyses.
 * State sits behind one mutex that is not recursive, so the code copies out what it needs,
 * releases the lock, and then does name lookups, signals and delegate calls. A new host or port
 * ends in a reset, which marks an analysis due and sets the timer; when the timer fires, a
 * detached thread runs the plugged-in analysis. A generation number ties each such run to the box
 * it started on, so that setters called from a run of a forgotten box change nothing.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>

#include <thread>

namespace {

const QString tag = QStringLiteral("FritzBox");

constexpr std::chrono::seconds updateInterval{900};
constexpr std::chrono::seconds resetDelay{2};
constexpr std::chrono::seconds wakeDelay{15};

// Compares code units instead of asking Qt for letters, since Qt would also accept "ä" (U+00E4) or
// digits of other scripts.
bool isAsciiAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The calls-list file goes into a box command as a path below the language folder.
bool isPlainFileName(const QString &fileName)
{
    // "." and ".." consist of permitted characters and would pass the test below, yet they name
    // folders, so they are refused here.
    if (fileName.isEmpty() || fileName.size() > 128 || fileName == QLatin1String(".") ||
        fileName == QLatin1String(".."))
        return false;
    // "FRITZ!Box_Anrufliste.csv" passes; "../x.csv" fails at the slash, so a name cannot lead out
    // of its folder.
    return std::all_of(fileName.cbegin(), fileName.cend(), [](QChar c) {
        return isAsciiAlphanumeric(c) || c == u'!' || c == u'.' || c == u'_' || c == u'-';
    });
}

} // namespace

// The callbacks are set up here and not in the constructor, because a weak pointer to the box
// exists only once a shared pointer owns it.
std::shared_ptr<QVXFritzBox> QVXFritzBox::create()
{
    std::shared_ptr<QVXFritzBox> box(new QVXFritzBox);
    const std::weak_ptr<QVXFritzBox> weakBox = box;
    // The box owns the timer and the timer owns this closure; a shared pointer in it would form a
    // cycle and the box would not be destroyed.
    box->m_updateTimer = std::make_unique<QVXFritzBoxUpdateTimer>(updateInterval, [weakBox] {
        if (const std::shared_ptr<QVXFritzBox> self = weakBox.lock())
            self->updateTimerFired();
    });
    box->m_wakeObserver = NotificationCenter::defaultCenter().addObserver(
        QVXWorkspaceDidWakeNotification, nullptr, [weakBox](const Notification &) {
            if (const std::shared_ptr<QVXFritzBox> self = weakBox.lock())
                self->workspaceDidWake();
        });
    // Has to come after the timer is made, since the reset starts or drops it.
    box->resetBoxInfo();
    return box;
}

// Leaves the update timer null until create() sets it, which is why the destructor tests for it.
QVXFritzBox::QVXFritzBox()
    : m_state(std::make_unique<State>())
    , m_telephoneNumbering(QVXTelephoneNumbering::telephoneNumberingForCountrySetting(*UserDefaults::standard()))
{
    m_state->port = NetworkTargets::port(NetworkTargets::Port::Http);
    m_state->capabilities.dontUseStorage = UserDefaults::standard()->boolValue(QVXUDDontUseStorage);
}

// No logout here: a model may end on any thread, and a session the box still
// holds simply expires there.
QVXFritzBox::~QVXFritzBox()
{
    m_wakeObserver.cancel();
    if (m_updateTimer)
        m_updateTimer->invalidate();
}

QString QVXFritzBox::description() const
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("<QVXFritzBox %1: %2:%3>")
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16), m_state->host)
        .arg(m_state->port);
}

// Held weakly: the model does not keep its delegate alive, and onMainThread() drops calls once it
// is gone.
void QVXFritzBox::setDelegate(std::weak_ptr<QVXFritzBoxDelegate> delegate)
{
    QMutexLocker lock(&m_mutex);
    m_state->delegate = std::move(delegate);
}

// A run already going keeps its own reference, so replacing the analysis affects later runs.
void QVXFritzBox::setAnalysis(std::shared_ptr<QVXFritzBoxAnalysis> analysis)
{
    QMutexLocker lock(&m_mutex);
    m_state->analysis = std::move(analysis);
}

// --- Generations

quint64 QVXFritzBox::generation() const
{
    return read(&State::generation);
}

bool QVXFritzBox::isCurrentGeneration(quint64 generation) const
{
    return read(&State::generation) == generation;
}

// A thread outside any run has claimed no generation and is not stale. A run that claimed 3 is
// stale once the model is at 4. The caller holds the mutex from this check through its write, so
// the box cannot be forgotten in between.
bool QVXFritzBox::isStaleLocked() const
{
    const std::optional<quint64> claimed = QVXFritzBoxRunScope::generationFor(this);
    return claimed && *claimed != m_state->generation;
}

bool QVXFritzBox::isCurrentRun() const
{
    QMutexLocker lock(&m_mutex);
    return !isStaleLocked();
}

// --- Connection

QString QVXFritzBox::boxHTTPHostName() const
{
    return read(&State::host);
}

// Whether this is another box is decided by the main names, not by the text typed: two hosts with
// the same main name keep the records, the session and the passwords, and only the box information
// is reset.
void QVXFritzBox::setBoxHTTPHostName(const QString &host)
{
    const QString newHost = host.trimmed();
    QString oldHost;
    std::optional<QString> oldMainName;
    {
        QMutexLocker lock(&m_mutex);
        if (m_state->host == newHost)
            return;
        oldHost = m_state->host;
        oldMainName = m_state->mainHostName;
    }
    // Name lookups block; no lock is held meanwhile.
    const QString previousMain = oldMainName ? *oldMainName : QVXFritzBoxHost::mainNameForAddress(oldHost);
    const QString newMain = QVXFritzBoxHost::mainNameForAddress(newHost);
    const bool otherBox = previousMain != newMain;
    Forgotten forgotten;
    {
        // The new host and the new generation together: no run sees the one without the other.
        QMutexLocker lock(&m_mutex);
        // Checked after the lookups, since the box may have been forgotten by another thread while
        // they blocked.
        if (isStaleLocked())
            return;
        m_state->host = newHost;
        m_state->mainHostName = newMain;
        if (otherBox)
            forgotten = forgetBoxLocked();
    }
    // Signals go out after the lock is released: a directly connected receiver that calls a getter
    // would otherwise wait for the mutex its own thread holds.
    if (otherBox) {
        announceForgotten(forgotten);
        onMainThread([](QVXFritzBox &box, QVXFritzBoxDelegate &delegate) { delegate.closePasswordPanels(box); });
    }
    emit boxHTTPHostNameChanged(newHost);
    resetBoxInfo();
}

// The lookup runs without the lock, so the host is copied first and compared again before the
// result is kept.
QString QVXFritzBox::boxMainHostName() const
{
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        if (m_state->mainHostName)
            return *m_state->mainHostName;
        host = m_state->host;
    }
    const QString name = QVXFritzBoxHost::mainNameForAddress(host);
    QMutexLocker lock(&m_mutex);
    // If the host changed during the lookup, the name belongs to the old one and must not be
    // cached for the new; the caller still gets the name of the host it asked about.
    if (m_state->host == host && !m_state->mainHostName)
        m_state->mainHostName = name;
    return name;
}

int QVXFritzBox::boxHTTPPort() const
{
    return read(&State::port);
}

// Accepts 1 to 65535. Another port does not count as another box: the generation and the records
// stay, and only the box information is reset.
void QVXFritzBox::setBoxHTTPPort(int port)
{
    if (port <= 0 || port > 65535) {
        Log::error(tag, QStringLiteral("refused HTTP port %1").arg(port));
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        m_state->port = port;
    }
    resetBoxInfo();
}

// Everything learnt about a box, for a host that names another one. Runs of the
// old box are left behind; the calling thread's own run moves on with the host.
QVXFritzBox::Forgotten QVXFritzBox::forgetBoxLocked()
{
    Forgotten forgotten;
    // Taken before anything is cleared, because fax and answering-machine support are derived from
    // the capabilities and machines reset below.
    forgotten.before = storageFactsLocked();
    State &s = *m_state;
    ++s.generation;
    // Without this, a run that claimed 3 and itself changed the host would be stale at generation
    // 4, and its remaining writes would be dropped.
    QVXFritzBoxRunScope::renew(this, s.generation);
    // These three flags compare with the defaults, so they must be read before the fields are
    // reset.
    forgotten.serialChanged = !s.identity.tr064Serial.isEmpty();
    forgotten.typeChanged = s.analyzeType != QVXFritzBoxAnalyzeTypeUnknown;
    forgotten.readyChanged = s.analyzationReady;
    s.analyzationReady = false;
    s.encoding = TextCodec::UTF8;
    s.language = QStringLiteral("de");
    s.callsListFilename = QStringLiteral("FRITZ!Box_Anrufliste.csv");
    s.identity = {};
    s.analyzeType = QVXFritzBoxAnalyzeTypeUnknown;
    s.tr064Port = 0;
    s.tr064.reset();
    // Whether to use the storage is the user's, not the box's.
    const bool dontUseStorage = s.capabilities.dontUseStorage;
    s.capabilities = {};
    s.capabilities.dontUseStorage = dontUseStorage;
    s.ports.clear();
    s.lines.clear();
    s.answeringMachines.clear();
    // Reset to nothing, not to an empty list, which would mean that a list had been read.
    s.phoneBooks.reset();
    s.tr064Phonebook.clear();
    s.phoneBook.clear();
    s.notYetCreated.clear();
    s.notYetDeleted.clear();
    s.phoneBookLoadScheduled = false;
    s.session = State::noSession();
    // The old box's passwords must not reach the new one.
    for (State::Password *password : {&s.boxPassword, &s.storagePassword}) {
        password->held.reset();
        password->entered.reset();
    }
    return forgotten;
}

// Call without the mutex held. Serial, type and readiness are told only if they differed from
// their defaults; the lists are told regardless, so receivers may get an empty list twice.
void QVXFritzBox::announceForgotten(const Forgotten &forgotten)
{
    if (forgotten.serialChanged)
        emit tr064SerialChanged(QString());
    if (forgotten.typeChanged)
        emit analyzeTypeChanged(QVXFritzBoxAnalyzeTypeUnknown);
    if (forgotten.readyChanged)
        emit analyzationReadyChanged(false);
    emit availablePhonePortsChanged({});
    emit availableMSNChanged({});
    emit availableTAMChanged({});
    emit availablePhonebooksChanged();
    emit storagePasswordChanged();
    emitStorageChanges(forgotten.before);
}

// --- Web interface

TextCodec::StringEncoding QVXFritzBox::encoding() const
{
    return read(&State::encoding);
}

void QVXFritzBox::setEncoding(TextCodec::StringEncoding encoding)
{
    if (!TextCodec::isKnown(encoding)) {
        Log::error(tag, QStringLiteral("refused unknown encoding %1").arg(encoding));
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->encoding = encoding;
}

bool QVXFritzBox::isLanguageCode(const QString &language)
{
    return language.size() == 2 && std::all_of(language.cbegin(), language.cend(), [](QChar c) {
               return c.unicode() >= 'a' && c.unicode() <= 'z';
           });
}

QString QVXFritzBox::boxLanguageCode() const
{
    return read(&State::language);
}

// A refused code leaves the previous one in place. "de" passes; "DE" and "deu" do not.
void QVXFritzBox::setBoxLanguageCode(const QString &language)
{
    if (!isLanguageCode(language)) {
        Log::error(tag, QStringLiteral("refused language code '%1'").arg(Log::excerpt(language, 16)));
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->language = language;
}

QString QVXFritzBox::callsListFilename() const
{
    return read(&State::callsListFilename);
}

void QVXFritzBox::setCallsListFilename(const QString &fileName)
{
    if (!isPlainFileName(fileName)) {
        Log::error(tag, QStringLiteral("refused calls-list file name '%1'").arg(Log::excerpt(fileName, 64)));
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->callsListFilename = fileName;
}

// --- User interface

bool QVXFritzBox::allowUI() const
{
    return read(&State::allowUI);
}

void QVXFritzBox::setAllowUI(bool allow)
{
    write(&State::allowUI, allow);
}

// Hands the call to the main thread and returns at once; it is dropped when the
// model or its delegate is gone by then, or the run that asked is of a forgotten box.
void QVXFritzBox::onMainThread(std::function<void(QVXFritzBox &, QVXFritzBoxDelegate &)> call)
{
    // Weak, so that a waiting call does not prolong the model's life.
    const std::weak_ptr<QVXFritzBox> weakBox = weak_from_this();
    QVXFritzBoxMainThread::post([weakBox, call = std::move(call)] {
        const std::shared_ptr<QVXFritzBox> box = weakBox.lock();
        if (!box)
            return;
        std::shared_ptr<QVXFritzBoxDelegate> delegate;
        {
            QMutexLocker lock(&box->m_mutex);
            if (box->isStaleLocked())
                return;
            // The shared pointer keeps the delegate alive during the call, which is made after the
            // lock is released so that it can use the model's accessors.
            delegate = box->m_state->delegate.lock();
        }
        if (delegate)
            call(*box, *delegate);
    });
}

// The permission is read when the call runs on the main thread, so a change made after the request
// still counts.
void QVXFritzBox::orderFrontPasswordPanel()
{
    onMainThread([](QVXFritzBox &box, QVXFritzBoxDelegate &delegate) {
        if (box.allowUI())
            delegate.showBoxPasswordPanel(box);
    });
}

void QVXFritzBox::orderFrontStoragePasswordPanel()
{
    onMainThread([](QVXFritzBox &box, QVXFritzBoxDelegate &delegate) {
        if (box.allowUI() && !box.dontUseStorage())
            delegate.showStoragePasswordPanel(box);
    });
}

void QVXFritzBox::remindForPassword()
{
    onMainThread([](QVXFritzBox &box, QVXFritzBoxDelegate &delegate) {
        if (box.allowUI())
            delegate.remindForPassword(box);
    });
}

// --- Update timer and analysis

void QVXFritzBox::invalidate()
{
    m_updateTimer->invalidate();
}

bool QVXFritzBox::isInvalidated() const
{
    return m_updateTimer->isInvalidated();
}

void QVXFritzBox::setUpdateInterval(std::chrono::milliseconds interval)
{
    // A run of a forgotten box does not put off the new box's analysis.
    if (isCurrentRun())
        m_updateTimer->fireIn(interval);
}

// Unlike forgetBoxLocked(), this keeps the generation, serial, records, session and passwords: it
// is the same box, to be looked at again.
void QVXFritzBox::resetBoxInfo()
{
    StorageFacts before;
    bool hostEmpty = true;
    {
        QMutexLocker lock(&m_mutex);
        // Read before storageAnalyzed is cleared; afterwards there would be no old value to
        // compare with, and a loss of fax support would go untold.
        before = storageFactsLocked();
        State &s = *m_state;
        s.due = true;
        s.identity.boxType = s.identity.majorVersion = s.identity.minorVersion = 0;
        s.identity.modVersion.clear();
        s.identity.boxTypeString.clear();
        s.capabilities.storageAnalyzed = false;
        hostEmpty = s.host.isEmpty();
    }
    emitStorageChanges(before);
    if (hostEmpty)
        m_updateTimer->drop();
    else
        m_updateTimer->startAndFireIn(resetDelay);
}

// Marks the analysis due first, because analyzeBox() returns at once when none is due.
void QVXFritzBox::updateTimerFired()
{
    setAnalysisDue(true);
    analyzeBox();
}

void QVXFritzBox::analyzeBox()
{
    std::shared_ptr<QVXFritzBoxAnalysis> analysis;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_state->due || !m_state->analysis)
            return;
        m_state->analyzeFull = true;
        analysis = m_state->analysis;
        // Taken here and not in the new thread: if the host changes before that thread gets going,
        // the run still carries the old number and its writes are dropped.
        generation = m_state->generation;
    }
    // The run keeps the model alive until it ends, and belongs to the box of its start.
    std::thread([box = shared_from_this(), analysis, generation] {
        // Must outlive the analysis call, since setters on this thread look up the claimed
        // generation through it.
        const QVXFritzBoxRunScope scope(*box, generation);
        analysis->analyzeBox(*box);
    }).detach();
}

void QVXFritzBox::workspaceDidWake()
{
    setUpdateInterval(wakeDelay);
}

// The flag is atomic and outside the state, so it needs no mutex.
void QVXFritzBox::setThrowAway(bool throwAway)
{
    m_throwAway = throwAway;
}

bool QVXFritzBox::isThrowAway() const
{
    return m_throwAway;
}

void QVXFritzBox::postFirmwareFound()
{
    if (m_throwAway || !isCurrentRun())
        return;
    QVariantMap userInfo;
    userInfo.insert(QVXFritzBoxHTTPHostNameKey, boxHTTPHostName());
    const QString typeString = boxTypeString();
    // Null means the type is unknown, and the firmware numbers are then left out too, so receivers
    // get the host name alone. With a type but no mod version, everything except the mod version
    // is sent.
    if (!typeString.isNull()) {
        userInfo.insert(QVXFritzBoxTypeStringKey, typeString);
        userInfo.insert(QVXFritzBoxBoxTypeKey, boxType());
        userInfo.insert(QVXFritzBoxMajorVersionKey, majorVersion());
        userInfo.insert(QVXFritzBoxMinorVersionKey, minorVersion());
        const QString mod = modVersion();
        if (!mod.isNull())
            userInfo.insert(QVXFritzBoxModVersionKey, mod);
    }
    NotificationCenter::defaultCenter().post(QVXFritzBoxFirmwareFoundNotification, this, userInfo);
}

// A valid date earlier than any real access time, so it can be compared like any other, which a
// null QDateTime does not allow meaningfully.
QDateTime QVXFritzBox::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime QVXFritzBox::distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}
