#pragma once

#include <QString>
#include <QVariantList>

// Keys of a recent call.
inline const QString QVXRecentCallRemotePhoneNumberKey = QStringLiteral("remotePhoneNumber"); // string, never empty
inline const QString QVXRecentCallNameKey = QStringLiteral("name");                    // string; may be empty
// bool: the name is only the area or country of the number (shown in grey), not a person's.
inline const QString QVXRecentCallNameIsAreaKey = QStringLiteral("nameIsArea");
inline const QString QVXRecentCallAddressBookURIKey = QStringLiteral("addressbookURI"); // string; set: an address-book person
inline const QString QVXRecentCallDateKey = QStringLiteral("date");                    // QDateTime
// int, as the calls list keeps it: 1 received, 2 missed, 3 dialled and connected, 4 dialled without answer.
inline const QString QVXRecentCallTypeKey = QStringLiteral("type");

// Where the call manager's recent-calls menu comes from (the data manager's calls list).
class QVXRecentCallsSource
{
public:
    virtual ~QVXRecentCallsSource() = default;

    // The calls to offer, newest first: at most QVXCallsListRecentCount entries, each
    // with another number. Asked on the main thread each time a menu opens.
    virtual QVariantList recentCalls() const = 0;
};
