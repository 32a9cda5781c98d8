/*
 * Gives the texts used as keys and values of TR-064 results one spelling for the whole program.
 * TR064Parser keeps element names as they arrive and its value() compares them exactly, so a
 * constant must match the box's spelling down to the case. Several constants hold the same text,
 * so a key has a meaning only together with the action whose result it is looked up in. Being
 * inline, the constants can be defined in this header and included in many sources without
 * clashing.
 */
#pragma once

#include <QString>

// The names of the box's response arguments: every TR-064 result is keyed by them.

// Device information (DeviceInfo GetInfo)
inline const QString QVXDeviceInfoManufacturerName = QStringLiteral("NewManufacturerName");
inline const QString QVXDeviceInfoManufacturerOUI = QStringLiteral("NewManufacturerOUI");
inline const QString QVXDeviceInfoModelName = QStringLiteral("NewModelName");
inline const QString QVXDeviceInfoDescription = QStringLiteral("NewDescription");
inline const QString QVXDeviceInfoProductClass = QStringLiteral("NewProductClass");
inline const QString QVXDeviceInfoSerialNumber = QStringLiteral("NewSerialNumber");
inline const QString QVXDeviceInfoSoftwareVersion = QStringLiteral("NewSoftwareVersion");
inline const QString QVXDeviceInfoHardwareVersion = QStringLiteral("NewHardwareVersion");
inline const QString QVXDeviceInfoSpecVersion = QStringLiteral("NewSpecVersion");
inline const QString QVXDeviceInfoProvisioningCode = QStringLiteral("NewProvisioningCode");
// TR064Arguments pairs text with text, so a numeric value also arrives as a string and has to be
// converted by whoever reads it.
inline const QString QVXDeviceInfoUpTime = QStringLiteral("NewUpTime");
inline const QString QVXDeviceInfoDeviceLog = QStringLiteral("NewDeviceLog");

// Contact service information (X_AVM-DE_OnTel GetInfo)
inline const QString QVXContactInfoEnable = QStringLiteral("NewEnable");
inline const QString QVXContactLastConnect = QStringLiteral("NewLastConnect");
inline const QString QVXContactName = QStringLiteral("NewName");
inline const QString QVXContactServiceId = QStringLiteral("NewServiceId");
inline const QString QVXContactStatus = QStringLiteral("NewStatus");
inline const QString QVXContactUrl = QStringLiteral("NewUrl");
// The same text as QVXStorageUsername. Results of the two services must stay in separate maps, or
// one user name replaces the other.
inline const QString QVXContactUsername = QStringLiteral("NewUsername");

// Calls list and phone books (X_AVM-DE_OnTel)
inline const QString QVXContactCallListURL = QStringLiteral("NewCallListURL");
inline const QString QVXContactPhonebookList = QStringLiteral("NewPhonebookList");
// This key and the next lack the "New" prefix of the box's arguments, so adding them to a phone
// book's result replaces none of the keys around them.
inline const QString QVXContactPhonebookID = QStringLiteral("PhonebookID");           // made by the client
inline const QString QVXContactPhonebookIDValue = QStringLiteral("PhonebookIDValue"); // made by the client
inline const QString QVXContactPhonebookName = QStringLiteral("NewPhonebookName");
inline const QString QVXContactPhonebookURL = QStringLiteral("NewPhonebookURL");
inline const QString QVXContactPhonebookEntryData = QStringLiteral("NewPhonebookEntryData");
inline const QString QVXContactDECTIDList = QStringLiteral("NewDectIDList");
inline const QString QVXContactDECTHandsetName = QStringLiteral("NewHandsetName");  // GetDECTHandsetInfo

// Storage (X_AVM-DE_Storage GetInfo and GetUserInfo)
inline const QString QVXStorageFTPEnable = QStringLiteral("NewFTPEnable");
inline const QString QVXStorageFTPStatus = QStringLiteral("NewFTPStatus");
inline const QString QVXStorageSMBEnable = QStringLiteral("NewSMBEnable");
// Shares "NewEnable" with QVXContactInfoEnable and QVXTamEnable. The FTP and SMB switches above
// have texts of their own, so they can stand beside it in one map.
inline const QString QVXStorageUserEnable = QStringLiteral("NewEnable");
inline const QString QVXStorageUsername = QStringLiteral("NewUsername");
inline const QString QVXStorageNetworkAccessReadOnly = QStringLiteral("NewX_AVM-DE_NetworkAccessReadOnly");

// Answering machine (X_AVM-DE_TAM GetInfo)
inline const QString QVXTamEnable = QStringLiteral("NewEnable");
inline const QString QVXTamName = QStringLiteral("NewName");
inline const QString QVXTamStatus = QStringLiteral("NewStatus");
inline const QString QVXTamStick = QStringLiteral("NewStick");
inline const QString QVXTamTAMRunning = QStringLiteral("NewTAMRunning");

// The box's own numbers (X_VoIP X_AVM-DE_GetNumbers): keys of each number record
inline const QString QVXVoipGetNumberList = QStringLiteral("NewNumberList");
// Index, Name, Number and Type belong to one record of the list, not to the reply's own arguments,
// hence no "New" prefix.
inline const QString QVXVoipGetNumberIndex = QStringLiteral("Index");
inline const QString QVXVoipGetNumberName = QStringLiteral("Name");
inline const QString QVXVoipGetNumberNumber = QStringLiteral("Number");
inline const QString QVXVoipGetNumberType = QStringLiteral("Type");
// This constant and the next are values to compare with the text under QVXVoipGetNumberType, not
// keys to look up.
inline const QString QVXVoipGetNumberTypeISDN = QStringLiteral("eISDN");
inline const QString QVXVoipGetNumberTypeVoIP = QStringLiteral("eVoIP");

// International configuration (UserInterface X_AVM-DE_GetInternationalConfig)
inline const QString QVXUserifInternationalAnnex = QStringLiteral("NewX_AVM-DE_Annex");
inline const QString QVXUserifInternationalAnnexList = QStringLiteral("NewX_AVM-DE_AnnexList");
// The text is also the beginning of the CountryList key, as with Annex and Language and their
// lists. Keys must be compared whole: a search by prefix would match both.
inline const QString QVXUserIfInternationalCountry = QStringLiteral("NewX_AVM-DE_Country");
inline const QString QVXUserIfInternationalCountryList = QStringLiteral("NewX_AVM-DE_CountryList");
inline const QString QVXUserIfInternationalLanguage = QStringLiteral("NewX_AVM-DE_Language");
inline const QString QVXUserIfInternationalLanguageList = QStringLiteral("NewX_AVM-DE_LanguageList");
