/*
 * Fills a call record with the texts shown for it, and finds display names for country codes. The
 * record is changed in place: its connection type selects the captions and its channel the name of
 * the line, which is put into the header. Caption texts pass through the localization functions
 * before they are stored.
 */
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorLabels.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Platform/Localized.h"

#include <QLocale>

namespace FritzMonitorLabels {

namespace {

struct Captions
{
    const char *remote; // nullptr: left as it is
    const char *local;
    const char *header;
};

Captions captionsFor(int type)
{
    switch (type) {
    case QVXFritzMonitorConnectionRingType:
        return {"Anruf von:", "Fuer:", "Ankommender Ruf (%@)"};
    case QVXFritzMonitorConnectionDialType:
        return {"Anruf bei:", "Mit:", "Ausgehender Ruf (%@)"};
    case QVXFritzMonitorConnectionIncomingConnectedType:
        return {"Verbunden mit:", "Ueber:", "Ankommender Ruf (%@)"};
    case QVXFritzMonitorConnectionOutgoingConnectedType:
        return {"Verbunden mit:", "Ueber:", "Ausgehender Ruf (%@)"};
    default:
        // For other types the null captions leave the labels already in the record untouched, so
        // an ended call keeps those of its earlier state. This header has no placeholder, so the
        // line name does not appear.
        return {nullptr, nullptr, "Verbindung beendet"};
    }
}

} // namespace

QString lineText(const QString &channel)
{
    // Only the prefix counts: "SIP0" gives the Internet text, and any other channel, even an empty
    // one, the landline text.
    return Localized::string(channel.startsWith(QLatin1String("SIP")) ? QStringLiteral("Internet")
                                                                       : QStringLiteral("Festnetz"));
}

void fillCommonInformation(QVariantMap &record)
{
    record.remove(QVXFritzMonitorIsDuplicateMessageKey);
    const QString line = lineText(record.value(QVXFritzMonitorConnectionChannelKey).toString());
    // Without a finished lookup the number itself stands in for the caller's details. After one
    // these fields are left alone, or the names found would be overwritten.
    if (!record.value(QVXFritzMonitorDidLookupKey).toBool()) {
        const QString number = record.value(QVXFritzMonitorRemoteNumberKey).toString();
        record.insert(QVXFritzMonitorRemoteInfoKey, number.isEmpty() ? Localized::string(QStringLiteral("Unbekannt")) : number);
        record.insert(QVXFritzMonitorAdditionalRemoteInfoKey, QString());
    }
    const Captions captions = captionsFor(record.value(QVXFritzMonitorConnectionTypeKey).toInt());
    if (captions.remote)
        record.insert(QVXFritzMonitorRemoteLabelKey, Localized::string(QString::fromUtf8(captions.remote)));
    if (captions.local)
        record.insert(QVXFritzMonitorLocalLabelKey, Localized::string(QString::fromUtf8(captions.local)));
    record.insert(QVXFritzMonitorHeaderLabelKey, Localized::format(QString::fromUtf8(captions.header), {line}));
}

QString countryDisplayName(const QString &twoLetterCode)
{
    const QLocale::Territory territory = QLocale::codeToTerritory(twoLetterCode);
    // An unknown code is returned as it came, so the caller still has something to show.
    if (territory == QLocale::AnyTerritory)
        return twoLetterCode;
    const QLocale::Language language = QLocale::codeToLanguage(Localized::language());
    // This finds a name only if Qt has a locale for the language in that territory. With German,
    // "CH" gives "Schweiz", while "FR" has no German locale and falls back to Qt's English name,
    // "France".
    const QList<QLocale> locales = QLocale::matchingLocales(language, QLocale::AnyScript, territory);
    if (!locales.isEmpty())
        return locales.first().nativeTerritoryName();
    return QLocale::territoryToString(territory);
}

} // namespace FritzMonitorLabels
