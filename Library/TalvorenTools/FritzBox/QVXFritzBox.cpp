#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"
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

bool isAsciiAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A serial becomes a folder name.
bool isPlainSerial(const QString &serial)
{
    if (serial.size() > 64)
        return false;
    return std::all_of(serial.cbegin(), serial.cend(),
                       [](QChar c) { return isAsciiAlphanumeric(c) || c == u'-' || c == u'_'; });
}

// The calls-list file goes into a box command as a path below the language folder.
bool isPlainFileName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.size() > 128 || fileName == QLatin1String(".") ||
        fileName == QLatin1String(".."))
        return false;
    return std::all_of(fileName.cbegin(), fileName.cend(), [](QChar c) {
        return isAsciiAlphanumeric(c) || c == u'!' || c == u'.' || c == u'_' || c == u'-';
    });
}

} // namespace

std::shared_ptr<QVXFritzBox> QVXFritzBox::create()
{
    std::shared_ptr<QVXFritzBox> box(new QVXFritzBox);
    const std::weak_ptr<QVXFritzBox> weakBox = box;
    box->m_updateTimer = std::make_unique<QVXFritzBoxUpdateTimer>(updateInterval, [weakBox] {
        if (const std::shared_ptr<QVXFritzBox> self = weakBox.lock())
            self->updateTimerFired();
    });
    box->m_wakeObserver = NotificationCenter::defaultCenter().addObserver(
        QVXWorkspaceDidWakeNotification, nullptr, [weakBox](const Notification &) {
            if (const std::shared_ptr<QVXFritzBox> self = weakBox.lock())
                self->workspaceDidWake();
        });
    box->resetBoxInfo();
    return box;
}

QVXFritzBox::QVXFritzBox()
    : m_state(std::make_unique<State>())
    , m_telephoneNumbering(QVXTelephoneNumbering::telephoneNumberingForCountrySetting(*UserDefaults::standard()))
{
    m_state->port = NetworkTargets::port(NetworkTargets::Port::Http);
    m_state->dontUseStorage = UserDefaults::standard()->boolValue(QVXUDDontUseStorage);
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

void QVXFritzBox::setDelegate(std::weak_ptr<QVXFritzBoxDelegate> delegate)
{
    QMutexLocker lock(&m_mutex);
    m_state->delegate = std::move(delegate);
}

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
        if (isStaleLocked())
            return;
        m_state->host = newHost;
        m_state->mainHostName = newMain;
        if (otherBox)
            forgotten = forgetBoxLocked();
    }
    if (otherBox) {
        announceForgotten(forgotten);
        onMainThread([](QVXFritzBox &box, QVXFritzBoxDelegate &delegate) { delegate.closePasswordPanels(box); });
    }
    emit boxHTTPHostNameChanged(newHost);
    resetBoxInfo();
}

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
    if (m_state->host == host && !m_state->mainHostName)
        m_state->mainHostName = name;
    return name;
}

