#pragma once

#include <QString>

// What a row of the main window's source list stands for: the list it shows
// ("contentViewID") and that list's filter, handed to filterContentWithID.
inline const QString QVXContentViewIDKey = QStringLiteral("contentViewID");
inline const QString QVXCallsListFilterKey = QStringLiteral("CallsListFilter");
inline const QString QVXTAMIDValueKey = QStringLiteral("TAMIDValue");
inline const QString QVXFaxListFilterKey = QStringLiteral("FaxListFilter");
inline const QString QVXPhoneBookListFilterKey = QStringLiteral("PhoneBookListFilter");

inline const QString QVXContentCallsList = QStringLiteral("CallsList");
inline const QString QVXContentTAMMessages = QStringLiteral("TAMMessages");
inline const QString QVXContentFaxes = QStringLiteral("Faxes");
inline const QString QVXContentPhoneBook = QStringLiteral("PhoneBook");

// Every answering machine / every phone book.
inline constexpr int QVXAllAnsweringMachines = -1;
inline constexpr int QVXAllPhoneBooks = 999;
