/*
 * Turns an entry record into the parameters of a write or delete request and judges the box's
 * reply. The entry's position comes from the caller and is not read from the record. The code
 * keeps no state, so building a request and checking its answer are independent steps. Slot values
 * are read through slotText, so a slot the entry lacks is sent as empty text.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookCommands.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/TR064/QVXDialCode.h"

namespace QVXFritzBoxPhoneBookCommands {
namespace {

using namespace QVXFritzBoxPhoneBookEntry;

QString speedDialCode(const QVariantMap &entry, const QString &slotName)
{
    return QVXDialCode::speedDial(slotText(entry, slotName, QVXPhoneBookSpeedDialKey)).code();
}

QString vanityCode(const QVariantMap &entry, const QString &slotName)
{
    return QVXDialCode::vanity(slotText(entry, slotName, QVXPhoneBookVanityKey)).code();
}

} // namespace

// The two formats use separate parameter names, so newFormat must match the book's format. Only
// the position is common to both.
QVXFritzBoxParameters writeParameters(const QVariantMap &entry, const QString &position, bool newFormat)
{
    QVXFritzBoxParameters parameters;
    parameters.insert(QVXFritzBoxEntryParameter, position);
    const QString name = entry.value(QVXPhoneBookNameKey).toString();
    if (!newFormat) {
        const QString slotName = QVXPhoneBookLabelSingleNumber;
        // An important entry named "Anna" is sent as "!Anna"; the mark exists only in the request,
        // as the record keeps the plain name.
        parameters.insert(QVXFritzBoxOneNumberNameParameter, isImportant(entry) ? u'!' + name : name);
        parameters.insert(QVXFritzBoxOneNumberNumberParameter, slotText(entry, slotName, QVXPhoneBookPhoneNumberKey));
        parameters.insert(QVXFritzBoxOneNumberCodeParameter, speedDialCode(entry, slotName));
        parameters.insert(QVXFritzBoxOneNumberVanityParameter, vanityCode(entry, slotName));
        return parameters;
    }
    parameters.insert(QVXFritzBoxNameParameter, name);
    parameters.insert(QVXFritzBoxCategoryParameter, isImportant(entry) ? QStringLiteral("1") : QStringLiteral("0"));
    struct SlotFields
    {
        QString slotName, number, code, vanity;
    };
    const SlotFields fields[] = {
        {QVXPhoneBookLabelWork, QVXFritzBoxWorkNumberParameter, QVXFritzBoxWorkCodeParameter,
         QVXFritzBoxWorkVanityParameter},
        {QVXPhoneBookLabelHome, QVXFritzBoxHomeNumberParameter, QVXFritzBoxHomeCodeParameter,
         QVXFritzBoxHomeVanityParameter},
        {QVXPhoneBookLabelMobile, QVXFritzBoxMobileNumberParameter, QVXFritzBoxMobileCodeParameter,
         QVXFritzBoxMobileVanityParameter},
    };
    // All three slots are written even when empty, so clearing a number in the entry also sends
    // the empty value to the box.
    for (const SlotFields &each : fields) {
        parameters.insert(each.number, slotText(entry, each.slotName, QVXPhoneBookPhoneNumberKey));
        parameters.insert(each.code, speedDialCode(entry, each.slotName));
        parameters.insert(each.vanity, vanityCode(entry, each.slotName));
    }
    // The digits follow the order of the table above: work 0, home 1, mobile 2. The first slot
    // found in the record wins, so one with home and mobile but no work gives "1". With none of
    // them the parameter is still sent, as empty text.
    QString defaultNumber;
    if (entry.contains(QVXPhoneBookLabelWork))
        defaultNumber = QStringLiteral("0");
    else if (entry.contains(QVXPhoneBookLabelHome))
        defaultNumber = QStringLiteral("1");
    else if (entry.contains(QVXPhoneBookLabelMobile))
        defaultNumber = QStringLiteral("2");
    parameters.insert(QVXFritzBoxDefaultNumberParameter, defaultNumber);
    return parameters;
}

QVXFritzBoxParameters deleteParameters(const QString &position)
{
    return {{QVXFritzBoxEntryParameter, position}};
}

VoidResult checkAnswer(const Result<QVXFritzBoxAnswer> &answer)
{
    // A request that failed has no response to inspect, so its error is passed on before the
    // status is read.
    if (!answer.ok())
        return answer.error();
    const int status = answer->response.statusCode;
    // Any status from 200 to 299 counts as accepted: 204 passes, while a redirect such as 302 is
    // reported as refused.
    if (status < 200 || status >= 300)
        return QVXFritzBoxPhoneBookError(QVXFritzBoxPhoneBookErrorRefused,
                                         QStringLiteral("The box refused the change (status %1).").arg(status));
    return {};
}

} // namespace QVXFritzBoxPhoneBookCommands