int QVXFritzBox::boxHTTPPort() const
{
    return read(&State::port);
}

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
    forgotten.before = storageFactsLocked();
    State &s = *m_state;
    ++s.generation;
    QVXFritzBoxRunScope::renew(this, s.generation);
    forgotten.serialChanged = !s.tr064Serial.isEmpty();
    forgotten.typeChanged = s.analyzeType != QVXFritzBoxAnalyzeTypeUnknown;
    forgotten.readyChanged = s.analyzationReady;
    s.analyzationReady = false;
    s.encoding = TextCodec::UTF8;
    s.language = QStringLiteral("de");
    s.callsListFilename = QStringLiteral("FRITZ!Box_Anrufliste.csv");
    s.boxType = s.majorVersion = s.minorVersion = 0;
    s.modVersion.clear();
    s.boxTypeString.clear();
    s.tr064Serial.clear();
    s.analyzeType = QVXFritzBoxAnalyzeTypeUnknown;
    s.tr064Port = 0;
    s.tr064.reset();
    s.usePSTN = s.usePOTS = false;
    s.storageAccessEnabled = s.storageAnalyzed = s.hasStoragePassword = false;
    s.newPhoneBookFormat = false;
    s.ports.clear();
    s.lines.clear();
    s.answeringMachines.clear();
    s.phoneBooks.reset();
    s.tr064Phonebook.clear();
    s.phoneBook.clear();
    s.notYetCreated.clear();
    s.notYetDeleted.clear();
    s.phoneBookLoadScheduled = false;
    s.loginType = QVXFritzBoxLoginTypeUnknown;
    s.sid = QVXFritzBoxLogin::noSession;
    s.challenge.clear();
    s.lastAccess = distantPast();
    // The old box's passwords must not reach the new one.
    s.boxPassword.reset();
    s.storagePassword.reset();
    s.enteredBoxPassword.reset();
    s.enteredStoragePassword.reset();
    return forgotten;
}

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

// --- Identity

bool QVXFritzBox::isDueLocked() const
{
    return m_state->due;
}

int QVXFritzBox::boxType() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? 0 : m_state->boxType;
}

void QVXFritzBox::setBoxType(int type)
{
    write(&State::boxType, type);
}

int QVXFritzBox::majorVersion() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? 0 : m_state->majorVersion;
}

void QVXFritzBox::setMajorVersion(int version)
{
    write(&State::majorVersion, version);
}

int QVXFritzBox::minorVersion() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? 0 : m_state->minorVersion;
}

void QVXFritzBox::setMinorVersion(int version)
{
    write(&State::minorVersion, version);
}

QString QVXFritzBox::modVersion() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? QString() : m_state->modVersion;
}

void QVXFritzBox::setModVersion(const QString &version)
{
    write(&State::modVersion, version);
}

QString QVXFritzBox::boxTypeString() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? QString() : m_state->boxTypeString;
}

void QVXFritzBox::setBoxTypeString(const QString &name)
{
    write(&State::boxTypeString, name);
}

int QVXFritzBox::firmwareVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_state->majorVersion * 1000 + m_state->minorVersion;
}

QVariantMap QVXFritzBox::firmwareDescription() const
{
    QMutexLocker lock(&m_mutex);
    return {{QVXFritzBoxMajorVersionKey, m_state->majorVersion}, {QVXFritzBoxMinorVersionKey, m_state->minorVersion}};
}

QString QVXFritzBox::tr064Serial() const
{
    return read(&State::tr064Serial);
}

void QVXFritzBox::setTr064Serial(const QString &serial)
{
    QString accepted = serial;
    if (!isPlainSerial(serial)) {
        Log::error(tag, QStringLiteral("serial number '%1' is no plain name, taken as none").arg(Log::excerpt(serial, 80)));
        accepted.clear();
    }
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->tr064Serial == accepted)
            return;
        m_state->tr064Serial = accepted;
    }
    emit tr064SerialChanged(accepted);
}

// --- Analysis state

bool QVXFritzBox::isAnalysisDue() const
{
    return read(&State::due);
}

void QVXFritzBox::setAnalysisDue(bool due)
{
    write(&State::due, due);
}

bool QVXFritzBox::analyzeFull() const
{
    return read(&State::analyzeFull);
}

void QVXFritzBox::setAnalyzeFull(bool full)
{
    write(&State::analyzeFull, full);
}

int QVXFritzBox::analyzeType() const
{
    return read(&State::analyzeType);
}

void QVXFritzBox::setAnalyzeType(int type)
{
    if (type < QVXFritzBoxAnalyzeTypeUnknown || type > QVXFritzBoxAnalyzeTypeWebInterface)
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->analyzeType == type)
            return;
        m_state->analyzeType = type;
    }
    emit analyzeTypeChanged(type);
}

bool QVXFritzBox::analyzationReady() const
{
    return read(&State::analyzationReady);
}

