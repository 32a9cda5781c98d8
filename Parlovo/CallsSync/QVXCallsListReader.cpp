/*
 * Reads a calls list, as CSV or as an XML document, into call records of one common shape. Both
 * readers pass each call through the same steps: the date is parsed or the call is dropped, the
 * duration becomes seconds, and an identity is joined from the unparsed texts. Because the two
 * paths build that identity alike, a call read one way can be recognised when it is read the other
 * way. Apart from the time zone, which is looked up once, nothing is remembered between calls.
 */
#include "Parlovo/CallsSync/QVXCallsListReader.h"

#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/TR064/FritzXml.h"

#include "Library/TalvorenTools/CSV/CsvText.h"
#include "Platform/Log.h"

#include <QTimeZone>

namespace {

constexpr int columnCount = 7;
const QString separatorPrefix = QStringLiteral("sep=");
constexpr QChar byteOrderMark = u'\uFEFF';

// Outside text in a log line: whole, but never without bound.
QString logged(const QString &text)
{
    return Log::excerpt(text, 1000);
}

// A number of one to `digits` digits within [minimum, maximum].
std::optional<int> numberIn(QStringView text, qsizetype digits, int minimum, int maximum)
{
    // The length limit keeps toInt from overflowing, and the check below admits ASCII digits only,
    // so signs, blanks and digits of other scripts are refused.
    if (text.isEmpty() || text.size() > digits)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int value = text.toInt();
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Both readers build their records here, so that a CSV call and an XML call carry the same keys
// and value types.
QVariantMap callRecord(const QString &type, const QDateTime &date, const QString &name, const QString &remoteNumber,
                       const QString &extension, const QString &ownNumber, qint64 duration, const QString &uniqueId)
{
    return {{QVXCallsListTypeKey, type},
            {QVXCallsListDateKey, date},
            {QVXCallsListNameKey, name},
            {QVXCallsListPhoneNumberKey, remoteNumber},
            {QVXCallsListExtensionKey, extension},
            {QVXCallsListOwnPhoneNumberKey, ownNumber},
            {QVXCallsListDurationKey, duration},
            {QVXCallsListUniqueIdKey, uniqueId}};
}

std::optional<QDateTime> dateOrLog(const QString &text)
{
    // The callers skip a call without a date; this log line is the trace that it leaves.
    const std::optional<QDateTime> date = QVXCallsListReader::dateFromString(text);
    if (!date)
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("Error: no CallDate from %1").arg(logged(text)));
    return date;
}

} // namespace

namespace QVXCallsListReader {

std::optional<QDateTime> dateFromString(const QString &text)
{
    // The first blank parts day from time; any further blank ends up in the time part and fails
    // the digit check there.
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const QStringView dayPart = QStringView(text).left(blank);
    const QStringView timePart = QStringView(text).mid(blank + 1);
    const QList<QStringView> day = dayPart.split(u'.');
    const QList<QStringView> time = timePart.split(u':');
    // The year needs exactly two digits, while day and month may have one: "1.2.24 9:05" is read
    // as 1 February 2024, 09:05, but "01.02.2024 09:05" is refused.
    if (day.size() != 3 || (time.size() != 2 && time.size() != 3) || day.at(2).size() != 2)
        return std::nullopt;
    const std::optional<int> dayOfMonth = numberIn(day.at(0), 2, 1, 31);
    const std::optional<int> month = numberIn(day.at(1), 2, 1, 12);
    const std::optional<int> year = numberIn(day.at(2), 2, 0, 99);
    const std::optional<int> hour = numberIn(time.at(0), 2, 0, 23);
    const std::optional<int> minute = numberIn(time.at(1), 2, 0, 59);
    // Without a seconds part the second is 0; one that is there but malformed still spoils the
    // whole date.
    const std::optional<int> second = time.size() == 3 ? numberIn(time.at(2), 2, 0, 59) : std::optional<int>(0);
    if (!dayOfMonth || !month || !year || !hour || !minute || !second)
        return std::nullopt;
    // A calendar would carry 31.02. over into March; such a day is no date.
    const QDate date(2000 + *year, *month, *dayOfMonth);
    if (!date.isValid())
        return std::nullopt;
    // In the system's zone by its rules (Qt's own tables), not through the C
    // library, which looks at the zone file again for every conversion.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTime clock(*hour, *minute, *second);
    // If the system's zone cannot be determined, Qt's plain local time takes its place.
    const QDateTime local = zone.isValid() ? QDateTime(date, clock, zone) : QDateTime(date, clock);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

qint64 durationFromString(const QString &text)
{
    const QList<QStringView> parts = QStringView(text).split(u':');
    if (parts.size() != 2)
        return 0;
    // Up to six digits of hours are allowed, so the product needs 64 bits: 999999 hours are
    // 3599996400 seconds, more than a 32-bit int holds.
    const std::optional<int> hours = numberIn(parts.at(0), 6, 0, 999999);
    const std::optional<int> minutes = numberIn(parts.at(1), 2, 0, 59);
    if (!hours || !minutes)
        return 0;
    return qint64(*hours) * 3600 + qint64(*minutes) * 60;
}

QString uniqueIdForCall(const QString &type, const QString &date, const QString &remoteNumber,
                        const QString &extension, const QString &ownNumber, const QString &duration)
{
    // The name takes no part, so a call keeps its identity when the other party is renamed.
    // Changing the order or the form of these parts would make calls already stored look new.
    return QStringList{type, date, remoteNumber, extension, ownNumber, duration}.join(u';');
}

Result<QVariantList> recordsFromCsv(const QString &text)
{
    QString content = text;
    // A byte order mark left in place would hide the "sep=" prefix from the test below.
    if (content.startsWith(byteOrderMark))
        content.remove(0, 1);
    const QStringList lines = CsvText::splitLines(content);
    // Index 0 is the separator line's place and index 1 the column line's, so calls begin at index
    // 2. A shorter text holds no call and gives an empty list, not an error, before the columns
    // are looked at.
    if (lines.size() < 3)
        return QVariantList();
    QString separator = QStringLiteral(";");
    // Everything after the prefix is the separator, even if it is longer than one character; a
    // bare "sep=" keeps the semicolon.
    if (lines.first().startsWith(separatorPrefix) && lines.first().size() > separatorPrefix.size())
        separator = lines.first().mid(separatorPrefix.size());

    const QStringList columns = lines.at(1).split(separator);
    // Only the number of columns is checked, not their names. Additional columns are accepted, but
    // the first seven are read by position.
    if (columns.size() < columnCount) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("Wrong column names line: %1").arg(logged(lines.at(1))));
        return QVXError(QVXCallsListErrorDomain, QVXCallsListErrorWrongColumns,
                        QStringLiteral("The calls list's column line has %1 fields.").arg(columns.size()));
    }

