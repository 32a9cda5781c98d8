// The application's tables: read once from the resources built into the library.
#include "Library/TalvorenTools/Numbering/QVXTelephoneCountryTable.h"

#include "Platform/Log.h"
#include "Platform/PropertyList.h"

#include <QFile>

static void initialiseNumberingResources()
{
    // The resources live in a static library: nothing else would pull them in.
    Q_INIT_RESOURCE(QVXTelephoneNumberingTables);
}

namespace {

const QString LogTag = QStringLiteral("QVXTelephoneNumbering");

// The document of a resource file; an invalid QVariant when it is missing or malformed.
QVariant readResource(const QString &name, const QString &missingMessage)
{
    initialiseNumberingResources();
    const QString path = QStringLiteral(":/TalvorenTools/Numbering/") + name;
    if (!QFile::exists(path)) {
        Log::error(LogTag, missingMessage);
        return {};
    }
    Result<QVariant> document = PropertyList::readFile(path);
    if (!document.ok()) {
        Log::error(LogTag, QStringLiteral("%1: %2").arg(name, document.error().localizedDescription()));
        return {};
    }
    return *document;
}

} // namespace

namespace QVXTelephoneNumberingTables {

const QVXTelephoneCountryTable &countries()
{
    static const QVXTelephoneCountryTable table = [] {
        const QString name = QStringLiteral("QVXTelephoneNumbering.plist");
        const QVariant document = readResource(name, QStringLiteral("Telephone country description file not found!"));
        return QVXTelephoneCountryTable(document.toList(), name);
    }();
    return table;
}

const QVXTelephoneAreaTable &areas()
{
    static const QVXTelephoneAreaTable table = [] {
        const QString name = QStringLiteral("QVXPhoneNumberLookup.plist");
        return areaTableFromDocument(readResource(name, QStringLiteral("Area code file not found!")), name);
    }();
    return table;
}

const QVXCarrierPrefixTable &carrierPrefixes()
{
    static const QVXCarrierPrefixTable table = [] {
        const QString name = QStringLiteral("CarrierPrefixes.plist");
        return carrierPrefixTableFromDocument(readResource(name, QStringLiteral("Carrier prefix file not found!")), name);
    }();
    return table;
}

} // namespace QVXTelephoneNumberingTables