void QVXFritzBox::setAnalyzationReady(bool ready)
{
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->analyzationReady == ready)
            return;
        m_state->analyzationReady = ready;
    }
    emit analyzationReadyChanged(ready);
}

bool QVXFritzBox::shouldLoadFromDisk() const
{
    return read(&State::shouldLoadFromDisk);
}

void QVXFritzBox::setShouldLoadFromDisk(bool load)
{
    write(&State::shouldLoadFromDisk, load);
}

quint16 QVXFritzBox::tr064Port() const
{
    return read(&State::tr064Port);
}

void QVXFritzBox::setTr064Port(quint16 port)
{
    write(&State::tr064Port, port);
}

std::shared_ptr<TR064> QVXFritzBox::tr064() const
{
    return read(&State::tr064);
}

void QVXFritzBox::setTr064(std::shared_ptr<TR064> client)
{
    write(&State::tr064, std::move(client));
}

// --- Capabilities

QVXFritzBox::StorageFacts QVXFritzBox::storageFactsLocked() const
{
    const State &s = *m_state;
    StorageFacts facts;
    facts.fax = !s.dontUseStorage && s.storageAccessEnabled && s.storageAnalyzed;
    facts.tam = facts.fax && !s.answeringMachines.isEmpty();
    return facts;
}

void QVXFritzBox::writeStorageFact(bool State::*field, bool value)
{
    StorageFacts before;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        before = storageFactsLocked();
        (*m_state).*field = value;
    }
    emitStorageChanges(before);
}

void QVXFritzBox::emitStorageChanges(const StorageFacts &before)
{
    StorageFacts after;
    {
        QMutexLocker lock(&m_mutex);
        after = storageFactsLocked();
    }
    if (after.fax != before.fax)
        emit supportsFaxChanged(after.fax);
    if (after.tam != before.tam)
        emit supportsTamChanged(after.tam);
}

bool QVXFritzBox::usePSTN() const
{
    return read(&State::usePSTN);
}

void QVXFritzBox::setUsePSTN(bool use)
{
    write(&State::usePSTN, use);
}

bool QVXFritzBox::usePOTS() const
{
    return read(&State::usePOTS);
}

void QVXFritzBox::setUsePOTS(bool use)
{
    write(&State::usePOTS, use);
}

bool QVXFritzBox::storageAccessEnabled() const
{
    return read(&State::storageAccessEnabled);
}

void QVXFritzBox::setStorageAccessEnabled(bool enabled)
{
    writeStorageFact(&State::storageAccessEnabled, enabled);
}

bool QVXFritzBox::storageAnalyzed() const
{
    return read(&State::storageAnalyzed);
}

void QVXFritzBox::setStorageAnalyzed(bool analyzed)
{
    if (!isCurrentRun())
        return;
    writeStorageFact(&State::storageAnalyzed, analyzed);
    emit storagePasswordChanged();
}

bool QVXFritzBox::hasStoragePassword() const
{
    return read(&State::hasStoragePassword);
}

void QVXFritzBox::setHasStoragePassword(bool has)
{
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return;
        m_state->hasStoragePassword = has;
    }
    emit storagePasswordChanged();
}

bool QVXFritzBox::dontUseStorage() const
{
    return read(&State::dontUseStorage);
}

void QVXFritzBox::setDontUseStorage(bool dontUse)
{
    writeStorageFact(&State::dontUseStorage, dontUse);
}

bool QVXFritzBox::supportsFax() const
{
    QMutexLocker lock(&m_mutex);
    return storageFactsLocked().fax;
}

bool QVXFritzBox::supportsTam() const
{
    QMutexLocker lock(&m_mutex);
    return storageFactsLocked().tam;
}

bool QVXFritzBox::isNewPhoneBookFormat() const
{
    return read(&State::newPhoneBookFormat);
}

