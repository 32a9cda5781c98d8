/*
 * Holds the command text for each request type and picks the right one by number. Most types index
 * straight into one table; writing and deleting a phone-book entry depend on the phone-book format
 * as well and are chosen in templateForType. The texts still contain dollar-framed placeholders,
 * which the command expansion has to fill before anything is sent. isGetRequest tells the request
 * builder whether the finished command becomes a URL query or a form body. All data is constant,
 * so there is no state and no order of calls to keep.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRequestTemplates.h"

namespace {

// In this and the following query templates the number in n[...] gives each requested value its
// place. Whoever reads the answer by position depends on it, so a new variable belongs at the end.
const char *const queryPSTN =
    "getpage=../html/query.txt&var:n[0]=telcfg:settings/UsePSTN"
    "&var:n[1]=telcfg:settings/MSN/POTS";

// Position and MSN number are the same here: n[4] asks for MSN4.
const char *const queryMSN =
    "getpage=../html/query.txt&&var:n[0]=telcfg:settings/MSN/MSN0"
    "&var:n[1]=telcfg:settings/MSN/MSN1&var:n[2]=telcfg:settings/MSN/MSN2"
    "&var:n[3]=telcfg:settings/MSN/MSN3&var:n[4]=telcfg:settings/MSN/MSN4"
    "&var:n[5]=telcfg:settings/MSN/MSN5&var:n[6]=telcfg:settings/MSN/MSN6"
    "&var:n[7]=telcfg:settings/MSN/MSN7&var:n[8]=telcfg:settings/MSN/MSN8"
    "&var:n[9]=telcfg:settings/MSN/MSN9";

// Three blocks of ten, one block per property: account i has its ID at n[i], its activated flag at
// n[10 + i] and its display name at n[20 + i]. Account 3 is thus spread over n[3], n[13] and
// n[23].
const char *const querySIP =
    "getpage=../html/query.txt&var:n[0]=sip:settings/sip0/ID&var:n[1]=sip:settings/sip1/ID"
    "&var:n[2]=sip:settings/sip2/ID&var:n[3]=sip:settings/sip3/ID"
    "&var:n[4]=sip:settings/sip4/ID&var:n[5]=sip:settings/sip5/ID"
    "&var:n[6]=sip:settings/sip6/ID&var:n[7]=sip:settings/sip7/ID"
    "&var:n[8]=sip:settings/sip8/ID&var:n[9]=sip:settings/sip9/ID"
    "&var:n[10]=sip:settings/sip0/activated&var:n[11]=sip:settings/sip1/activated"
    "&var:n[12]=sip:settings/sip2/activated&var:n[13]=sip:settings/sip3/activated"
    "&var:n[14]=sip:settings/sip4/activated&var:n[15]=sip:settings/sip5/activated"
    "&var:n[16]=sip:settings/sip6/activated&var:n[17]=sip:settings/sip7/activated"
    "&var:n[18]=sip:settings/sip8/activated&var:n[19]=sip:settings/sip9/activated"
    "&var:n[20]=sip:settings/sip0/displayname&var:n[21]=sip:settings/sip1/displayname"
    "&var:n[22]=sip:settings/sip2/displayname&var:n[23]=sip:settings/sip3/displayname"
    "&var:n[24]=sip:settings/sip4/displayname&var:n[25]=sip:settings/sip5/displayname"
    "&var:n[26]=sip:settings/sip6/displayname&var:n[27]=sip:settings/sip7/displayname"
    "&var:n[28]=sip:settings/sip8/displayname&var:n[29]=sip:settings/sip9/displayname";

// Names of the three ports first, then their fax settings: port i is at n[i] and n[3 + i], so port
// 2 has its name at n[2] and its fax setting at n[5].
const char *const queryPorts =
    "getpage=../html/query.txt&var:n[0]=telcfg:settings/MSN/Port0/Name"
    "&var:n[1]=telcfg:settings/MSN/Port1/Name&var:n[2]=telcfg:settings/MSN/Port2/Name"
    "&var:n[3]=telcfg:settings/MSN/Port0/Fax&var:n[4]=telcfg:settings/MSN/Port1/Fax"
    "&var:n[5]=telcfg:settings/MSN/Port2/Fax";

// These entries count from 1 while the positions count from 0: entry k has its name at n[k - 1]
// and its type at n[k + 7]. Entry 3 is therefore at n[2] and n[10].
const char *const queryISDNDevices =
    "getpage=../html/query.txt&var:n[0]=telcfg:settings/NTHotDialList/Name1"
    "&var:n[1]=telcfg:settings/NTHotDialList/Name2"
    "&var:n[2]=telcfg:settings/NTHotDialList/Name3"
    "&var:n[3]=telcfg:settings/NTHotDialList/Name4"
    "&var:n[4]=telcfg:settings/NTHotDialList/Name5"
    "&var:n[5]=telcfg:settings/NTHotDialList/Name6"
    "&var:n[6]=telcfg:settings/NTHotDialList/Name7"
    "&var:n[7]=telcfg:settings/NTHotDialList/Name8"
    "&var:n[8]=telcfg:settings/NTHotDialList/Type1"
    "&var:n[9]=telcfg:settings/NTHotDialList/Type2"
    "&var:n[10]=telcfg:settings/NTHotDialList/Type3"
    "&var:n[11]=telcfg:settings/NTHotDialList/Type4"
    "&var:n[12]=telcfg:settings/NTHotDialList/Type5"
    "&var:n[13]=telcfg:settings/NTHotDialList/Type6"
    "&var:n[14]=telcfg:settings/NTHotDialList/Type7"
    "&var:n[15]=telcfg:settings/NTHotDialList/Type8";

// Four blocks of ten in the order Id, Name, Type, Intern: handset user i is at n[i], n[10 + i],
// n[20 + i] and n[30 + i]. User 4 is read from n[4], n[14], n[24] and n[34].
const char *const queryHandsets =
    "getpage=../html/query.txt&var:n[0]=telcfg:settings/Foncontrol/User0/Id"
    "&var:n[1]=telcfg:settings/Foncontrol/User1/Id"
    "&var:n[2]=telcfg:settings/Foncontrol/User2/Id"
    "&var:n[3]=telcfg:settings/Foncontrol/User3/Id"
    "&var:n[4]=telcfg:settings/Foncontrol/User4/Id"
    "&var:n[5]=telcfg:settings/Foncontrol/User5/Id"
    "&var:n[6]=telcfg:settings/Foncontrol/User6/Id"
    "&var:n[7]=telcfg:settings/Foncontrol/User7/Id"
    "&var:n[8]=telcfg:settings/Foncontrol/User8/Id"
    "&var:n[9]=telcfg:settings/Foncontrol/User9/Id"
    "&var:n[10]=telcfg:settings/Foncontrol/User0/Name"
    "&var:n[11]=telcfg:settings/Foncontrol/User1/Name"
    "&var:n[12]=telcfg:settings/Foncontrol/User2/Name"
    "&var:n[13]=telcfg:settings/Foncontrol/User3/Name"
    "&var:n[14]=telcfg:settings/Foncontrol/User4/Name"
    "&var:n[15]=telcfg:settings/Foncontrol/User5/Name"
    "&var:n[16]=telcfg:settings/Foncontrol/User6/Name"
    "&var:n[17]=telcfg:settings/Foncontrol/User7/Name"
    "&var:n[18]=telcfg:settings/Foncontrol/User8/Name"
    "&var:n[19]=telcfg:settings/Foncontrol/User9/Name"
    "&var:n[20]=telcfg:settings/Foncontrol/User0/Type"
    "&var:n[21]=telcfg:settings/Foncontrol/User1/Type"
    "&var:n[22]=telcfg:settings/Foncontrol/User2/Type"
    "&var:n[23]=telcfg:settings/Foncontrol/User3/Type"
    "&var:n[24]=telcfg:settings/Foncontrol/User4/Type"
    "&var:n[25]=telcfg:settings/Foncontrol/User5/Type"
    "&var:n[26]=telcfg:settings/Foncontrol/User6/Type"
    "&var:n[27]=telcfg:settings/Foncontrol/User7/Type"
    "&var:n[28]=telcfg:settings/Foncontrol/User8/Type"
    "&var:n[29]=telcfg:settings/Foncontrol/User9/Type"
    "&var:n[30]=telcfg:settings/Foncontrol/User0/Intern"
    "&var:n[31]=telcfg:settings/Foncontrol/User1/Intern"
    "&var:n[32]=telcfg:settings/Foncontrol/User2/Intern"
    "&var:n[33]=telcfg:settings/Foncontrol/User3/Intern"
    "&var:n[34]=telcfg:settings/Foncontrol/User4/Intern"
    "&var:n[35]=telcfg:settings/Foncontrol/User5/Intern"
    "&var:n[36]=telcfg:settings/Foncontrol/User6/Intern"
    "&var:n[37]=telcfg:settings/Foncontrol/User7/Intern"
    "&var:n[38]=telcfg:settings/Foncontrol/User8/Intern"
    "&var:n[39]=telcfg:settings/Foncontrol/User9/Intern";

// The three number slots have fixed types: Number0 is work, Number1 home and Number2 mobile, so a
// caller fills numbers by kind and not by position. $Entry$ occurs in each field and must be
// replaced everywhere; with entry 7 the second type becomes
// telcfg:settings/Phonebook/Entry7/Number1/Type=home.
const char *const writeThreeNumberEntry =
    "$menuPage$&var:lang=$language$&telcfg:settings/Phonebook/Entry$Entry$/Name=$kName$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Category=$kCategory$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number0/Type=work"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number0/Number=$kWorkNumber$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number0/Code=$kWorkCode$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number0/Vanity=$kWorkVanity$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number1/Type=home"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number1/Number=$kHomeNumber$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number1/Code=$kHomeCode$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number1/Vanity=$kHomeVanity$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number2/Type=mobile"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number2/Number=$kMobileNumber$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number2/Code=$kMobileCode$"
    "&telcfg:settings/Phonebook/Entry$Entry$/Number2/Vanity=$kMobileVanity$"
    "&telcfg:settings/Phonebook/Entry$Entry$/DefaultNumber=$kDefaultNumber$";

// Uses the $kw...$ placeholders, not the $k...$ ones of the three-number entry, so the parameters
// a caller passes have to match the format flag given to templateForType.
const char *const writeOneNumberEntry =
    "$menuPage$&var:lang=$language$&telcfg:settings/HotDialEntry$Entry$/Code=$kwCode$"
    "&telcfg:settings/HotDialEntry$Entry$/Vanity=$kwVanity$"
    "&telcfg:settings/HotDialEntry$Entry$/Number=$kwNumber$"
    "&telcfg:settings/HotDialEntry$Entry$/Name=$kwName$";

// The position in this table is the request type, so entries must stay in the order of the type
// numbers: position 16 is the session page and positions 19 to 24 are the queries above.
// Neighbouring literals without a comma form one entry, as with the two-line template at position
// 11. The array size is fixed by the count, so an entry left out at the end would become a null
// pointer without a compile error.
const char *const pageTemplates[QVXFritzBoxRequestCount] = {
    "$menuPage$&var:lang=$language$&var:menu=home&var:pagename=home$login$",
    "$menuPage$&var:lang=$language$&var:menu=fon&var:pagename=foncalls$login$",
    "getpage=../html/$language$/$fileName$$login$",
    "$menuPage$$login$",
    "$menuPage$&telcfg:settings/UseClickToDial=1&telcfg:settings/DialPort=$port$&telcfg:command/Dial=$toCall$",
    "$menuPage$&telcfg:settings/DialPort=$port$&telcfg:command/Hangup=",
    "$menuPage$&var:lang=$language$&var:menu=fon&var:pagename=fondevices$login$",
    "$menuPage$&var:lang=$language$&var:menu=fon&var:pagename=msn$login$",
    "$menuPage$&var:lang=$language$&var:menu=system&var:pagename=user",
    "$menuPage$&var:lang=$language$&var:menu=usb&var:pagename=usbdisk$login$",
    "$menuPage$&var:lang=$language$&var:pagename=fonbuch&var:errorpagename=fonbuch&var:menu=home$login$",
    "$menuPage$&var:lang=$language$&var:pagename=fonbuch&telcfg:settings/Phonebook/Books/Select=$phoneBookId$"
    "&var:errorpagename=fonbuch&var:menu=home$login$",
    nullptr, // by phone-book format
    nullptr, // by phone-book format
    "$menuPage$&var:lang=$language$&var:menu=fon&var:pagename=dial$login$",
    "$menuPage$&var:lang=$language$&var:menu=fon&var:pagename=siplist$login$",
    "getpage=../html/login_sid.xml",
    "$menuPage$$login$",
    "$menuPage$$logout$",
    queryPSTN,
    queryMSN,
    querySIP,
    queryPorts,
    queryISDNDevices,
    queryHandsets,
};

// Deleting goes through telcfg:command, whereas the write templates set values under
// telcfg:settings. Only the entry number has to be supplied by the caller.
const char *const deleteThreeNumberEntry = "$menuPage$&var:lang=$language$&telcfg:command/Phonebook/Entry$Entry$=delete";
const char *const deleteOneNumberEntry = "$menuPage$&var:lang=$language$&telcfg:command/HotDialEntry$Entry$=delete";

} // namespace

namespace QVXFritzBoxRequestTemplates {

// Guards the index into pageTemplates, whose size is the same count; negative numbers are refused
// too.
bool isKnownType(int type)
{
    return type >= 0 && type < QVXFritzBoxRequestCount;
}

// Returns the text with its placeholders still in it. The format flag matters only for the write
// and delete types and is ignored for the others.
QString templateForType(int type, bool newPhoneBookFormat)
{
    if (!isKnownType(type))
        return {};
    // The two phone-book types must be handled before the table lookup, because their table
    // entries are null pointers.
    if (type == QVXFritzBoxRequestDeletePhoneBookEntry)
        return QString::fromLatin1(newPhoneBookFormat ? deleteThreeNumberEntry : deleteOneNumberEntry);
    if (type == QVXFritzBoxRequestWritePhoneBookEntry)
        return QString::fromLatin1(newPhoneBookFormat ? writeThreeNumberEntry : writeOneNumberEntry);
    return QString::fromLatin1(pageTemplates[type]);
}

// A type not listed here is sent as a POST, and that includes numbers outside the known range. A
// new request that has to go as a URL query must be added to the switch.
bool isGetRequest(int type)
{
    switch (type) {
    case QVXFritzBoxRequestCallsListFile:
    case QVXFritzBoxRequestUserPage:
    case QVXFritzBoxRequestPhoneBookPage:
    case QVXFritzBoxRequestSelectPhoneBook:
    case QVXFritzBoxRequestSessionInfo:
        return true;
    default:
        return false;
    }
}

QStringList mainMenuPages()
{
    // The order counts: mainMenuPath takes the first page or the second by position. The first
    // still contains $language$, so that placeholder has to be filled after $menuPage$ has been
    // replaced by this text.
    return {QStringLiteral("getpage=../html/$language$/menus/menu2.html"),
            QStringLiteral("getpage=../html/menus/menu2.html")};
}

QStringList supportedLanguages()
{
    return {QStringLiteral("de"), QStringLiteral("en")};
}

} // namespace QVXFritzBoxRequestTemplates
