/*
 * Keeps the settings of one domain in memory and mirrors each change into a property-list file.
 * The constructor loads the file once; reads then take the stored value, else the registered
 * default, and the typed readers convert what they get. setValue() checks key and value, changes
 * the map and the file under one mutex, and tells the observers after releasing it; remove() takes
 * the same path with an invalid value. Changes that another process makes in the file later do not
 * reach the values held here. A second mutex guards the shared instance.
 */
#include "Platform/UserDefaults.h"

#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

namespace {

const QString LogTag = QStringLiteral("UserDefaults");

// Read callback of the QSettings format. Returning false makes QSettings report a format error;
// the map is then left as it was.
bool readPropertyList(QIODevice &device, QSettings::SettingsMap &map)
{
    const Result<QVariant> parsed = PropertyList::parse(device.readAll());
    if (!parsed.ok() || parsed->typeId() != QMetaType::QVariantMap)
        return false;
    map = parsed->toMap();
    return true;
}

bool writePropertyList(QIODevice &device, const QSettings::SettingsMap &map)
{
    const Result<QByteArray> document = PropertyList::serialize(QVariant(map));
    // A short write counts as a failure too, so that a cut-off file is not reported as saved.
    return document.ok() && device.write(*document) == document->size();
}

QSettings::Format propertyListFormat()
{
    // Registered once per process, because each registerFormat() call uses up another of the few
    // custom formats QSettings has.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("plist"), readPropertyList, writePropertyList, Qt::CaseSensitive);
    return format;
}

// QSettings reads "/" and "\" as group separators and would store such a key under another name.
bool isUsableKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(QLatin1Char('/')) && !key.contains(QLatin1Char('\\'));
}

// Bool does not count as a number here, so callers test for it separately.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// As text settings are read elsewhere on the desktop: leading blanks, signs and
// zeros are skipped; "Y", "y", "T", "t" or a digit 1-9 means true.
bool textMeansTrue(const QString &text)
{
    // The first character that is not skipped decides: "YES" and "-01" give true, "on" and "0.5"
    // give false. Text with nothing but skipped characters, such as "000", is false.
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('0'))
            continue;
        return QStringLiteral("YyTt123456789").contains(c);
    }
    return false;
}

// Guards standardDefaults. It is held while the first instance is built and loads its file, so
// nothing on that path may call standard() or install().
std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardDefaults;

} // namespace

// The path is built from m_domain, not from the parameter that was moved out, so m_domain must
// stay declared before m_path in the class.
UserDefaults::UserDefaults(QString domain, QString folder)
    : m_domain(std::move(domain)),
      m_path(QDir(folder).filePath(m_domain + QStringLiteral(".plist")))
{
    // Needs no lock, since no other thread can know the object yet.
    load();
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    std::lock_guard lock(standardMutex);
    if (!standardDefaults)
        standardDefaults = std::make_shared<UserDefaults>(QVXParlovoSuiteDomain, Paths::userConfigFolder());
    return standardDefaults;
}

void UserDefaults::install(std::shared_ptr<UserDefaults> defaults)
{
    std::lock_guard lock(standardMutex);
    // Holders of the earlier instance keep it alive and go on using it; only later calls of
    // standard() get the new one.
    standardDefaults = std::move(defaults);
}

void UserDefaults::load()
{
    // No file means no stored values yet; the first successful write creates it.
    if (!QFile::exists(m_path))
        return;
    const Result<QVariant> contents = PropertyList::readFile(m_path);
    if (contents.ok() && contents->typeId() == QMetaType::QVariantMap) {
        m_stored = contents->toMap();
        return;
    }
    // Keep an unreadable file for inspection instead of overwriting it with the next change.
    const QString aside = m_path + QStringLiteral(".unreadable");
    // QFile::rename() does not overwrite, so an older copy has to go first. Only the latest
    // unreadable file is kept.
    QFile::remove(aside);
    const bool moved = QFile::rename(m_path, aside);
    Log::error(LogTag, QStringLiteral("%1 is no settings file (%2); %3")
                           .arg(m_path,
                                contents.ok() ? QStringLiteral("not a dictionary") : contents.error().localizedDescription(),
                                moved ? QStringLiteral("kept as ") + aside : QStringLiteral("it could not be moved aside")));
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QList<Change> changes;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            // Read before the insert, which may change what the key answers.
            const QVariant before = valueLocked(it.key());
            m_registered.insert(it.key(), it.value());
            // A stored value hides the default, so observers hear only of keys whose visible value
            // changes: a default going from 1 to 2 is announced, unless a value is stored for that
            // key.
            if (!m_stored.contains(it.key()) && before != it.value())
                changes.append({it.key(), it.value()});
        }
    }
    // Done after the lock is released: QMutex is not recursive by default, so an observer calling
    // value() would otherwise block its own thread.
    for (const Change &change : changes)
        m_observers.notify(change);
}

