/*
 * Runs the conversion filter inside the test process on PDFs, TIFFs and damaged input, then judges
 * it by the TIFF it writes and the status lines it emits. A test first puts a document into the
 * temporary environment, then calls convert(), which leaves the result in pages.tiff, and finally
 * reads that file back. A later convert() in the same test replaces pages.tiff, so results have to
 * be checked before the next call.
 */
#include "wexmurefax/FaxConversionFilter.h"

#include "tests/support/FaxTestDocument.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/wexmurefax/TestDocuments.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

class FaxConversionFilterTest : public ::testing::Test
{
protected:
    QString file(const QString &name) const { return environment.path() + QLatin1Char('/') + name; }

    // Runs the filter on the named file (or, with an empty name, on `input` given on standard input).
    int convert(const QByteArray &options, const QString &document, const QString &input = {})
    {
        // Kept in a named variable because argv stores a pointer into it, which has to stay valid
        // until run() returns.
        const QByteArray documentName = QFile::encodeName(document);
        // The order CUPS gives a filter: job, user, title, copies, options and, optionally, a
        // file. Two copies are asked for so that the page counts show whether the filter
        // multiplies pages.
        std::vector<const char *> argv = {"parlovo-faxfilter", "12", "anna", "Report", "2", options.constData()};
        if (!document.isEmpty())
            argv.push_back(documentName.constData());
        // With a named document, standard input is at its end at once, so a filter that read it by
        // mistake would get nothing instead of waiting.
        const int in = input.isEmpty() ? ::open("/dev/null", O_RDONLY) : ::open(QFile::encodeName(input).constData(), O_RDONLY);
        // Truncating means a conversion without output leaves an existing file of size 0, not the
        // pages of the previous call.
        const int out = ::open(QFile::encodeName(file("pages.tiff")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // This local status hides the capture member of the same name within convert().
        const int status = FaxConversionFilter::run(static_cast<int>(argv.size()), argv.data(), in, out);
        ::close(in);
        ::close(out);
        return status;
    }

    // The pages the filter passed on, each expected to be a one-dimensional G3 fax page.
    QList<TestDocuments::TiffPageInfo> faxPagesMade() const
    {
        const QList<TestDocuments::TiffPageInfo> pages = TestDocuments::tiffPages(file("pages.tiff"));
        for (const TestDocuments::TiffPageInfo &page : pages) {
            // 1728 dots is the standard G3 line width. EXPECT is used because gtest's ASSERT
            // macros cannot return from a function that has a result.
            EXPECT_EQ(page.width, 1728u);
            EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX3);
            EXPECT_EQ(page.t4Options & GROUP3OPT_2DENCODING, 0u);
        }
        return pages;
    }

    TemporaryEnvironment environment;
    StatusLines::Capture status;
};

TEST_F(FaxConversionFilterTest, MakesOneDimensionalG3PagesEfixReads)
{
    ASSERT_TRUE(TestDocuments::writePdf(file("document.pdf"), 2));

    ASSERT_EQ(convert("Resolution=204x196dpi", file("document.pdf")), 0);

    const QList<TestDocuments::TiffPageInfo> pages = faxPagesMade();
    ASSERT_EQ(pages.size(), 2) << "one copy only: the backend makes the copies";
    for (const TestDocuments::TiffPageInfo &page : pages) {
        EXPECT_FLOAT_EQ(page.yResolution, 196);
        // No page size is given, so A4 is expected: 297 mm / 25.4 * 196 lines per inch is about
        // 2292 lines, with two lines left for rounding.
        EXPECT_NEAR(page.length, 2292, 2);
    }

    QProcess efix;
    efix.start(QStringLiteral("/usr/bin/efix"),
               {QStringLiteral("-n"), file("page%04d"), QStringLiteral("-p"), QStringLiteral("215x297mm"), file("pages.tiff")});
    // Also false if efix could not be started, so a missing program fails the test here.
    ASSERT_TRUE(efix.waitForFinished(30000));
    EXPECT_TRUE(QFile::exists(file("page0001")));
    EXPECT_TRUE(QFile::exists(file("page0002")));
    EXPECT_FALSE(QFile::exists(file("page0003")));
}

TEST_F(FaxConversionFilterTest, NormalResolutionAndLetterPaperFromStandardInput)
{
    ASSERT_TRUE(TestDocuments::writePdf(file("document.pdf"), 1));

    // The empty document name leaves six arguments, which makes the filter read the PDF from
    // standard input.
    ASSERT_EQ(convert("Resolution=204x98dpi PageSize=Letter", {}, file("document.pdf")), 0);

    const QList<TestDocuments::TiffPageInfo> pages = TestDocuments::tiffPages(file("pages.tiff"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_FLOAT_EQ(pages.first().yResolution, 98);
    EXPECT_NEAR(pages.first().length, 1078, 2);  // 11 in at 98 lines per inch
    const QList<QByteArray> commands = status.startingWith("DEBUG: parlovo-faxfilter: command: /usr/bin/gs ");
    ASSERT_EQ(commands.size(), 1);
    EXPECT_TRUE(commands.first().contains(" -dSAFER "));
    EXPECT_TRUE(commands.first().contains(" -sDEVICE=tiffg3 -r204x98 "));
    // Letter height in points: 11 in * 72 = 792.
    EXPECT_TRUE(commands.first().contains(" -dDEVICEHEIGHTPOINTS=792 "));
}

TEST_F(FaxConversionFilterTest, GarbagePassesNoPagesOnAndLeavesTheErrorLineToTheBackend)
{
    QFile garbage(file("garbage.pdf"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x17'));
    garbage.close();

    // Unusable input still returns 0. The failure shows only in the empty output and in a DEBUG
    // line.
    EXPECT_EQ(convert("", file("garbage.pdf")), 0);
    EXPECT_EQ(QFileInfo(file("pages.tiff")).size(), 0);
    EXPECT_TRUE(status.startingWith("ERROR: ").isEmpty());
    EXPECT_FALSE(status.startingWith("DEBUG: parlovo-faxfilter: The document ").isEmpty());
}

TEST_F(FaxConversionFilterTest, EveryPageOfATiffBecomesAFaxPage)
{
    QList<FaxTestDocument::Page> faxPages;
    for (int seed = 1; seed <= 3; ++seed)
        faxPages.append(FaxTestDocument::textPage(seed, 600));
    ASSERT_TRUE(FaxTestDocument::write(file("fax.tiff"), faxPages));
    // A scanned-looking document: grey, 100 dpi, A4.
    ASSERT_TRUE(TestDocuments::writePdf(file("three.pdf"), 3));
    QProcess gs;
    // At 100 dpi an A4 page is about 827 dots wide, so the 1728 dots checked later show that the
    // filter scaled it.
    gs.start(QStringLiteral("/usr/bin/gs"), {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                             QStringLiteral("-sDEVICE=tiffgray"), QStringLiteral("-r100"),
                                             QStringLiteral("-sOutputFile=") + file("grey.tiff"), file("three.pdf")});
    ASSERT_TRUE(gs.waitForFinished(30000));
    // Checks the input itself, so that a short count further down points to the filter and not to
    // this preparation.
    ASSERT_EQ(TestDocuments::tiffPageCount(file("grey.tiff")), 3);

    for (const char *name : {"fax.tiff", "grey.tiff"}) {
        SCOPED_TRACE(name);
        status.clear();
        ASSERT_EQ(convert("Resolution=204x196dpi", file(QString::fromLatin1(name))), 0);
        EXPECT_EQ(faxPagesMade().size(), 3) << "every page, not the first alone";
    }
    // Fax pages are re-encoded, never drawn anew.
    EXPECT_EQ(FaxTestDocument::read(file("pages.tiff")).size(), 3);
    // The loop ended with grey.tiff, so fax.tiff is converted again before its rows are compared
    // with the originals.
    ASSERT_EQ(convert("", file("fax.tiff")), 0);
    EXPECT_EQ(FaxTestDocument::read(file("pages.tiff"))[1].rows, faxPages[1].rows);
    EXPECT_FALSE(status.startingWith("DEBUG: parlovo-faxfilter: command: /usr/bin/tiffcp -c g3:1d:fill ").isEmpty());
}

TEST_F(FaxConversionFilterTest, ATiffThatCannotBeReadPassesNoPagesOn)
{
    QFile broken(file("broken.tiff"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A little-endian TIFF signature followed by filler. The length 4 is needed to keep the NUL
    // byte. The directory offset becomes 0x17171717, far beyond the end of the file, so the type
    // is recognised but no page can be found.
    broken.write(QByteArray("II*\0", 4) + QByteArray(4000, '\x17'));
    broken.close();

    EXPECT_EQ(convert("", file("broken.tiff")), 0);
    EXPECT_EQ(QFileInfo(file("pages.tiff")).size(), 0);
    EXPECT_TRUE(status.startingWith("ERROR: ").isEmpty());
}

TEST_F(FaxConversionFilterTest, OtherArgumentCountsGiveTheUsage)
{
    const char *argv[] = {"parlovo-faxfilter", "12", "anna"};
    // Three arguments are neither the six nor the seven that convert() passes. The result is 1,
    // unlike the 0 for unreadable documents, and the descriptors of -1 show that no input or
    // output is needed to get there.
    EXPECT_EQ(FaxConversionFilter::run(3, argv, -1, -1), 1);
}

} // namespace
