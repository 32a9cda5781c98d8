/*
 * Takes fax file names apart by searching for their separators; each parser gives up with nullopt
 * as soon as one part does not fit. Both read date and time through the strict numbers() and then
 * let localDateTime check that the digits name a real moment.
 */
#include "Parlovo/FaxSync/QVXFaxFileNames.h"

#include <QStringList>

namespace QVXFaxFileNames {

namespace {

const QString pdfExtension = QStringLiteral(".pdf");
const QString failedMark = QStringLiteral("U");

// Exactly `count` decimal numbers separated by ".".
std::optional<QList<int>> numbers(QStringView text, int count)
{
    const QList<QStringView> parts = text.split(QLatin1Char('.'));
    if (parts.size() != count)
        return std::nullopt;
    QList<int> values;
    for (const QStringView part : parts) {
        // At most four digits keep each value at 9999 or below, so toInt cannot overflow. An empty
        // part, as in "12..24", is refused, and signs and spaces fail the digit test; "05.03.24"
        // gives 5, 3 and 24.
        if (part.isEmpty() || part.size() > 4)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        values.append(part.toInt());
    }
    return values;
}

std::optional<QDateTime> localDateTime(int year, int month, int day, int hour, int minute, int second = 0)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone make no date: "31.02.24" or the time "25.10" passes numbers() and is turned
    // away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace

std::optional<Received> Received::parse(const QString &fileName)
{
    const qsizetype dateEnd = fileName.indexOf(QLatin1Char('_'));
    const qsizetype timeEnd = dateEnd < 0 ? -1 : fileName.indexOf(QLatin1Char('_'), dateEnd + 1);
    if (timeEnd < 0)
        return std::nullopt;
    const std::optional<QList<int>> day = numbers(QStringView(fileName).first(dateEnd), 3);
    const std::optional<QList<int>> clock = numbers(QStringView(fileName).sliced(dateEnd + 1, timeEnd - dateEnd - 1), 2);
    if (!day || !clock)
        return std::nullopt;
    const QStringView rest = QStringView(fileName).sliced(timeEnd + 1);
    // In "Telefax.Dr. Muster.pdf" the first dot is at 7 and the last at 18, so the ten characters
    // from 8 on are the sender. "Telefax.pdf" has a single dot and is refused. The text of the
    // extension is not compared here.
    const qsizetype senderStart = rest.indexOf(QLatin1Char('.'));
    const qsizetype extensionStart = rest.lastIndexOf(QLatin1Char('.'));
    if (senderStart < 0 || extensionStart <= senderStart)
        return std::nullopt;
    const std::optional<QDateTime> date = localDateTime(2000 + day->at(2), day->at(1), day->at(0), clock->at(0), clock->at(1));
    if (!date)
        return std::nullopt;
    return Received{*date, rest.sliced(senderStart + 1, extensionStart - senderStart - 1).toString()};
}

std::optional<Sent> Sent::parse(const QString &fileName)
{
    if (!fileName.endsWith(pdfExtension))
        return std::nullopt;
    const QStringList fields = fileName.chopped(pdfExtension.size()).split(QLatin1Char('_'));
    if (fields.size() < 6)
        return std::nullopt;
    const std::optional<QList<int>> day = numbers(fields.at(2), 3);
    const std::optional<QList<int>> clock = numbers(fields.at(3), 3);
    if (!day || !clock)
        return std::nullopt;
    const std::optional<QDateTime> date =
        localDateTime(day->at(0), day->at(1), day->at(2), clock->at(0), clock->at(1), clock->at(2));
    if (!date)
        return std::nullopt;
    Sent sent;
    sent.userName = fields.at(0);
    sent.jobId = fields.at(1);
    sent.date = *date;
    sent.number = fields.at(4);
    sent.failed = fields.last() == failedMark;
    // The title gets back the underscores that split() took out. A name ending in
    // "_123_My_Letter_U.pdf" has eight fields, so titleEnd is 7 and fields 5 and 6 join to
    // "My_Letter".
    const qsizetype titleEnd = fields.size() > 6 && sent.failed ? fields.size() - 1 : fields.size();
    sent.documentName = fields.mid(5, titleEnd - 5).join(QLatin1Char('_'));
    return sent;
}

bool isTelephoneNumber(const QString &text)
{
    static const QString numberCharacters = QStringLiteral("0123456789*#+");
    // An empty text would pass the loop below and count as a number.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!numberCharacters.contains(c))
            return false;
    }
    return true;
}

} // namespace QVXFaxFileNames
