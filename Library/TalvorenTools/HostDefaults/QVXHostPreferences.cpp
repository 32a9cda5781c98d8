/*
 * Reads and writes one property list per application domain in the host defaults folder. Reading
 * accepts any domain with a plain name, but writing is limited to the fax domain, whose entries
 * checkFaxValue() tests on the way in and on the way out. QVXHPSetValue() changes a single key by
 * reading the whole dictionary under a folder lock and writing it back, while read() takes no
 * lock. storedDomain() maps the system fax domain to the fax domain, so both names lead to the
 * same file.
 */
#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"

#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace QVXHostPreferences {

namespace {

QVXError preferencesError(int code, const QString &text)
{
    return QVXError(QVXHostPreferencesErrorDomain, code, text);
}

// Holds an exclusive lock on the folder while a writer reads and replaces a
// file, so two writers cannot lose each other's values.
class FolderLock
{
public:
    // The folder is locked because the file itself may not exist yet. flock() waits until another
    // holder lets go.
    explicit FolderLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        // Closing the descriptor also releases the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time and end the lock early.
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A missing file is an empty dictionary, which lets the first write create it. A damaged file is
// an error, so a writer stops instead of replacing it with a single key.
Result<QVariantMap> readRaw(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QVariantMap();
    const Result<QVariant> document = PropertyList::readFile(path);
    if (!document.ok() || document->typeId() != QMetaType::QVariantMap)
        return preferencesError(QVXHostPreferencesErrorDamagedFile,
                                QStringLiteral("The settings file \"%1\" is damaged: %2")
                                    .arg(path, document.ok() ? QStringLiteral("not a dictionary")
                                                             : document.error().localizedDescription()));
    return document->toMap();
}

} // namespace

QString storedDomain(const QString &applicationID)
{
    return applicationID == QVXSystemFaxPreferencesDomain ? QVXFaxDefaultsDomain : applicationID;
}

QString fileFor(const QString &applicationID)
{
    const QString domain = storedDomain(applicationID);
    // The domain becomes a file name, so anything but a plain component is refused. read() takes
    // the empty path as an empty domain.
    if (!Paths::isPlainComponent(domain) || domain.startsWith(QLatin1Char('.')))
        return {};
    return Paths::hostDefaultsFolder() + QLatin1Char('/') + domain + QStringLiteral(".plist");
}

VoidResult checkFaxValue(const QString &key, const QVariant &value)
{
    static const QStringList keys = {QVXFaxTelephoneCountryKey, QVXFaxCallingMSNKey, QVXFaxCAPIControllerTypeKey,
                                     QVXFaxLocalHeaderInfoKey, QVXFaxNumberKey};
    // The key is tested before the value, so the error code tells an unknown key from a bad value;
    // QVXHPSetValue() relies on that when removing.
    if (!keys.contains(key))
        return preferencesError(QVXHostPreferencesErrorUnknownKey,
                                QStringLiteral("\"%1\" is no setting of the fax backend").arg(key));
    if (value.typeId() != QMetaType::QString)
        return preferencesError(QVXHostPreferencesErrorBadValue, QStringLiteral("The setting \"%1\" takes text").arg(key));
    const QString text = value.toString();
    // \"DE\" and \"de\" pass, \"DEU\" does not. The text is checked but not changed, so its case
    // is stored as given.
    if (key == QVXFaxTelephoneCountryKey) {
        static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
        if (!twoLetters.match(text).hasMatch())
            return preferencesError(QVXHostPreferencesErrorBadValue,
                                    QStringLiteral("\"%1\" is no two-letter country code").arg(text));
    }
    if (key == QVXFaxCAPIControllerTypeKey
        && !QStringList {QVXCapiCtrlS0Extern, QVXCapiCtrlAnalogExtern, QVXCapiCtrlVoIP}.contains(text))
        return preferencesError(QVXHostPreferencesErrorBadValue, QStringLiteral("\"%1\" is no line type").arg(text));
    return {};
}

Result<QVariantMap> read(const QString &applicationID)
{
    const QString path = fileFor(applicationID);
    if (path.isEmpty())
        return QVariantMap();
    Result<QVariantMap> values = readRaw(path);
    // Errors and the entries of other domains are handed on unchecked.
    if (!values.ok() || storedDomain(applicationID) != QVXFaxDefaultsDomain)
        return values;
    // A bad entry is logged and left out, so one wrong value does not cost the caller the others.
    QVariantMap checked;
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
        if (const VoidResult valid = checkFaxValue(it.key(), it.value()); valid.ok())
            checked.insert(it.key(), it.value());
        else
            Log::error(QStringLiteral("QVXHostDefaults"), QStringLiteral("%1 in %2").arg(valid.error().localizedDescription(), path));
    }
    return checked;
}

} // namespace QVXHostPreferences

VoidResult QVXHPPrepare()
{
    // The leading 2 is the set-group-ID bit: files created in the folder take over its group,
    // whose members may write there.
    return Paths::ensureFolder(Paths::hostDefaultsFolder(), 02775);
}

VoidResult QVXHPSetValue(const QString &key, const QVariant &value, const QString &applicationID)
{
    using namespace QVXHostPreferences;
    if (storedDomain(applicationID) != QVXFaxDefaultsDomain)
        return preferencesError(QVXHostPreferencesErrorDomainNotWritable,
                                QStringLiteral("The settings of \"%1\" cannot be changed here").arg(applicationID));
    const bool removing = !value.isValid() || value.isNull();
    // Any known key may be removed; a value must fit its key.
    const VoidResult valid = checkFaxValue(key, value);
    // Removing passes an invalid or null value, which can fail as a bad value; that is ignored
    // here, while an unknown key is still refused.
    if (!valid.ok() && (!removing || valid.error().code() == QVXHostPreferencesErrorUnknownKey))
        return valid;
    if (const VoidResult prepared = QVXHPPrepare(); !prepared.ok())
        return prepared;

    const QString path = fileFor(applicationID);
    // Taken after the folder is ensured, since it must exist to be opened, and held until the
    // function returns. If two writers set different keys, the second waits and then reads the
    // first one's value before adding its own.
    FolderLock lock(Paths::hostDefaultsFolder());
    if (!lock.held())
        return posixError(errno, QStringLiteral("Cannot lock the settings folder \"%1\"").arg(Paths::hostDefaultsFolder()));
    // Read without the filter of read(), so entries that fail the check are written back untouched
    // instead of being lost.
    Result<QVariantMap> values = readRaw(path);
    if (!values.ok())
        return values.error();
    if (removing)
        values->remove(key);
    else
        values->insert(key, value);
    // Mode 0644 lets every user read the settings but only the file's owner write to it. The error
    // keeps its domain and code; only the text is put in context.
    if (const VoidResult written = PropertyList::writeFile(path, *values, 0644); !written.ok())
        return QVXError(written.error().domain(), written.error().code(),
                        QStringLiteral("The fax settings could not be saved for all users: %1")
                            .arg(written.error().localizedDescription()));
    return {};
}
