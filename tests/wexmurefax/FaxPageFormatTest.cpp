/*
 * Feeds CUPS option strings through CupsJobOptions::parse and FaxPageFormat::fromOptions and
 * compares the arguments built for efix and for Ghostscript with a table. Both argument sets
 * describe the same page, so every row states them side by side.
 */
#include "wexmurefax/FaxPageFormat.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase
{
    QByteArray options;
    QStringList efixPaper;
    QStringList efixResolution;
    QString ghostscriptResolution;
    QString ghostscriptHeight;
};

TEST(FaxPageFormatTest, PaperAndResolutionFromTheJobOptions)
{
    const QStringList a4 = {"-p", "215x297mm"};
    const QStringList letter = {"-p", "215x279.4mm"};
    const QStringList legal = {"-p", "215x355.6mm"};
    const QStringList fine = {"-r", "204.145x195.58dpi"};
    const QStringList normal = {"-r", "204.145x97.79dpi"};
    // An empty option string gives the defaults, A4 at fine resolution, and so do values without a
    // match, such as Tabloid or 300dpi. Heights are in points, 72 to the inch: Letter is 11 inches
    // high, 11 x 72 = 792, and Legal 14 x 72 = 1008.
    const QList<FormatCase> cases = {
        {"", a4, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=842"},
        {"com.apple.print.PaperInfo.ppd.PMPaperName=Letter Resolution=204x98dpi", letter, normal, "-r204x98",
         "-dDEVICEHEIGHTPOINTS=792"},
        {"com.apple.print.PaperInfo.ppd.PMPaperName=Legal", legal, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=1008"},
        {"com.apple.print.PaperInfo.ppd.PMPaperName=Tabloid", a4, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=842"},
        {"PageSize=Letter", letter, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=792"},
        {"media=na_legal_8.5x14in,Auto", legal, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=1008"},
        // The Mac clients' paper wins over CUPS's own options.
        {"media=Letter com.apple.print.PaperInfo.ppd.PMPaperName=A4", a4, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=842"},
        {"Resolution=300dpi", a4, fine, "-r204x196", "-dDEVICEHEIGHTPOINTS=842"},
        {"resolution=204x98dpi", a4, normal, "-r204x98", "-dDEVICEHEIGHTPOINTS=842"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.options.toStdString());
        const FaxPageFormat format = FaxPageFormat::fromOptions(CupsJobOptions::parse(c.options));
        EXPECT_EQ(format.efixPaperArguments(), c.efixPaper);
        EXPECT_EQ(format.efixResolutionArguments(), c.efixResolution);
        const QStringList gs = format.ghostscriptPageArguments();
        // The list is searched, not compared as a whole, so further Ghostscript arguments or
        // another order do not break a row.
        EXPECT_TRUE(gs.contains(c.ghostscriptResolution));
        EXPECT_TRUE(gs.contains(c.ghostscriptHeight));
    }
}

} // namespace