void QVXFritzBox::setNewPhoneBookFormat(bool threeNumbers)
{
    write(&State::newPhoneBookFormat, threeNumbers);
}

// --- Records

QVariantList QVXFritzBox::availablePhonePorts() const
{
    return read(&State::ports);
}

void QVXFritzBox::setAvailablePhonePorts(const QVariantList &ports)
{
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->ports.isSharedWith(ports))
            return;
        m_state->ports = ports;
    }
    emit availablePhonePortsChanged(ports);
    postRecordsFound(QVXFritzBoxPortsFoundNotification, QVXFritzBoxPortsArrayKey, ports);
}

QVariantList QVXFritzBox::availableMSN() const
{
    return read(&State::lines);
}

void QVXFritzBox::setAvailableMSN(const QVariantList &lines)
{
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->lines.isSharedWith(lines))
            return;
        m_state->lines = lines;
    }
    emit availableMSNChanged(lines);
    postRecordsFound(QVXFritzBoxMSNFoundNotification, QVXFritzBoxMSNArrayKey, lines);
}

void QVXFritzBox::postRecordsFound(const QString &name, const QString &key, const QVariantList &records)
{
    std::shared_ptr<QVXFritzBoxDelegate> delegate;
    {
        QMutexLocker lock(&m_mutex);
        delegate = m_state->delegate.lock();
    }
    if (delegate)
        delegate->postDistributedNotification(name, {{key, records}});
}

QVariantList QVXFritzBox::availableTAM() const
{
    return read(&State::answeringMachines);
}

void QVXFritzBox::setAvailableTAM(const QVariantList &answeringMachines)
{
    StorageFacts before;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->answeringMachines.isSharedWith(answeringMachines))
            return;
        before = storageFactsLocked();
        m_state->answeringMachines = answeringMachines;
    }
    emit availableTAMChanged(answeringMachines);
    emitStorageChanges(before);
}

std::optional<QVariantList> QVXFritzBox::availablePhonebooks() const
{
    return read(&State::phoneBooks);
}

void QVXFritzBox::setAvailablePhonebooks(const std::optional<QVariantList> &phoneBooks)
{
    write(&State::phoneBooks, phoneBooks);
}

QMap<QString, QVariantList> QVXFritzBox::tr064Phonebook() const
{
    return read(&State::tr064Phonebook);
}

void QVXFritzBox::setTr064Phonebook(const QMap<QString, QVariantList> &phoneBooks)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->tr064Phonebook = phoneBooks;
}

QVariantList QVXFritzBox::phoneBook() const
{
    return read(&State::phoneBook);
}

int QVXFritzBox::countOfPhoneBook() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_state->phoneBook.size());
}

QVariantMap QVXFritzBox::objectInPhoneBookAtIndex(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_state->phoneBook.size())
        return {};
    return m_state->phoneBook.at(index).toMap();
}

void QVXFritzBox::insertObjectInPhoneBookAtIndex(const QVariantMap &entry, int index)
{
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->phoneBook.insert(std::clamp<qsizetype>(index, 0, m_state->phoneBook.size()), entry);
}

void QVXFritzBox::removeObjectFromPhoneBookAtIndex(int index)
{
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked() && index >= 0 && index < m_state->phoneBook.size())
        m_state->phoneBook.removeAt(index);
}

void QVXFritzBox::replaceObjectInPhoneBookAtIndex(int index, const QVariantMap &entry)
{
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked() && index >= 0 && index < m_state->phoneBook.size())
        m_state->phoneBook[index] = entry;
}

QVariantList QVXFritzBox::phoneBookItemsNotYetCreatedInBox() const
{
    return read(&State::notYetCreated);
}

void QVXFritzBox::setPhoneBookItemsNotYetCreatedInBox(const QVariantList &entries)
{
    write(&State::notYetCreated, entries);
}

QVariantList QVXFritzBox::phoneBookItemsNotYetDeletedInBox() const
{
    return read(&State::notYetDeleted);
}

