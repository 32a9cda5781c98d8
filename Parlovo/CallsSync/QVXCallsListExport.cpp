/*
 * Turns stored calls into CSV text and writes such text to a file. The two steps are separate:
 * csvText and dateText only compute, so the text can be built where the store values are at hand,
 * while write does the file work and can run elsewhere. No state is kept between calls.
 */
#include "Parlovo/CallsSync/QVXCallsListExport.h"

#include "Parlovo/CallsSync/QVXCallsListReader.h"
#include "Parlovo/Store/StoreEntity.h"

#include "Library/TalvorenTools/CSV/CsvText.h"
#include "Platform/Localized.h"

#include <QSaveFile>

#include <cstdlib>

namespace {

constexpr QChar separator = u';';

QString durationText(const QVariant &duration)
{
    // A missing duration has to stay an empty field; toLongLong alone would turn it into 0, which
    // reads as a call without length.
    return duration.isValid() && !duration.isNull() ? QString::number(duration.toLongLong()) : QString();
}

QVXError exportError(const QString &path, const QString &reason)
{
    return QVXError(QVXCallsListErrorDomain, QVXCallsListErrorExportFailed,
                    Localized::format(QStringLiteral("CallsExportFailed"), {path, reason}));
}

} // namespace

namespace QVXCallsListExport {

QString dateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written separately, so the split works on the absolute value: an offset of
    // -12600 s gives 210 minutes, thus 3 and 30, written "-0330".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString csvText(const QList<QVariantMap> &calls)
{
    QStringList lines{headerLine};
    lines.reserve(calls.size() + 1);
    for (const QVariantMap &call : calls) {
        const auto text = [&call](const QString &key) { return call.value(key).toString(); };
        // The fields follow the column order of headerLine, so a change to one needs the same
        // change to the other.
        lines.append(CsvText::record({text(ListEntryKey::type), dateText(call.value(ListEntryKey::date).toDateTime()),
                                      text(ListEntryKey::name), text(ListEntryKey::remotePhoneNumber),
                                      text(ListEntryKey::extension), text(ListEntryKey::localPhoneNumber),
                                      durationText(call.value(ListEntryKey::duration))},
                                     separator));
    }
    return lines.join(u'\n');
}

VoidResult write(const QString &text, const QString &path)
{
    QSaveFile file(path);
    // A folder we may not write into may still hold a file we may replace.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return exportError(path, file.errorString());
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure too. The reason is copied before cancelWriting touches the
    // file's state.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return exportError(path, reason);
    }
    if (!file.commit())
        return exportError(path, file.errorString());
    return {};
}

} // namespace QVXCallsListExport
