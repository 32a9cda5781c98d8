#pragma once

#include <QString>

// Keys of a phone-book entry record (a QVariantMap) and of its number slots,
// shared by the XML reader and writer and the box model's phone book.
inline const QString QVXPhoneBookFritzIDKey = QStringLiteral("fritzId");
inline const QString QVXPhoneBookNameKey = QStringLiteral("name");
inline const QString QVXPhoneBookImportantKey = QStringLiteral("important");
inline const QString QVXPhoneBookHasLabelsKey = QStringLiteral("hasLabels");

// The number slots of the three-number format.
inline const QString QVXPhoneBookLabelHome = QStringLiteral("home");
inline const QString QVXPhoneBookLabelWork = QStringLiteral("work");
inline const QString QVXPhoneBookLabelMobile = QStringLiteral("mobile");

// Keys of a number slot.
inline const QString QVXPhoneBookPhoneNumberKey = QStringLiteral("phoneNumber");
inline const QString QVXPhoneBookSpeedDialKey = QStringLiteral("speedDial");
inline const QString QVXPhoneBookVanityKey = QStringLiteral("vanity");
inline const QString QVXPhoneBookPrioKey = QStringLiteral("prio");

// Only in entries read from the box's XML phone books.
inline const QString QVXPhonebookImageURLKey = QStringLiteral("imageURL");
inline const QString QVXPhonebookEmailKey = QStringLiteral("email");
inline const QString QVXPhonebookModTimeKey = QStringLiteral("mod_time");
inline const QString QVXPhonebookRingToneKey = QStringLiteral("ringTone");
inline const QString QVXPhonebookRingVolumeKey = QStringLiteral("ringVolume");
inline const QString QVXPhonebookUniqueIdKey = QStringLiteral("uniqueid");
inline const QString QVXPhonebookPhonebookNameKey = QStringLiteral("phonebookName");
// The contact as it came from the box (a FritzXmlContactSource), written back
// with only the entry's edited values changed.
inline const QString QVXPhonebookContactSourceKey = QStringLiteral("boxContact");
