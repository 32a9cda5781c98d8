/*
 * Checks how an entry's display name is split into styled runs and how two names are ordered. The
 * runs come from name, label, area and unread flag, first passed directly to forEntry, then read
 * from a stored entry whose values change. The expected fallback texts are English, so the fixture
 * sets the language before each test and clears it afterwards.
 */
#include "Parlovo/Store/DisplayName.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreContext.h"
#include "Platform/Localized.h"

#include <gtest/gtest.h>

namespace {

using TextRun = DisplayName::Run;

class DisplayNameTest : public ::testing::Test
{
protected:
    void SetUp() override { Localized::setLanguage(QStringLiteral("en")); }
    void TearDown() override { Localized::setLanguage(QString()); }
};

TEST_F(DisplayNameTest, FollowsNameLabelAreaAndUnread)
{
    struct Case
    {
        QString name, label, area;
        bool unread;
        QList<TextRun> runs;
    };
    // Unread makes only the name run bold, not the label run. Without a name the text is
    // "Unknown", which stays plain even when unread, drops the label and takes the area in
    // brackets.
    const QList<Case> cases{
        {QStringLiteral("Anna"), {}, QStringLiteral("Berlin"), false, {{QStringLiteral("Anna"), false, false}}},
        {QStringLiteral("Anna"), {}, {}, true, {{QStringLiteral("Anna"), true, false}}},
        {QStringLiteral("Anna"), QStringLiteral("mobile"), {}, true,
         {{QStringLiteral("Anna"), true, false}, {QStringLiteral(" [mobile]"), false, true}}},
        {{}, QStringLiteral("mobile"), QStringLiteral("Berlin"), true, {{QStringLiteral("Unknown (Berlin)"), false, true}}},
        {{}, {}, {}, true, {{QStringLiteral("Unknown"), false, true}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.runs.first().text.toStdString());
        EXPECT_EQ(DisplayName::forEntry(testCase.name, testCase.label, testCase.area, testCase.unread).runs(), testCase.runs);
    }
}

TEST_F(DisplayNameTest, SortsByPlainText)
{
    const DisplayName bold({{QStringLiteral("anna"), true, false}});
    const DisplayName labelled({{QStringLiteral("Anna"), false, false}, {QStringLiteral(" [work]"), false, true}});
    const DisplayName bert({{QStringLiteral("Bert"), false, false}});
    EXPECT_EQ(labelled.plainText(), QStringLiteral("Anna [work]"));
    // Letter case and style don't count: "anna" is a prefix of "Anna [work]" and so comes first.
    EXPECT_LT(bold.compare(labelled), 0);
    EXPECT_LT(labelled.compare(bert), 0);
    EXPECT_EQ(bold.compare(DisplayName({{QStringLiteral("Anna"), false, true}})), 0);
}

TEST_F(DisplayNameTest, AnEntryShowsItsCurrentValues)
{
    StoreContext context;
    const CallsListEntry entry = CallsListEntry::insert(context, {{ListEntryKey::name, QStringLiteral("Anna")}});
    // The same entry object is asked again after each setter, so a display name kept from
    // insertion would fail here.
    EXPECT_FALSE(entry.displayName().runs().first().bold);
    ASSERT_TRUE(entry.setUnread(true));
    EXPECT_TRUE(entry.displayName().runs().first().bold);
    ASSERT_TRUE(entry.setName(QString()));
    ASSERT_TRUE(entry.setArea(QStringLiteral("Köln")));
    EXPECT_EQ(entry.displayName().plainText(), QStringLiteral("Unknown (Köln)"));
}

} // namespace
