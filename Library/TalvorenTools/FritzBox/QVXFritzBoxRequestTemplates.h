#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"

#include <QString>
#include <QStringList>

// The commands the suite sends to the box's one web-interface program,
// /cgi-bin/webcm, as form-command templates with dollar-framed placeholders.
namespace QVXFritzBoxRequestTemplates {

// The template of a request type; types 12 and 13 differ between the phone book
// with three numbers per entry and the one with one number. Empty outside 0-24.
QString templateForType(int type, bool newPhoneBookFormat);
// Types 2, 8, 10, 11 and 16 go as a GET query, all others as a form POST.
bool isGetRequest(int type);
// Whether the type lies in 0-24.
bool isKnownType(int type);

// The box's menu pages, in the order the language probe tries them.
QStringList mainMenuPages();
QStringList supportedLanguages();

} // namespace QVXFritzBoxRequestTemplates

// Placeholders of the templates that callers fill through the parameters.
inline const QString QVXFritzBoxMenuPageParameter = QStringLiteral("$menuPage$");
inline const QString QVXFritzBoxResponseParameter = QStringLiteral("$response$");
inline const QString QVXFritzBoxPortParameter = QStringLiteral("$port$");
inline const QString QVXFritzBoxToCallParameter = QStringLiteral("$toCall$");
inline const QString QVXFritzBoxPhoneBookIdParameter = QStringLiteral("$phoneBookId$");
inline const QString QVXFritzBoxEntryParameter = QStringLiteral("$Entry$");
inline const QString QVXFritzBoxNameParameter = QStringLiteral("$kName$");
inline const QString QVXFritzBoxCategoryParameter = QStringLiteral("$kCategory$");
inline const QString QVXFritzBoxWorkNumberParameter = QStringLiteral("$kWorkNumber$");
inline const QString QVXFritzBoxWorkCodeParameter = QStringLiteral("$kWorkCode$");
inline const QString QVXFritzBoxWorkVanityParameter = QStringLiteral("$kWorkVanity$");
inline const QString QVXFritzBoxHomeNumberParameter = QStringLiteral("$kHomeNumber$");
inline const QString QVXFritzBoxHomeCodeParameter = QStringLiteral("$kHomeCode$");
inline const QString QVXFritzBoxHomeVanityParameter = QStringLiteral("$kHomeVanity$");
inline const QString QVXFritzBoxMobileNumberParameter = QStringLiteral("$kMobileNumber$");
inline const QString QVXFritzBoxMobileCodeParameter = QStringLiteral("$kMobileCode$");
inline const QString QVXFritzBoxMobileVanityParameter = QStringLiteral("$kMobileVanity$");
inline const QString QVXFritzBoxDefaultNumberParameter = QStringLiteral("$kDefaultNumber$");
inline const QString QVXFritzBoxOneNumberCodeParameter = QStringLiteral("$kwCode$");
inline const QString QVXFritzBoxOneNumberVanityParameter = QStringLiteral("$kwVanity$");
inline const QString QVXFritzBoxOneNumberNumberParameter = QStringLiteral("$kwNumber$");
inline const QString QVXFritzBoxOneNumberNameParameter = QStringLiteral("$kwName$");
