#pragma once

#include "Platform/AddressBook/VCard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct AddressBookPhone
{
    QString value; // as stored
    QString label; // a QVXAB... label or a custom one
    bool primary = false;

    bool operator==(const AddressBookPhone &) const = default;
};

// One person of the address book, as read from its vCard file.
struct AddressBookPerson
{
    enum class NameOrdering { Default, FirstNameFirst, LastNameFirst };

    QString uniqueId; // the vCard's UID, else the file's base name
    QString filePath;
    QString firstName;
    QString middleName;
    QString lastName;
    QString title; // honorific prefix
    QString suffix;
    QString formattedName; // FN as written
    QString organization;
    bool showAsCompany = false;
    NameOrdering nameOrdering = NameOrdering::Default;
    QList<AddressBookPhone> phones;
    QString aimAddress; // the first AIM address
    QByteArray imageData;

    // The person a vCard describes; `notes` collects what was left out and why.
    static AddressBookPerson fromVCard(const VCardDocument &document, QStringList *notes = nullptr);
};
