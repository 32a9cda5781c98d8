#pragma once

#include "Parlovo/TR064/FritzXmlKeys.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The key of a call's identity in a call record: the same call always gets the
// same text, whichever way the box listed it.
inline const QString QVXCallsListUniqueIdKey = QStringLiteral("uniqueId");
// The type of an outgoing call that never connected, recorded by the suite itself.
inline const QString QVXCallsListTypeOutgoingNotConnected = QStringLiteral("4");

inline const QString QVXCallsListErrorDomain = QStringLiteral("QVXCallsListErrorDomain");

enum QVXCallsListErrorCode {
    QVXCallsListErrorWrongColumns = 1,  // the CSV's column line is not a calls list's
    QVXCallsListErrorExportFailed = 2,  // the export could not be written
};

// The box's calls list read into call records: "type", "date" (a QDateTime),
// "name", "remotePhoneNumber", "extension", "localPhoneNumber", "duration"
// (seconds) and "uniqueId". Safe on any thread; malformed calls are logged
// ("ERROR <QVXFritzDataManager> ...") and skipped.
namespace QVXCallsListReader {

// The box's date text "dd.MM.yy HH:mm", or the call monitor's with seconds
// "dd.MM.yy HH:mm:ss", as a local time. Nothing for any other shape or for a
// day, month, hour, minute or second out of its range (32.13.24 is no date).
std::optional<QDateTime> dateFromString(const QString &text);
// "h:mm" in seconds (1:05 is 3900); 0 for anything else.
qint64 durationFromString(const QString &text);
// "type;date;remote number;extension;own number;duration", all as the box wrote them.
QString uniqueIdForCall(const QString &type, const QString &date, const QString &remoteNumber,
                        const QString &extension, const QString &ownNumber, const QString &duration);

// The web interface's CSV text: an optional "sep=<separator>" line (else ";"),
// the column line of at least seven fields, then one call per line with as
// many fields as the column line. Lines end at CR LF, LF or CR. A column line
// that is not a calls list's is an error: nothing of the list is taken.
Result<QVariantList> recordsFromCsv(const QString &text);
// The calls-list document of TR-064. A document that does not read to its end,
// or is not a calls list, is an error.
Result<QVariantList> recordsFromXml(const QByteArray &document);

} // namespace QVXCallsListReader
