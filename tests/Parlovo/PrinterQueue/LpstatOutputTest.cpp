/*
 * Checks the two readers of lpstat's text: listedQueue looks for a queue at the start of a line,
 * and deviceAfterScheme takes out the host behind a URI scheme.
 */
#include "Parlovo/PrinterQueue/QVXLpstatOutput.h"

#include <gtest/gtest.h>

namespace {

const QString Queue = QStringLiteral("parlovo_FRITZ_Box");

TEST(LpstatOutput, FindsTheQueueWhateverEndsTheLines)
{
    // A queue that rejects jobs still exists and must be found, or it would be taken for missing.
    const struct
    {
        const char *name;
        QByteArray output;
    } cases[] = {
        {"line feeds", "office accepting requests since Mon\nparlovo_FRITZ_Box accepting requests since Tue\n"},
        {"carriage returns", "office accepting requests since Mon\rparlovo_FRITZ_Box accepting requests since Tue\r"},
        {"both", "office accepting requests since Mon\r\nparlovo_FRITZ_Box accepting requests since Tue\r\n"},
        {"alone, without a line end", "parlovo_FRITZ_Box accepting requests since Tue"},
        {"rejecting jobs", "parlovo_FRITZ_Box not accepting requests since Tue -\n\tRejecting Jobs\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVXLpstatOutput::listedQueue(c.output, Queue), Queue) << c.name;
}

TEST(LpstatOutput, TakesTheQueueAsListedInAnyLetterCase)
{
    // The result is the spelling lpstat printed, not the one asked for.
    EXPECT_EQ(QVXLpstatOutput::listedQueue("PARLOVO_fritz_box accepting requests\n", Queue), QStringLiteral("PARLOVO_fritz_box"));
}

TEST(LpstatOutput, OtherQueuesAreNotTheFaxQueue)
{
    EXPECT_EQ(QVXLpstatOutput::listedQueue("", Queue), std::nullopt);
    // The whole first word must match: a longer name, the name in second place and an indented
    // line are all turned down.
    EXPECT_EQ(QVXLpstatOutput::listedQueue("parlovo_FRITZ_Box2 accepting requests\n", Queue), std::nullopt);
    EXPECT_EQ(QVXLpstatOutput::listedQueue("office parlovo_FRITZ_Box\n", Queue), std::nullopt);
    EXPECT_EQ(QVXLpstatOutput::listedQueue(" parlovo_FRITZ_Box accepting\n", Queue), std::nullopt);
}

TEST(LpstatOutput, DeviceIsWhatFollowsTheScheme)
{
    const QString scheme = QStringLiteral("wexmurefax://");
    EXPECT_EQ(QVXLpstatOutput::deviceAfterScheme("device for parlovo_FRITZ_Box: wexmurefax://127.0.0.2\n", scheme),
              QStringLiteral("127.0.0.2"));
    // The words before the scheme depend on the language, so only the scheme is searched for. The
    // blank and line end after the host are cut off.
    EXPECT_EQ(QVXLpstatOutput::deviceAfterScheme("Gerät für parlovo_FRITZ_Box: wexmurefax://fritz.box \r\n", scheme),
              QStringLiteral("fritz.box"));
    // A queue of that name on another scheme has no fax host, which differs from an empty one.
    EXPECT_EQ(QVXLpstatOutput::deviceAfterScheme("device for parlovo_FRITZ_Box: socket://127.0.0.2\n", scheme), std::nullopt);
    EXPECT_EQ(QVXLpstatOutput::deviceAfterScheme("", scheme), std::nullopt);
}

} // namespace