// Call with m_mutex held. It takes no lock itself, so that setValue() and registerDefaults() can
// use it inside their own locked sections.
QVariant UserDefaults::valueLocked(const QString &key) const
{
    const auto stored = m_stored.constFind(key);
    return stored != m_stored.cend() ? *stored : m_registered.value(key);
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return valueLocked(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_stored.contains(key);
}

QString UserDefaults::stringValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // QVariant would turn a bool into "true" or "false"; "1" and "0" agree with what
    // integerValue() answers.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumber(v))
        return v.toString();
    return {};
}

bool UserDefaults::boolValue(const QString &key) const { return boolFromValue(value(key)); }

bool UserDefaults::boolFromValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString)
        return textMeansTrue(v.toString());
    return false;
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    // The cast cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return static_cast<qint64>(v.toDouble());
    if (isNumber(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 number = v.toString().trimmed().toLongLong(&ok);
        // "42" is read as an integer; "3.9" is not one, goes through double and gives 3; text that
        // is no number gives 0.
        return ok ? number : static_cast<qint64>(v.toString().trimmed().toDouble());
    }
    return 0;
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumber(v))
        return v.toDouble();
    // Qt reads this in the C locale, so "1.5" gives 1.5, but "1,5" is no number and gives 0.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return 0;
}

QVariantList UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QStringList UserDefaults::stringArrayValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant &element : v.toList()) {
        // All or nothing: one element of another type gives an empty list rather than a shortened
        // one.
        if (element.typeId() != QMetaType::QString)
            return {};
        strings.append(element.toString());
    }
    return strings;
}

QVariantMap UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

VoidResult UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!isUsableKey(key))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                        QStringLiteral("\"%1\" cannot name a setting.").arg(key));
    // A trial serialization before anything changes, so a value that cannot be stored reaches
    // neither the map nor the file. An invalid value skips it, since it means removal.
    if (value.isValid()) {
        const Result<QByteArray> representable = PropertyList::serialize(value);
        if (!representable.ok())
            return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorNotRepresentable,
                            QStringLiteral("The value for the setting \"%1\" cannot be stored: %2")
                                .arg(key, representable.error().localizedDescription()));
    }

    VoidResult written;
    QVariant now;
    {
        QMutexLocker lock(&m_mutex);
        if (value.isValid())
            m_stored.insert(key, value);
        else
            m_stored.remove(key);
        // After a removal this is the registered default, which is what observers are to be told.
        now = valueLocked(key);
        // Still under the mutex, so that when two threads set the same key, file and memory end
        // with the same value.
        written = write(key, value);
    }
    if (!written.ok())
        Log::error(LogTag, written.error().localizedDescription());
    m_observers.notify({key, now});
    return written;
}

VoidResult UserDefaults::remove(const QString &key)
{
    return setValue(key, QVariant());
}

VoidResult UserDefaults::write(const QString &key, const QVariant &value)
{
    const VoidResult folder = Paths::ensureFolder(QFileInfo(m_path).absolutePath(), 0700);
    if (!folder.ok())
        return folder;
    // A fresh QSettings per call that changes one key only; the other keys stay as the file has
    // them, even if another process wrote them.
    QSettings settings(m_path, propertyListFormat());
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    // Written here rather than by the destructor, because only then can status() tell the caller
    // of a failure.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("The settings file %1 could not be written.").arg(m_path));
    return {};
}

Subscription UserDefaults::observe(const QString &key, Observer observer, Observe when)
{
    // Shared so that the subscription and the first call below run the same function object with
    // the same captured state. The observer must not be empty, since calling an empty
    // std::function throws.
    auto shared = std::make_shared<Observer>(std::move(observer));
    Subscription subscription = m_observers.add([key, shared](const Change &change) {
        // One list serves the observers of all keys, so each entry filters for its own.
        if (change.key == key)
            (*shared)(change.value);
    });
    // Subscribed first, read second: a change by another thread in between may be reported twice,
    // but it is not missed.
    if (when == Observe::InitialAndNewValues)
        (*shared)(value(key));
    return subscription;
}
