/*
 * Turns snapshots of four web-interface pages into the box's model: storage access, phone lines,
 * phone ports and answering machines. Each public reader first checks that at least one element of
 * the expected page is there, and otherwise returns false and leaves the box untouched. Values are
 * then looked up by element ids made of a prefix, an index and sometimes a suffix. The list of
 * lines grows over three pages: the PSTN reader replaces it, then the SIP list and devices readers
 * add lines whose names are not listed yet, so the pages have to be read in that order. Ports and
 * answering machines are replaced as a whole by the devices page.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPageReaders.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Library/TalvorenTools/WebPageProxy/QVXWebPageSnapshot.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QSet>

namespace {

const QString tag = QStringLiteral("FritzBox");

// Builds an element id: "uiPostPort", 1 and "Notation" give "uiPostPort1Notation".
QString id(const char *prefix, int index, const char *suffix = "")
{
    return QString::fromLatin1(prefix) + QString::number(index) + QString::fromLatin1(suffix);
}

// A missing value and text that is no number both give 0, so a caller that must tell them from a
// real 0 has to test the value first. Surrounding blanks do not matter: " 1 " gives 1.
int integerOf(const std::optional<QString> &value)
{
    return value ? value->trimmed().toInt() : 0;
}

// For log lines: the element and its value, never more.
QString describeElement(const QVXWebPageSnapshot &page, const QString &elementId)
{
    const QVXWebPageElement *element = page.elementWithId(elementId);
    if (!element)
        return QStringLiteral("(no element %1)").arg(elementId);
    return QStringLiteral("<%1 id=%2>").arg(element->tagName.toLower(), elementId);
}

QStringList lineNames(const QVariantList &lines)
{
    QStringList names;
    // A line without a name yields an empty string, so the result has as many entries as the list
    // of lines.
    for (const QVariant &line : lines)
        names.append(line.toMap().value(QVXFritzBoxFonMSNNameKey).toString());
    return names;
}

QString listed(const QStringList &names)
{
    return QStringLiteral("(%1)").arg(names.join(QStringLiteral(", ")));
}

void logLines(const char *method, const QVXFritzBox &box, const QString &what, const QVariantList &lines)
{
    Log::info(tag, QStringLiteral("%1 %2: %3: %4").arg(QLatin1String(method), box.description(), what,
                                                       listed(lineNames(lines))));
}

// The SIP account's line, unless a line of that name is listed already.
void addSipLine(QVariantList &lines, QSet<QString> &names, const QString &number, int index,
                const std::optional<QString> &accountId = std::nullopt)
{
    QVariantMap line = QVXFritzBoxRecords::sipLine(number, index);
    // Compared by the name stored in the record, not by the number passed in, because namesOf()
    // reads the same key from the lines listed before.
    const QString name = line.value(QVXFritzBoxFonMSNNameKey).toString();
    if (names.contains(name))
        return;
    // Replaces any id the record already has under this key.
    if (accountId)
        line.insert(QVXFritzBoxFonMSNIDKey, *accountId);
    names.insert(name);
    lines.append(line);
}

QSet<QString> namesOf(const QVariantList &lines)
{
    const QStringList names = lineNames(lines);
    return QSet<QString>(names.cbegin(), names.cend());
}

// The ids "<prefix><first>suffix" to "<prefix><last>suffix".
QStringList ids(const char *prefix, int first, int last, const char *suffix = "")
{
    QStringList all;
    for (int i = first; i <= last; ++i)
        all.append(id(prefix, i, suffix));
    return all;
}

// Whether the box answered the page asked for: one of its elements is there.
// Another page (the box's home page, an error page) would otherwise read as a
// page without storage, lines, ports or answering machines.
bool isPageWith(const char *method, const QVXWebPageSnapshot &page, const QStringList &elementIds)
{
    // One hit is enough, and the element need not have a value: a page on which everything is
    // switched off still counts as the right one.
    for (const QString &elementId : elementIds) {
        if (page.elementWithId(elementId))
            return true;
    }
    Log::info(tag, QStringLiteral("%1: the box answered another page (none of %2 ...); nothing read")
                       .arg(QLatin1String(method), elementIds.first()));
    return false;
}

// --- Devices page

struct PortsFound
{
    // What the port readers collect together. The flag says that DECT is in use, which can be true
    // without any DECT port in the list; addAllDevicesPort() needs it at the end.
    QVariantList ports;
    bool dect = false;
};

void readAnaloguePorts(const QVXWebPageSnapshot &page, PortsFound &found)
{
    for (int i = 0; i <= 2; ++i) {
        const std::optional<QString> notation = page.nonEmptyValueForElementId(id("uiPostPort", i, "Notation"));
        // A port marked as fax is left out, as is one without a name.
        if (!notation || integerOf(page.valueForElementId(id("uiPostPort", i, "Fax"))) == 1)
            continue;
        // The device number counts from 0 and the dial port from 1: index 0 becomes device "0"
        // with dial port "1", index 2 becomes "2" with "3".
        found.ports.append(QVXFritzBoxRecords::port(*notation, QString::number(i), QString::number(i + 1)));
        Log::info(tag, QStringLiteral("Found port: analog %1 / %2").arg(*notation).arg(i + 1));
    }
}

void readIsdnDevices(const QVXWebPageSnapshot &page, PortsFound &found)
{
    for (int i = 1; i <= 8; ++i) {
        // An entry needs a number and must not be a fax. The name is checked separately below, so
        // that only a device that otherwise qualifies is logged as nameless.
        if (!page.nonEmptyValueForElementId(id("uiPostIsdnNummer", i)) ||
            page.valueForElementId(id("uiPostIsdnType", i)) == QLatin1String("Fax"))
            continue;
        const std::optional<QString> name = page.nonEmptyValueForElementId(id("uiPostIsdnName", i));
        if (!name) {
            Log::info(tag, QStringLiteral("ISDN device %1 has no name; skipped").arg(i));
            continue;
        }
        // ISDN devices share device "4" and differ in the dial port: index 1 gives 51, index 8
        // gives 58.
        found.ports.append(QVXFritzBoxRecords::port(*name, QStringLiteral("4"), QString::number(50 + i)));
        Log::info(tag, QStringLiteral("Found port: ISDN %1 / %2").arg(*name).arg(50 + i));
    }
}

// The internal ISDN bus is there unless its element is missing or hidden by its style.
bool readInternalS0(const QVXWebPageSnapshot &page)
{
    // The id has the same spelling in the page check of devicesPageDidLoad(); the two must stay
    // alike.
    const QVXWebPageElement *bus = page.elementWithId(QStringLiteral("uiDeviceIsdnDefauft"));
    if (!bus) {
        Log::info(tag, QStringLiteral("internal S0 not found"));
        return false;
    }
    // An element without a style attribute gives an empty string, which leaves the bus switched
    // on.
    const QString style = bus->attribute(QStringLiteral("style")).value_or(QString());
    bool switchedOn = true;
    // Takes the style apart by hand: "color: red; display: none" gives two parts, and the second
    // switches the bus off. Nothing switches it on again, so a later "display: block" does not
    // undo an earlier "none".
    for (const QString &part : style.split(u';')) {
        if (part.trimmed().isEmpty())
            continue;
        const QStringList pieces = part.split(u':');
        // A part without a colon or with more than one, such as "background:url(a:b)", is logged
        // and passed over; the other parts still count.
        if (pieces.size() != 2) {
            Log::info(tag, QStringLiteral("Unexpected style property: %1").arg(Log::excerpt(part, 80)));
            continue;
        }
        if (pieces.at(0).trimmed().compare(QLatin1String("display"), Qt::CaseInsensitive) == 0 &&
            pieces.at(1).trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            Log::info(tag, QStringLiteral("internal S0 disabled"));
            switchedOn = false;
        }
    }
    return switchedOn;
}

void readDectDevices(const QVXWebPageSnapshot &page, PortsFound &found)
{
    for (int i = 0; i <= 9; ++i) {
        const std::optional<QString> name = page.nonEmptyValueForElementId(id("uiPostFoncontrol", i, "Name"));
        if (!name)
            continue;
        // Set before the internal number is looked at: a named device counts as DECT even if it
        // has no usable number and gets no port of its own.
        found.dect = true;
        // The internal number, "**610": the call monitor drops the first star, click-to-dial the second.
        const std::optional<QString> intern = page.valueForElementId(id("uiPostFoncontrol", i, "InternName"));
        // A single character would leave an empty device number once the first one is dropped.
        if (!intern || intern->size() <= 1)
            continue;
        const QString device = intern->mid(1);
        // Drops the second character where the line above drops the first. "**610" gives "*610"
        // both times; the two results differ only if the first two characters do.
        const QString dialPort = intern->left(1) + intern->mid(2);
        found.ports.append(QVXFritzBoxRecords::port(*name, device, dialPort));
        Log::info(tag, QStringLiteral("Found port DECT %1 / %2 / %3").arg(device, *name, dialPort));
    }
}

void readHandsets(const QVXWebPageSnapshot &page, PortsFound &found)
{
    int registered = 0;
    for (int i = 0; i <= 5; ++i) {
        if (integerOf(page.valueForElementId(id("uiPostHandset", i, "Subscribe"))) != 1)
            continue;
        // A single subscribed handset does not set the flag, the second one does. Handsets are
        // counted before their names are checked, so a nameless one counts too.
        if (++registered >= 2)
            found.dect = true;
        const std::optional<QString> notation = page.valueForElementId(id("uiPostHandset", i, "Notation"));
        if (!notation || notation->size() <= 1) {
            Log::info(tag, QStringLiteral("Found DECT subscribed for idx %1 but no name").arg(i));
            continue;
        }
        // Index 0 gives dial port 51, index 5 gives 56.
        found.ports.append(QVXFritzBoxRecords::port(*notation, QStringLiteral("4"), QString::number(51 + i)));
        Log::info(tag, QStringLiteral("Found port: Fon DECT %1 / %2").arg(*notation).arg(51 + i));
    }
}

// Adds the entry that rings all internal devices, named after what was found: both kinds, only
// ISDN or only DECT. With neither there is no such entry.
void addAllDevicesPort(PortsFound &found, bool internalS0)
{
    if (!found.dect && !internalS0)
        return;
    const QString &key = found.dect && internalS0 ? QVXFritzBoxPortISDNDECTAll
                         : internalS0             ? QVXFritzBoxPortISDNAll
                                                  : QVXFritzBoxPortDECTAll;
    const QString name = Localized::string(key);
    QVariantMap all = QVXFritzBoxRecords::port(name, QStringLiteral("4"), QStringLiteral("50"));
    // The name for the calls list is the same for all three variants.
    all.insert(QVXFritzBoxFonPortCallsListNameKey, Localized::string(QStringLiteral("ISDN Device")));
    found.ports.append(all);
    Log::info(tag, QStringLiteral("Found port: general '%1'").arg(name));
}

void readDeviceLines(QVXFritzBox &box, const QVXWebPageSnapshot &page)
{
    // The lines come from the pages read before. If those found none, the accounts on this page
    // are not added either, and the list stays as it is.
    QVariantList lines = box.availableMSN();
    if (lines.isEmpty())
        return;
    lines = QVXFritzBoxRecords::withSyntheticLines(lines);
    // Collected after the call above, so that whatever lines it returns count as listed.
    QSet<QString> names = namesOf(lines);
    for (int i = 0; i <= 9; ++i) {
        const std::optional<QString> displayName = page.nonEmptyValueForElementId(id("uisip", i, "Displayname"));
        if (!displayName)
            continue;
        const std::optional<QString> accountId = page.nonEmptyValueForElementId(id("uisip", i, "ID"));
        if (!accountId) {
            Log::info(tag, QStringLiteral("internet telephony account %1 has no id; skipped").arg(i));
            continue;
        }
        // An account whose name is already listed, for example from the SIP list page, is left as
        // it was and does not get this account id.
        addSipLine(lines, names, *displayName, i, accountId);
    }
    logLines("devicesPageDidLoad", box, QStringLiteral("available MSN"), lines);
    box.setAvailableMSN(lines);
}

void readAnsweringMachines(QVXFritzBox &box, const QVXWebPageSnapshot &page)
{
    QVariantList machines;
    QStringList names;
    QStringList records;
    for (int i = 0; i <= 4; ++i) {
        const std::optional<QString> name = page.nonEmptyValueForElementId(id("uiPostName", i));
        if (!name)
            continue;
        const std::optional<QString> active = page.nonEmptyValueForElementId(id("uiPostActive", i));
        // An empty switch value counts as missing and skips the machine, while "0" keeps it in the
        // list as switched off.
        if (!active) {
            Log::info(tag, QStringLiteral("answering machine %1 has no switch; skipped").arg(i));
            continue;
        }
        const bool on = integerOf(active) == 1;
        // The id is the index on the page, not the position in the list: if only machines 0 and 2
        // have names, their ids are "0" and "2".
        machines.append(QVariantMap{{QVXFritzBoxTAMNameKey, *name},
                                    {QVXFritzBoxTAMIDKey, QString::number(i)},
                                    {QVXFritzBoxTAMActiveKey, on}});
        names.append(*name);
        records.append(QStringLiteral("%1 %2 %3").arg(*name).arg(i).arg(on ? QLatin1String("on") : QLatin1String("off")));
    }
    Log::info(tag, QStringLiteral("%1: available TAM: %2 %3").arg(box.description(), listed(names), listed(records)));
    // Set even when the list is empty, so machines the box no longer has disappear from the model.
    box.setAvailableTAM(machines);
}

} // namespace

namespace QVXFritzBoxPageReaders {

bool usbStorageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page)
{
    const QString ftpId = QStringLiteral("uiPostUseFtp");
    if (!isPageWith(__func__, page, {ftpId, QStringLiteral("uiPostPassword")}))
        return false;
    const std::optional<QString> useFtp = page.valueForElementId(ftpId);
    // Only the exact text "1" means enabled; a missing value or any other text takes the other
    // branch.
    if (useFtp == QLatin1String("1")) {
        box.setStorageAccessEnabled(true);
        const std::optional<QString> password = page.valueForElementId(QStringLiteral("uiPostPassword"));
        // Without a value nothing is known about the password, so the earlier setting stays. An
        // empty value does mean that there is none.
        if (!password) {
            Log::info(tag, QStringLiteral("unexpected page for USB storage"));
        } else {
            // Only whether a password exists goes into the model, not the password itself.
            box.setHasStoragePassword(!password->isEmpty());
            if (password->isEmpty())
                Log::info(tag, QStringLiteral("no password for USB storage"));
        }
    } else {
        box.setStorageAccessEnabled(false);
        Log::info(tag, QStringLiteral("FTP access for USB storage access not enabled %1 %2")
                           .arg(describeElement(page, ftpId),
                                useFtp ? Log::excerpt(*useFtp, 20) : QStringLiteral("(no value)")));
    }
    // Set in both cases, since "not enabled" is a result too; a foreign page has returned before
    // this.
    box.setStorageAnalyzed(true);
    return true;
}

bool pstnPageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page)
{
    if (!isPageWith(__func__, page,
                    QStringList{QStringLiteral("uiPostPstn"), QStringLiteral("uiViewAnalog"), QStringLiteral("uiPostPots")}
                        + ids("uiPostMsn", 0, 9)))
        return false;
    const std::optional<QString> pstn = page.nonEmptyValueForElementId(QStringLiteral("uiPostPstn"));
    // A missing or empty value counts as a fixed-network line being there: no value and "1" give
    // true, "0" gives false.
    const bool usePSTN = !pstn || integerOf(pstn) != 0;
    const QVXWebPageElement *analog = page.elementWithId(QStringLiteral("uiViewAnalog"));
    // Both a missing element and one without a checked state mean no analogue line.
    const bool usePOTS = analog && analog->checked.value_or(false);
    box.setUsePSTN(usePSTN);
    box.setUsePOTS(usePOTS);

    // Without a fixed-network line the list starts empty: no earlier line stays.
    QVariantList lines;
    // Three cases: an analogue line has a single number, an ISDN line has up to ten, and without a
    // fixed-network line nothing is read.
    if (usePSTN && usePOTS) {
        if (const std::optional<QString> pots = page.nonEmptyValueForElementId(QStringLiteral("uiPostPots")))
            lines.append(QVXFritzBoxRecords::analogueLine(*pots));
        else
            Log::info(tag, QStringLiteral("no POTS element: %1").arg(describeElement(page, QStringLiteral("uiPostPots"))));
    } else if (usePSTN) {
        // Gaps do not end the search, as a number may follow an empty field. Only a missing first
        // number is logged.
        for (int i = 0; i <= 9; ++i) {
            if (const std::optional<QString> msn = page.nonEmptyValueForElementId(id("uiPostMsn", i)))
                lines.append(QVXFritzBoxRecords::isdnLine(*msn, i));
            else if (i == 0)
                Log::info(tag, QStringLiteral("no MSN element: %1").arg(describeElement(page, id("uiPostMsn", 0))));
        }
    }
    logLines("pstnPageDidLoad", box, QStringLiteral("available PSTN MSN"), lines);
    // Replaces the list from an earlier analysis; the pages that follow add their lines to this
    // one.
    box.setAvailableMSN(lines);
    return true;
}

bool siplistPageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page)
{
    if (!isPageWith(__func__, page,
                    QStringList{QStringLiteral("uiViewSipList")} + ids("uiPostActivsip", 0, 9) + ids("uiViewRow", 0, 9)))
        return false;
    QVariantList lines = box.availableMSN();
    QSet<QString> names = namesOf(lines);
    for (int i = 0; i <= 9; ++i) {
        // Skips accounts that are switched off. An account without a value reads as 0 and is
        // skipped as well.
        if (integerOf(page.nonEmptyValueForElementId(id("uiPostActivsip", i))) < 1)
            continue;
        const QVXWebPageElement *row = page.elementWithId(id("uiViewRow", i));
        if (!row)
            continue;
        // The number is expected in a cell whose class is exactly "c2". The first such cell that
        // adds a new line ends the search in this row; an empty one, or one whose name is already
        // listed, lets the next cell be tried.
        for (const QVXWebPageCell &cell : row->cells) {
            const QString number = cell.text.trimmed();
            if (cell.className != QLatin1String("c2") || number.isEmpty())
                continue;
            // addSipLine() does not tell whether it added anything, so the size of the list is
            // compared.
            const qsizetype before = lines.size();
            addSipLine(lines, names, number, i);
            if (lines.size() > before)
                break;
        }
    }
    logLines("siplistPageDidLoad", box, QStringLiteral("available MSN"), lines);
    // The list started from the box's own lines, so if it is empty there was nothing to replace.
    if (!lines.isEmpty())
        box.setAvailableMSN(lines);
    return true;
}

bool devicesPageDidLoad(QVXFritzBox &box, const QVXWebPageSnapshot &page)
{
    // The ids cover each kind of entry this page can show, because a box may have only some of
    // them: a single port, handset, account or answering machine is enough.
    if (!isPageWith(__func__, page,
                    QStringList{QStringLiteral("uiDeviceIsdnDefauft")} + ids("uiPostPort", 0, 2, "Notation")
                        + ids("uiPostPort", 0, 2, "Fax") + ids("uiPostIsdnNummer", 1, 8)
                        + ids("uiPostFoncontrol", 0, 9, "Name") + ids("uiPostHandset", 0, 5, "Subscribe")
                        + ids("uisip", 0, 9, "Displayname") + ids("uiPostName", 0, 4)))
        return false;
    PortsFound found;
    readAnaloguePorts(page, found);
    readIsdnDevices(page, found);
    const bool internalS0 = readInternalS0(page);
    readDectDevices(page, found);
    readHandsets(page, found);
    // Has to come after both DECT readers and the bus check, whose results decide whether the
    // entry is added and what it is called.
    addAllDevicesPort(found, internalS0);
    // Also when none were found: ports the box no longer has go.
    box.setAvailablePhonePorts(found.ports);

    // Lines and answering machines do not depend on the ports found; they are read even if there
    // were none.
    readDeviceLines(box, page);
    readAnsweringMachines(box, page);
    return true;
}

} // namespace QVXFritzBoxPageReaders