void QVXFritzBox::setPhoneBookItemsNotYetDeletedInBox(const QVariantList &entries)
{
    write(&State::notYetDeleted, entries);
}

bool QVXFritzBox::phoneBookLoadScheduled() const
{
    return read(&State::phoneBookLoadScheduled);
}

void QVXFritzBox::setPhoneBookLoadScheduled(bool scheduled)
{
    write(&State::phoneBookLoadScheduled, scheduled);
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
            delegate = box->m_state->delegate.lock();
        }
        if (delegate)
            call(*box, *delegate);
    });
}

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

void QVXFritzBox::resetBoxInfo()
{
    StorageFacts before;
    bool hostEmpty = true;
    {
        QMutexLocker lock(&m_mutex);
        before = storageFactsLocked();
        State &s = *m_state;
        s.due = true;
        s.boxType = s.majorVersion = s.minorVersion = 0;
        s.modVersion.clear();
        s.boxTypeString.clear();
        s.storageAnalyzed = false;
        hostEmpty = s.host.isEmpty();
    }
    emitStorageChanges(before);
    if (hostEmpty)
        m_updateTimer->drop();
    else
        m_updateTimer->startAndFireIn(resetDelay);
}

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
        generation = m_state->generation;
    }
    // The run keeps the model alive until it ends, and belongs to the box of its start.
    std::thread([box = shared_from_this(), analysis, generation] {
        const QVXFritzBoxRunScope scope(*box, generation);
        analysis->analyzeBox(*box);
    }).detach();
}

void QVXFritzBox::workspaceDidWake()
{
    setUpdateInterval(wakeDelay);
}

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

// --- Passwords

QRecursiveMutex &QVXFritzBox::sessionLock()
{
    static QRecursiveMutex lock;
    return lock;
}

QString QVXFritzBox::password(bool box)
{
    QMutexLocker session(&sessionLock());
    {
        QMutexLocker lock(&m_mutex);
        const std::optional<QString> &entered = box ? m_state->enteredBoxPassword : m_state->enteredStoragePassword;
        if (entered)
            return *entered;
        const std::optional<QString> &held = box ? m_state->boxPassword : m_state->storagePassword;
        if (held)
            return *held;
    }
    const std::shared_ptr<QVXFritzBoxPasswordStore> store = QVXFritzBoxPasswordStore::current();
    const QString mainName = boxMainHostName();
    if (!store || mainName.isEmpty())
        return {};
    const Result<QString> stored = store->password(
        box ? QVXFritzBoxPasswordStore::Item::BoxPassword : QVXFritzBoxPasswordStore::Item::StoragePassword, mainName);
    if (!stored.ok()) {
        Log::error(tag, QStringLiteral("some error on keychain operation: %1 (%2)")
                            .arg(stored.error().code())
                            .arg(stored.error().localizedDescription()));
        return {};
    }
    return *stored;
}

VoidResult QVXFritzBox::setPassword(bool box, const QString &password)
{
    const QString method = box ? QStringLiteral("setBoxPassword") : QStringLiteral("setStoragePassword");
    QMutexLocker session(&sessionLock());
    if (!isCurrentRun())
        return boxChanged();
    const std::shared_ptr<QVXFritzBoxPasswordStore> store = QVXFritzBoxPasswordStore::current();
    if (!store)
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoPasswordStore,
                        QStringLiteral("This program keeps no passwords."));
    const QString mainName = boxMainHostName();
    if (mainName.isEmpty())
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorBadParameter,
                        QStringLiteral("A password needs the box's host name."));
    const VoidResult stored = store->setPassword(
        box ? QVXFritzBoxPasswordStore::Item::BoxPassword : QVXFritzBoxPasswordStore::Item::StoragePassword, mainName,
        password);
    if (!stored.ok()) {
        // What the user typed and what is held stay, so the box keeps working this session.
        Log::error(tag, QStringLiteral("%1: err %2 (%3)")
                            .arg(method)
                            .arg(stored.error().code())
                            .arg(stored.error().localizedDescription()));
        return stored;
    }
    {
        QMutexLocker lock(&m_mutex);
        (box ? m_state->boxPassword : m_state->storagePassword).reset();
        (box ? m_state->enteredBoxPassword : m_state->enteredStoragePassword).reset();
    }
    if (!box)
        emit storagePasswordChanged();
    return {};
}

