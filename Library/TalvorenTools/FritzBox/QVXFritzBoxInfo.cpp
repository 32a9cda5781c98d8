// The per-box folder and the property list "boxInfo" in it.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

// These strings are the file format: after renaming one, the value in existing files counts as
// missing and its default is taken.
const QString languageKey = QStringLiteral("boxLanguageCode");
const QString encodingKey = QStringLiteral("encoding");
const QString callsListFilenameKey = QStringLiteral("callsListFilename");
const QString portsKey = QStringLiteral("availablePhonePorts");
const QString linesKey = QStringLiteral("availableMSN");
const QString answeringMachinesKey = QStringLiteral("availableTAM");
const QString usePSTNKey = QStringLiteral("usePSTN");
const QString usePOTSKey = QStringLiteral("usePOTS");
const QString hasStoragePasswordKey = QStringLiteral("hasStoragePassword");
const QString storageAnalyzedKey = QStringLiteral("storageAnalyzed");
const QString storageAccessEnabledKey = QStringLiteral("storageAccessEnabled");
const QString loginTypeKey = QStringLiteral("loginType");
const QString phoneBooksKey = QStringLiteral("availablePhonebooks");
const QString newPhoneBookFormatKey = QStringLiteral("isNewPhoneBookFormat");

QString boxInfoPath(const QString &folder)
{
    return folder + QStringLiteral("/boxInfo.plist");
}

// The file may be old or damaged: a value of the wrong kind counts as missing.
class BoxInfoReader
{
public:
    explicit BoxInfoReader(QVariantMap values) : m_values(std::move(values)) {}

    // No value means missing or of another kind, while a stored empty string comes back as such.
    // The caller picks the default.
    std::optional<QString> string(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }

    // Only a 64-bit integer counts; a number stored as text or as a real reads as 0. A missing
    // value and a stored 0 look the same to the caller.
    qint64 integer(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        return value.typeId() == QMetaType::LongLong ? value.toLongLong() : 0;
    }

    // A missing flag reads as false.
    bool flag(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        return value.typeId() == QMetaType::Bool && value.toBool();
    }

