/*
 * Translates between the types of a vCard number, the address book's label constants and the text
 * shown to the user. A table with one row per standard label supplies the types to write, the name
 * used between "_$!<" and ">!$_", and the key of the localized text. labelForTypes does not use
 * the table but picks by precedence, since a number may carry several types. A label without a row
 * is custom and is kept as its own text.
 */
#include "Platform/AddressBook/AddressBookLabels.h"

#include "Platform/Localized.h"

namespace {

bool has(const QStringList &types, const char *type)
{
    return types.contains(QLatin1String(type), Qt::CaseInsensitive);
}

// `label` refers to the constant instead of copying it, so the constant must outlive the table.
struct StandardLabel
{
    const QString &label;
    const char *appleName;
    const char *textKey;
    QStringList types; // written for the label
};

const StandardLabel standardLabels[] = {
    {QVXABWorkLabel, "Work", "ABLabelWork", {QStringLiteral("work"), QStringLiteral("voice")}},
    {QVXABHomeLabel, "Home", "ABLabelHome", {QStringLiteral("home"), QStringLiteral("voice")}},
    {QVXABOtherLabel, "Other", "ABLabelOther", {QStringLiteral("voice")}},
    {QVXABPhoneMobileLabel, "Mobile", "ABLabelMobile", {QStringLiteral("cell"), QStringLiteral("voice")}},
    {QVXABPhoneMainLabel, "Main", "ABLabelMain", {QStringLiteral("main")}},
    {QVXABPhoneHomeFAXLabel, "HomeFAX", "ABLabelHomeFax", {QStringLiteral("home"), QStringLiteral("fax")}},
    {QVXABPhoneWorkFAXLabel, "WorkFAX", "ABLabelWorkFax", {QStringLiteral("work"), QStringLiteral("fax")}},
    {QVXABPhoneOtherFAXLabel, "OtherFAX", "ABLabelOtherFax", {QStringLiteral("fax")}},
    {QVXABPhonePagerLabel, "Pager", "ABLabelPager", {QStringLiteral("pager")}},
};

// Null marks a custom label; the comparison is exact, including case.
const StandardLabel *standardLabel(const QString &label)
{
    for (const StandardLabel &standard : standardLabels) {
        if (label == standard.label)
            return &standard;
    }
    return nullptr;
}

} // namespace

namespace AddressBookLabels {

QString labelForTypes(const QStringList &types)
{
    // The order decides: "home,fax" must be found here before the plain home test, and "work,cell"
    // is a mobile number, not a work one. A fax with both home and work counts as home. "voice"
    // alone, or no type, falls through to Other.
    if (has(types, "fax"))
        return has(types, "home") ? QVXABPhoneHomeFAXLabel : has(types, "work") ? QVXABPhoneWorkFAXLabel
                                                                                 : QVXABPhoneOtherFAXLabel;
    if (has(types, "cell") || has(types, "iphone"))
        return QVXABPhoneMobileLabel;
    if (has(types, "pager"))
        return QVXABPhonePagerLabel;
    if (has(types, "main") || has(types, "main-number"))
        return QVXABPhoneMainLabel;
    if (has(types, "work"))
        return QVXABWorkLabel;
    if (has(types, "home"))
        return QVXABHomeLabel;
    return QVXABOtherLabel;
}

// The empty list for a custom label tells addPhoneValue to write an X-ABLabel line instead of
// types.
QStringList typesForLabel(const QString &label)
{
    const StandardLabel *standard = standardLabel(label);
    return standard ? standard->types : QStringList();
}

QString labelFromText(const QString &text)
{
    if (text.startsWith(QLatin1String("_$!<")) && text.endsWith(QLatin1String(">!$_"))) {
        // Cuts four characters from each end: "_$!<Work>!$_" has 12, so 4 remain, "Work". The two
        // marks cannot overlap, so the length is never negative.
        const QString name = text.mid(4, text.size() - 8);
        for (const StandardLabel &standard : standardLabels) {
            if (name.compare(QLatin1String(standard.appleName), Qt::CaseInsensitive) == 0)
                return standard.label;
        }
        // An unknown name becomes a custom label without its marks.
        return name;
    }
    return text;
}

QString localizedLabel(const QString &label)
{
    const StandardLabel *standard = standardLabel(label);
    return standard ? Localized::string(QLatin1String(standard->textKey)) : label;
}

} // namespace AddressBookLabels
