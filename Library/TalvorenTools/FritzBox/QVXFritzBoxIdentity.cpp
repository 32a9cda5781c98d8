/*
 * Gives access to what is known about a box and to how far its analysis has come, all kept in one
 * state object guarded by m_mutex. While an analysis is due, the type and version getters answer 0
 * or a null string whatever is stored, but the serial stays readable. Plain fields go through
 * read() and write(). Setters that announce a change lock by hand, drop a stale or unchanged
 * value, and emit their signal only once the lock is gone.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

bool isAsciiAlphanumeric(QChar c)
{
    // Compares code points instead of asking QChar, whose letter and digit tests also accept
    // characters of other scripts.
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A serial becomes a folder name.
bool isPlainSerial(const QString &serial)
{
    // An empty serial passes, since all_of holds for an empty range: it means "no serial" and is
    // not worth an error. Dots and slashes fail, so neither ".." nor a nested path can become the
    // folder name.
    if (serial.size() > 64)
        return false;
    return std::all_of(serial.cbegin(), serial.cend(),
                       [](QChar c) { return isAsciiAlphanumeric(c) || c == u'-' || c == u'_'; });
}

} // namespace

QVXFritzBoxIdentity QVXFritzBox::identity() const
{
    QMutexLocker lock(&m_mutex);
    if (!isDueLocked())
        return m_state->identity;
    QVXFritzBoxIdentity due;
    // The serial survives because loadBoxInfo() and saveBoxInfo() find the box's folder by it.
    due.tr064Serial = m_state->identity.tr064Serial;
    return due;
}

// The caller must already hold m_mutex; this method does not lock.
bool QVXFritzBox::isDueLocked() const
{
    return m_state->due;
}

int QVXFritzBox::boxType() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? 0 : m_state->identity.boxType;
}

void QVXFritzBox::setBoxType(int type)
{
    write(&State::identity, &QVXFritzBoxIdentity::boxType, type);
}

int QVXFritzBox::majorVersion() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? 0 : m_state->identity.majorVersion;
}

void QVXFritzBox::setMajorVersion(int version)
{
    write(&State::identity, &QVXFritzBoxIdentity::majorVersion, version);
}

int QVXFritzBox::minorVersion() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? 0 : m_state->identity.minorVersion;
}

void QVXFritzBox::setMinorVersion(int version)
{
    write(&State::identity, &QVXFritzBoxIdentity::minorVersion, version);
}

QString QVXFritzBox::modVersion() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? QString() : m_state->identity.modVersion;
}

void QVXFritzBox::setModVersion(const QString &version)
{
    write(&State::identity, &QVXFritzBoxIdentity::modVersion, version);
}

QString QVXFritzBox::boxTypeString() const
{
    QMutexLocker lock(&m_mutex);
    return isDueLocked() ? QString() : m_state->identity.boxTypeString;
}

void QVXFritzBox::setBoxTypeString(const QString &name)
{
    write(&State::identity, &QVXFritzBoxIdentity::boxTypeString, name);
}

// Packs both numbers into one that can be compared: 7 and 29 give 7029. The order holds as long as
// the minor version stays below 1000. Unlike majorVersion() and minorVersion(), this reads the
// stored numbers even while an analysis is due.
int QVXFritzBox::firmwareVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_state->identity.majorVersion * 1000 + m_state->identity.minorVersion;
}

QVariantMap QVXFritzBox::firmwareDescription() const
{
    QMutexLocker lock(&m_mutex);
    return {{QVXFritzBoxMajorVersionKey, m_state->identity.majorVersion}, {QVXFritzBoxMinorVersionKey, m_state->identity.minorVersion}};
}

QString QVXFritzBox::tr064Serial() const
{
    return read(&State::identity, &QVXFritzBoxIdentity::tr064Serial);
}

void QVXFritzBox::setTr064Serial(const QString &serial)
{
    QString accepted = serial;
    if (!isPlainSerial(serial)) {
        Log::error(tag, QStringLiteral("serial number '%1' is no plain name, taken as none").arg(Log::excerpt(serial, 80)));
        // A refused serial replaces the former one with an empty string, so the box does not go on
        // under the old serial.
        accepted.clear();
    }
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked() || m_state->identity.tr064Serial == accepted)
            return;
        m_state->identity.tr064Serial = accepted;
    }
    // Emitted outside the lock, because a directly connected slot may call getters that take the
    // same mutex. It carries the accepted serial, which can differ from the argument.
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
    // A number outside 0 to 2 is ignored and the former type stays.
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
        // Setting the same value again emits nothing, so listeners hear only of real changes.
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

// The caller gets its own shared pointer, so the client outlives a setTr064() that replaces it
// during use.
std::shared_ptr<TR064> QVXFritzBox::tr064() const
{
    return read(&State::tr064);
}

void QVXFritzBox::setTr064(std::shared_ptr<TR064> client)
{
    write(&State::tr064, std::move(client));
}

