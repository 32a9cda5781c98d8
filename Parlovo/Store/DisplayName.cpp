/*
 * Builds the runs a list shows for the other party and compares them by their joined text.
 */
#include "Parlovo/Store/DisplayName.h"

#include "Library/TalvorenTools/AttributedString/QVXAttributedString.h"
#include "Platform/Localized.h"

DisplayName DisplayName::forEntry(const QString &name, const QString &addressbookLabel, const QString &area, bool unread)
{
    if (!name.isEmpty()) {
        QList<Run> runs{{name, unread, false}};
        // "Anna" with the label "Work" reads "Anna [Work]"; the area is not used when there is a
        // name.
        if (!addressbookLabel.isEmpty())
            runs.append({QStringLiteral(" [%1]").arg(addressbookLabel), false, true});
        return DisplayName(runs);
    }
    const QString unknown = Localized::string(QStringLiteral("UnknownName"));
    if (!area.isEmpty())
        return DisplayName({{QStringLiteral("%1 (%2)").arg(unknown, area), false, true}});
    return DisplayName({{unknown, false, true}});
}

QString DisplayName::plainText() const
{
    QString text;
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

int DisplayName::compare(const DisplayName &other) const
{
    // Bold and grey play no part here, so a read and an unread "Anna" compare as 0 though
    // operator== tells them apart.
    return QVXAttributedString(plainText()).localizedCaseInsensitiveCompare(other.plainText());
}
