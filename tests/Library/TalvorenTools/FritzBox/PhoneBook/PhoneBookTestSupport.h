#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"

#include <QStringList>
#include <QVariantList>

// The names of phone-book entries, in order.
inline QStringList namesOf(const QVariantList &entries)
{
    QStringList names;
    for (const QVariant &each : entries)
        names.append(each.toMap().value(QVXPhoneBookNameKey).toString());
    return names;
}
