/*
 * Runs QVXDialCode::parse over a table of spellings for speed dials and vanity codes and checks
 * the bare code, the stored form with its prefix, and isEmpty. Each result is then parsed again
 * from both of its forms, which have to lead back to the same code.
 */
#include "Parlovo/TR064/QVXDialCode.h"

#include <gtest/gtest.h>

namespace {

TEST(QVXDialCode, EveryWayOfWritingACodeParsesToOneCode)
{
    using Kind = QVXDialCode::Kind;
    struct Case
    {
        Kind kind;
        const char *text;
        const char *code;
        const char *stored;
    };
    // For "**75" the prefix goes, "5" is padded to "05" and stored as "**705". A vanity "5" is not
    // padded, but letters there become capitals.
    const Case cases[] = {
        {Kind::SpeedDial, "07", "07", "**707"},
        {Kind::SpeedDial, "**707", "07", "**707"},
        {Kind::SpeedDial, "**7**707", "07", "**707"},
        {Kind::SpeedDial, " **712 ", "12", "**712"},
        {Kind::SpeedDial, "7", "07", "**707"},
        {Kind::SpeedDial, "**75", "05", "**705"},
        {Kind::SpeedDial, "**7", "", ""},
        {Kind::SpeedDial, "**7**7", "", ""},
        {Kind::SpeedDial, "", "", ""},
        // Not the box's, but kept for the entry check to refuse.
        {Kind::SpeedDial, "**7123", "123", "**7123"},
        {Kind::SpeedDial, "**7*1", "*1", "**7*1"},
        {Kind::SpeedDial, "a", "a", "**7a"},
        {Kind::SpeedDial, "12**7", "12**7", "**712**7"},
        {Kind::Vanity, "taxi", "TAXI", "**8TAXI"},
        {Kind::Vanity, "**8TAXI", "TAXI", "**8TAXI"},
        {Kind::Vanity, "**8**8abc", "ABC", "**8ABC"},
        {Kind::Vanity, "**8", "", ""},
        {Kind::Vanity, "**8**8", "", ""},
        {Kind::Vanity, "5", "5", "**85"},
        {Kind::Vanity, "**7AB", "**7AB", "**8**7AB"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.text);
        const QVXDialCode parsed = QVXDialCode::parse(each.kind, QString::fromUtf8(each.text));
        EXPECT_EQ(parsed.code(), QString::fromUtf8(each.code));
        EXPECT_EQ(parsed.stored(), QString::fromUtf8(each.stored));
        // An empty code also has an empty stored form, not a bare prefix.
        EXPECT_EQ(parsed.isEmpty(), *each.code == '\0');
        // What is stored parses to itself.
        EXPECT_EQ(QVXDialCode::parse(each.kind, parsed.stored()), parsed);
        EXPECT_EQ(QVXDialCode::parse(each.kind, parsed.code()).stored(), parsed.stored());
    }
}

} // namespace
