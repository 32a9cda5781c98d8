/*
 * Checks that an attributed string compares by its text alone, whatever its attributes, and that
 * the localized comparisons follow the default QLocale.
 */
#include "Library/TalvorenTools/AttributedString/QVXAttributedString.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>

TEST(QVXAttributedString, SortsLikeItsPlainText)
{
    // A default-constructed QLocale copies the current default. It is put back at the end, which
    // is always reached because the checks in between do not abort the test.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList plain{QStringLiteral("zoe"), QStringLiteral("Ärger"), QStringLiteral("anna"),
                            QStringLiteral("Bert"), QStringLiteral("Anna")};
    QList<QVXAttributedString> names;
    for (const QString &text : plain)
        names.append(QVXAttributedString(text, {{QStringLiteral("bold"), text.startsWith(QLatin1Char('A'))}}));

    // "anna" and "Anna" compare equal here, so only a stable sort fixes their order: "anna" stays
    // first because it comes first in the input.
    std::stable_sort(names.begin(), names.end(), [](const QVXAttributedString &a, const QVXAttributedString &b) {
        return a.localizedCaseInsensitiveCompare(b) < 0;
    });
    QStringList sorted;
    for (const QVXAttributedString &name : names)
        sorted.append(name.string());
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("anna"), QStringLiteral("Anna"), QStringLiteral("Ärger"),
                                   QStringLiteral("Bert"), QStringLiteral("zoe")}));

    const QVXAttributedString anna(QStringLiteral("Anna"), {{QStringLiteral("bold"), true}});
    EXPECT_EQ(anna.caseInsensitiveCompare(QStringLiteral("ANNA")), 0);
    EXPECT_LT(anna.compare(QStringLiteral("anna")), 0); // upper case sorts first by code point
    EXPECT_LT(anna.localizedCompare(QVXAttributedString(QStringLiteral("Bert"))), 0);
    EXPECT_EQ(anna.localizedCaseInsensitiveCompare(QStringLiteral("anna")), 0);
    EXPECT_EQ(anna.characters(1, 2), QStringLiteral("nn"));
    QLocale::setDefault(saved);
}