QString QVXFritzBox::boxPassword()
{
    return password(true);
}

VoidResult QVXFritzBox::setBoxPassword(const QString &password)
{
    return setPassword(true, password);
}

QString QVXFritzBox::storagePassword()
{
    return password(false);
}

VoidResult QVXFritzBox::setStoragePassword(const QString &password)
{
    return setPassword(false, password);
}

void QVXFritzBox::resetBoxPassword()
{
    orderFrontPasswordPanel();
}

void QVXFritzBox::resetStoragePassword()
{
    orderFrontStoragePasswordPanel();
}

QString QVXFritzBox::ftpLogin()
{
    if (!hasStoragePassword())
        return {};
    const QString password = storagePassword();
    return password.isEmpty() ? QString() : QStringLiteral("ftpuser:") + password;
}

std::optional<QString> QVXFritzBox::enteredBoxPassword() const
{
    return read(&State::enteredBoxPassword);
}

void QVXFritzBox::setEnteredBoxPassword(const std::optional<QString> &password)
{
    QMutexLocker session(&sessionLock());
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked())
        m_state->enteredBoxPassword = password;
}

bool QVXFritzBox::storeBoxPasswordInKeychain() const
{
    return read(&State::storeBoxPasswordInKeychain);
}

void QVXFritzBox::setStoreBoxPasswordInKeychain(bool store)
{
    write(&State::storeBoxPasswordInKeychain, store);
}

std::optional<QString> QVXFritzBox::enteredStoragePassword() const
{
    return read(&State::enteredStoragePassword);
}

void QVXFritzBox::setEnteredStoragePassword(const std::optional<QString> &password)
{
    QMutexLocker session(&sessionLock());
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked())
        m_state->enteredStoragePassword = password;
}

bool QVXFritzBox::storeStoragePasswordInKeychain() const
{
    return read(&State::storeStoragePasswordInKeychain);
}

void QVXFritzBox::setStoreStoragePasswordInKeychain(bool store)
{
    write(&State::storeStoragePasswordInKeychain, store);
}

VoidResult QVXFritzBox::acceptEnteredPassword(bool box)
{
    QMutexLocker session(&sessionLock());
    std::optional<QString> entered;
    bool store = false;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return {};
        entered = box ? m_state->enteredBoxPassword : m_state->enteredStoragePassword;
        store = box ? m_state->storeBoxPasswordInKeychain : m_state->storeStoragePasswordInKeychain;
    }
    if (!entered)
        return {};
    if (store)
        return setPassword(box, *entered);
    {
        QMutexLocker lock(&m_mutex);
        (box ? m_state->boxPassword : m_state->storagePassword) = entered;
        (box ? m_state->enteredBoxPassword : m_state->enteredStoragePassword).reset();
    }
    if (!box)
        emit storagePasswordChanged();
    return {};
}

VoidResult QVXFritzBox::acceptEnteredBoxPassword()
{
    return acceptEnteredPassword(true);
}

VoidResult QVXFritzBox::acceptEnteredStoragePassword()
{
    return acceptEnteredPassword(false);
}

void QVXFritzBox::forgetEnteredPasswords()
{
    QMutexLocker session(&sessionLock());
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->enteredBoxPassword.reset();
    m_state->enteredStoragePassword.reset();
}

QDateTime QVXFritzBox::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime QVXFritzBox::distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}
