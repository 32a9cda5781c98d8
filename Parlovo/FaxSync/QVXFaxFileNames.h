#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What the fax list reads from its files' names: the received faxes' names are
// the box's, the sent faxes' the fax backend's (by way of the intake, which
// keeps the archived copy's base name). A name of another shape is no fax.
namespace QVXFaxFileNames {

// A received fax, "dd.MM.yy_hh.mm_Telefax.<sender>.pdf" as the box names it:
// date and time are read from the front, the extension from the end, and the
// sender is what lies between the first part of the rest ("Telefax") and the
// extension, dots and "_" included ("Dr. Muster", "Muster_GmbH").
struct Received
{
    QDateTime date;  // local time, the year 2000 + yy
    QString sender;

    static std::optional<Received> parse(const QString &fileName);
};

// A sent fax, "<user>_<job>_yyyy.MM.dd_hh.mm.ss_<number>_<title>[_U].pdf": the
// first five fields have no "_", the title may have some, and a last field
// "U" marks a job that failed.
struct Sent
{
    QString userName;
    QString jobId;
    QDateTime date;  // local time
    QString number;
    QString documentName;
    bool failed = false;

    static std::optional<Sent> parse(const QString &fileName);
};

// A text made only of "0123456789*#+" is a telephone number (stored as the
// entry's number and looked up); any other text is a name.
bool isTelephoneNumber(const QString &text);

} // namespace QVXFaxFileNames