    QVariantList records;
    records.reserve(lines.size() - 2);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(separator);
        // Equal counts also guarantee that the indexes up to 6 used below exist, as the column
        // line has at least seven fields.
        if (fields.size() != columns.size()) {
            Log::error(QVXFritzDataManagerLogTag, QStringLiteral("Error wrong element count on %1").arg(logged(line)));
            continue;
        }
        const std::optional<QDateTime> date = dateOrLog(fields.at(1));
        if (!date)
            continue;
        QString name = fields.at(2);
        // Only one leading exclamation mark is dropped: "!Anna" becomes "Anna". The identity is
        // not affected, since it leaves the name out.
        if (name.startsWith(u'!'))
            name.remove(0, 1);
        // The identity takes date and duration as the raw texts of fields 1 and 6, not the parsed
        // values stored beside them.
        records.append(callRecord(fields.at(0), *date, name, fields.at(3), fields.at(4), fields.at(5),
                                  durationFromString(fields.at(6)),
                                  uniqueIdForCall(fields.at(0), fields.at(1), fields.at(3), fields.at(4), fields.at(5),
                                                  fields.at(6))));
    }
    return records;
}

Result<QVariantList> recordsFromXml(const QByteArray &document)
{
    const Result<QVariantList> read = FritzXml::convertCallsListFromXml(document);
    if (!read.ok())
        return read.error();
    QVariantList records;
    records.reserve(read->size());
    for (const QVariant &each : *read) {
        const QVariantMap call = each.toMap();
        // A key that the call lacks reads as empty text. For the date that means the call is
        // skipped, for the duration that it is 0.
        const auto text = [&call](const QString &key) { return call.value(key).toString(); };
        const std::optional<QDateTime> date = dateOrLog(text(QVXCallsListDateKey));
        if (!date)
            continue;
        // The raw texts go into the identity in the same order as in recordsFromCsv; the two calls
        // have to stay in step, or a change of list format would store calls twice.
        records.append(callRecord(text(QVXCallsListTypeKey), *date, text(QVXCallsListNameKey),
                                  text(QVXCallsListPhoneNumberKey), text(QVXCallsListExtensionKey),
                                  text(QVXCallsListOwnPhoneNumberKey), durationFromString(text(QVXCallsListDurationKey)),
                                  uniqueIdForCall(text(QVXCallsListTypeKey), text(QVXCallsListDateKey),
                                                  text(QVXCallsListPhoneNumberKey), text(QVXCallsListExtensionKey),
                                                  text(QVXCallsListOwnPhoneNumberKey),
                                                  text(QVXCallsListDurationKey))));
    }
    return records;
}

} // namespace QVXCallsListReader
