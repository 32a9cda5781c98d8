#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "tests/fakebox/web/PhoneBookStore.h"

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

// The names of the simulated box's classic entries, in the box's order.
inline QStringList classicNamesOf(const PhoneBookStore &store)
{
    QStringList names;
    for (const FakePhoneBookEntry &entry : store.classicEntries())
        names.append(entry.name);
    return names;
}
