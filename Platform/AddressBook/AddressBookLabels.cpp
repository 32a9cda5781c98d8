#include "Platform/AddressBook/AddressBookLabels.h"

#include "Platform/Localized.h"

namespace {

bool has(const QStringList &types, const char *type)
{
    return types.contains(QLatin1String(type), Qt::CaseInsensitive);
}

struct StandardLabel
{
    const QString &label;
    const char *appleName;
    const char *textKey;
};

const StandardLabel standardLabels[] = {
    {QVXABWorkLabel, "Work", "ABLabelWork"},
    {QVXABHomeLabel, "Home", "ABLabelHome"},
    {QVXABOtherLabel, "Other", "ABLabelOther"},
    {QVXABPhoneMobileLabel, "Mobile", "ABLabelMobile"},
    {QVXABPhoneMainLabel, "Main", "ABLabelMain"},
    {QVXABPhoneHomeFAXLabel, "HomeFAX", "ABLabelHomeFax"},
    {QVXABPhoneWorkFAXLabel, "WorkFAX", "ABLabelWorkFax"},
    {QVXABPhoneOtherFAXLabel, "OtherFAX", "ABLabelOtherFax"},
    {QVXABPhonePagerLabel, "Pager", "ABLabelPager"},
};

} // namespace

namespace AddressBookLabels {

QString labelForTypes(const QStringList &types)
{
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

QStringList typesForLabel(const QString &label)
{
    if (label == QVXABWorkLabel)
        return {QStringLiteral("work"), QStringLiteral("voice")};
    if (label == QVXABHomeLabel)
        return {QStringLiteral("home"), QStringLiteral("voice")};
    if (label == QVXABOtherLabel)
        return {QStringLiteral("voice")};
    if (label == QVXABPhoneMobileLabel)
        return {QStringLiteral("cell"), QStringLiteral("voice")};
    if (label == QVXABPhoneMainLabel)
        return {QStringLiteral("main")};
    if (label == QVXABPhoneHomeFAXLabel)
        return {QStringLiteral("home"), QStringLiteral("fax")};
    if (label == QVXABPhoneWorkFAXLabel)
        return {QStringLiteral("work"), QStringLiteral("fax")};
    if (label == QVXABPhoneOtherFAXLabel)
        return {QStringLiteral("fax")};
    if (label == QVXABPhonePagerLabel)
        return {QStringLiteral("pager")};
    return {};
}

QString labelFromText(const QString &text)
{
    if (text.startsWith(QLatin1String("_$!<")) && text.endsWith(QLatin1String(">!$_"))) {
        const QString name = text.mid(4, text.size() - 8);
        for (const StandardLabel &standard : standardLabels) {
            if (name.compare(QLatin1String(standard.appleName), Qt::CaseInsensitive) == 0)
                return standard.label;
        }
        return name;
    }
    return text;
}

QString localizedLabel(const QString &label)
{
    for (const StandardLabel &standard : standardLabels) {
        if (label == standard.label)
            return Localized::string(QLatin1String(standard.textKey));
    }
    return label;
}

} // namespace AddressBookLabels
