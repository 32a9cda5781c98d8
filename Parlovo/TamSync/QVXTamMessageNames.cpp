/*
 * Turns a message record into the texts and dates that identify it: an identity, a local date and
 * a WAV file name. The numbering keys its result by uniqueId, so a change to that format breaks
 * the match with ids already stored.
 */
#include "Parlovo/TamSync/QVXTamMessageNames.h"

#include "Platform/Localized.h"
#include "Platform/Paths.h"

#include <QLocale>

namespace QVXTamMessageNames {

QString uniqueId(int tamId, const QVXTamMetadata::Record &record)
{
    // Record 2 of machine 0 with year 24, month 3, day 5, 9:07 becomes "0-2-2024-03-05 09:07".
    const QString date = QString::asprintf("%04d-%02d-%02d %02d:%02d", 2000 + record.year, record.month, record.day,
                                           record.hour, record.minute);
    return QStringLiteral("%1-%2-%3").arg(tamId).arg(record.messageId).arg(date);
}

QDateTime date(const QVXTamMetadata::Record &record)
{
    return QDateTime(QDate(2000 + record.year, record.month, record.day), QTime(record.hour, record.minute),
                     Qt::LocalTime);
}

QString defaultFilenameForMessage(const QDateTime &date, const QString &caller)
{
    const QLocale locale;
    QString day = date.isValid() ? locale.toString(date.date(), QLocale::ShortFormat) : QString();
    QString time = date.isValid() ? locale.toString(date.time(), QLocale::ShortFormat) : QString();
    day.replace(QLatin1Char('/'), QLatin1Char('.'));
    time.replace(QLatin1Char('/'), QLatin1Char('.'));
    // The four texts go in with a single arg call, so a "%1" inside the caller is not taken for a
    // placeholder.
    QString name = QStringLiteral("%1_%2_%3.%4.wav").arg(day, time, Localized::string(QStringLiteral("Message")), caller);
    name.replace(QLatin1Char(':'), QLatin1Char('.'));
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    }
    // An empty result means that no usable name came out.
    return Paths::isPlainComponent(name) ? name : QString();
}

bool isMessageFileName(const QString &name)
{
    return Paths::isPlainComponent(name) && name.endsWith(QLatin1String(".wav"));
}

} // namespace QVXTamMessageNames