    // Only the elements that are records.
    std::optional<QVariantList> records(const QString &key) const
    {
        const QVariant value = m_values.value(key);
        if (value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        // Other elements are dropped and the order is kept: a record, a string and a record give
        // two records. A list without records gives an empty list, not "missing".
        QVariantList records;
        for (const QVariant &element : value.toList()) {
            if (element.typeId() == QMetaType::QVariantMap)
                records.append(element);
        }
        return records;
    }

private:
    QVariantMap m_values;
};

// Clamps before narrowing, since a plain cast would wrap: 4294967297 would turn into 1, but here
// gives 2147483647. Negative numbers become 0.
int boundedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

// Gives no value only when there is no application support folder at all. An empty or unsuitable
// serial leads to that shared folder itself. When the folder cannot be created, this is logged and
// the path is returned all the same, so the read or write that follows reports the failure.
std::optional<QString> QVXFritzBox::applicationSupportFolderForSerial(const QString &serial)
{
    QString folder = Paths::applicationSupportFolder();
    if (folder.isEmpty())
        return std::nullopt;
    // Tested here too, because the serial is a parameter and need not have come through
    // setTr064Serial().
    if (!serial.isEmpty() && Paths::isPlainComponent(serial))
        folder += u'/' + serial;
    // The folder holds the user's calls and messages.
    if (const VoidResult made = Paths::ensureFolder(folder, 0700); !made.ok())
        Log::error(tag, QStringLiteral("cannot create %1: %2").arg(folder, made.error().localizedDescription()));
    return folder;
}

// Fills the model from the file of the box whose serial is set, so the serial must be known first.
// The run is checked at both ends, as the box can be replaced while the values are being set.
bool QVXFritzBox::loadBoxInfo()
{
    if (!isCurrentRun())
        return false;
    const std::optional<QString> folder = applicationSupportFolderForSerial(tr064Serial());
    if (!folder)
        return false;
    const Result<QVariant> document = PropertyList::readFile(boxInfoPath(*folder));
    // Up to here nothing has been changed, so a missing or unreadable file leaves the model as it
    // was.
    if (!document.ok() || document->typeId() != QMetaType::QVariantMap)
        return false;
    const BoxInfoReader info(document->toMap());

    // From here on a missing entry sets its default instead of being skipped; otherwise a value
    // from before the load would remain and mix with the file's.
    setBoxLanguageCode(info.string(languageKey).value_or(QStringLiteral("de")));
    setBoxType(boundedInt(info.integer(QVXFritzBoxBoxTypeKey)));
    setMajorVersion(boundedInt(info.integer(QVXFritzBoxMajorVersionKey)));
    setMinorVersion(boundedInt(info.integer(QVXFritzBoxMinorVersionKey)));
    setModVersion(info.string(QVXFritzBoxModVersionKey).value_or(QString()));
    setBoxTypeString(info.string(QVXFritzBoxTypeStringKey).value_or(QString()));
    // A missing entry reads as 0 and so ends up as UTF-8, as do negative and unknown numbers.
    const qint64 encodingNumber = info.integer(encodingKey);
    setEncoding(TextCodec::isKnown(TextCodec::StringEncoding(encodingNumber)) && encodingNumber > 0
                    ? TextCodec::StringEncoding(encodingNumber)
                    : TextCodec::UTF8);
    setCallsListFilename(info.string(callsListFilenameKey).value_or(QStringLiteral("FRITZ!Box_Anrufliste.csv")));
    setAvailablePhonePorts(info.records(portsKey).value_or(QVariantList()));
    setAvailableMSN(info.records(linesKey).value_or(QVariantList()));
    setAvailableTAM(info.records(answeringMachinesKey).value_or(QVariantList()));
    setUsePSTN(info.flag(usePSTNKey));
    setUsePOTS(info.flag(usePOTSKey));
    setHasStoragePassword(info.flag(hasStoragePasswordKey));
    setStorageAnalyzed(info.flag(storageAnalyzedKey));
    setStorageAccessEnabled(info.flag(storageAccessEnabledKey));
    // Handed over without a default, so "no list known" stays distinct from an empty list.
    setAvailablePhonebooks(info.records(phoneBooksKey));
    setNewPhoneBookFormat(info.flag(newPhoneBookFormatKey));
    // False here means the box changed during the load, even though the file itself was good.
    return isCurrentRun();
}

// Without a folder this reports success and writes nothing; a replaced box is an error instead.
VoidResult QVXFritzBox::saveBoxInfo()
{
    if (!isCurrentRun())
        return boxChanged();
    const std::optional<QString> folder = applicationSupportFolderForSerial(tr064Serial());
    if (!folder)
        return {};
    // Numbers are widened to qint64 because BoxInfoReader::integer() takes no other kind. Type and
    // versions come from getters that answer 0 while an analysis is due, so a save in that state
    // stores zeros. Each getter locks for itself, so the map is not one snapshot; this is why the
    // run is checked again below.
    QVariantMap info{
        {languageKey, boxLanguageCode()},
        {QVXFritzBoxBoxTypeKey, qint64(boxType())},
        {QVXFritzBoxMajorVersionKey, qint64(majorVersion())},
        {QVXFritzBoxMinorVersionKey, qint64(minorVersion())},
        {encodingKey, qint64(encoding())},
        {callsListFilenameKey, callsListFilename()},
        {portsKey, availablePhonePorts()},
        {linesKey, availableMSN()},
        {answeringMachinesKey, availableTAM()},
        {usePSTNKey, usePSTN()},
        {usePOTSKey, usePOTS()},
        {hasStoragePasswordKey, hasStoragePassword()},
        {storageAnalyzedKey, storageAnalyzed()},
        {storageAccessEnabledKey, storageAccessEnabled()},
        {loginTypeKey, qint64(loginType())},
        {newPhoneBookFormatKey, isNewPhoneBookFormat()},
    };
    // A null string means unknown and leaves the key out, which loads as null again; an empty but
    // non-null string is written.
    if (const QString mod = modVersion(); !mod.isNull())
        info.insert(QVXFritzBoxModVersionKey, mod);
    if (const QString typeString = boxTypeString(); !typeString.isNull())
        info.insert(QVXFritzBoxTypeStringKey, typeString);
    // An unknown list leaves no key, while an empty one is stored, matching what loadBoxInfo()
    // tells apart.
    if (const std::optional<QVariantList> phoneBooks = availablePhonebooks())
        info.insert(phoneBooksKey, *phoneBooks);
    // The values above must all be this box's.
    if (!isCurrentRun())
        return boxChanged();
    // Readable by the owner only, like the folder around it.
    const VoidResult written = PropertyList::writeFile(boxInfoPath(*folder), info, 0600);
    if (!written.ok())
        Log::error(tag, QStringLiteral("boxInfo not written: %1").arg(written.error().localizedDescription()));
    return written;
}
