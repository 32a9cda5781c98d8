// Archived copies become PDFs with one page per fax page, each page as large
// as the fax page is on paper whatever its resolution.
#include "tests/Parlovo/Fax/FaxTestSupport.h"

#include "Parlovo/Fax/QVXFaxPdfConversion.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

using FaxTestDocument::Resolution;

namespace {

// 1728 pixels at 204 dpi, and 2286 rows at 196 dpi (or 1143 at 98): a fax's A4 page.
const QSizeF faxA4InPoints(1728.0 / 204 * 72, 2286.0 / 196 * 72);

// An 8-bit grey page of 400 × 300 pixels at 100 dpi: dark left half, light right half.
bool writeGreyPage(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    // libtiff needs the page's size and layout before the first row is written. At 100 dpi the
    // page measures 4 × 3 inches, which is 288 × 216 points in the PDF.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 400);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 300);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 300);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 100.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    QByteArray row(400, char(230));
    row.fill(char(20), 200);
    bool ok = true;
    // Writing stops at the first row that fails, and the file is closed in either case before the
    // result is returned.
    for (int y = 0; y < 300 && ok; ++y)
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    TIFFClose(tiff);
    return ok;
}

class FaxPdfConversionTest : public ::testing::Test
{
protected:
    // Runs the conversion on an open descriptor, as it takes no path. A file that cannot be opened
    // gives an error of the test's own, so it is not mistaken for a failed conversion.
    Result<QByteArray> convert(const QString &path)
    {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return QVXError(QStringLiteral("test"), 1, QStringLiteral("cannot open %1").arg(path));
        // The name handed over is the same whichever file was opened. The conversion puts it into
        // its error text, where the last test looks for it.
        Result<QByteArray> pdf = QVXFaxPdfConversion::pdfFromTiff(descriptor, QStringLiteral("copy.tiff"));
        ::close(descriptor);
        return pdf;
    }

    QString file(const QString &name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

// The expected page is about 609.9 × 839.8 points; half a point either way allows for rounding.
void expectFaxA4(const QSizeF &size)
{
    EXPECT_NEAR(size.width(), faxA4InPoints.width(), 0.5);
    EXPECT_NEAR(size.height(), faxA4InPoints.height(), 0.5);
}

// A normal page has half the rows of a fine one at half the vertical resolution, so both must come
// out equally tall. If the resolution were ignored, the normal page would be half as high as it
// should be.
TEST_F(FaxPdfConversionTest, PagesOfBothResolutionsKeepTheirSizeOnPaper)
{
    for (const Resolution resolution : {Resolution::Fine, Resolution::Normal}) {
        SCOPED_TRACE(resolution == Resolution::Fine ? "fine" : "normal");
        // The resolution is given twice: once for the number of rows in each page, once for
        // writing the file. The two must agree, or the size on paper would be wrong before the
        // conversion starts.
        ASSERT_TRUE(FaxTestDocument::write(file("copy.tiff"), a4Pages(3, resolution), resolution));
        const Result<QByteArray> pdf = convert(file("copy.tiff"));
        ASSERT_TRUE(pdf.ok()) << pdf.error().localizedDescription().toStdString();
        ASSERT_TRUE(writeFile(file("copy.pdf"), *pdf));
        const std::optional<QList<QSizeF>> sizes = pdfPageSizes(file("copy.pdf"));
        ASSERT_TRUE(sizes);
        ASSERT_EQ(sizes->size(), 3);
        for (const QSizeF &size : *sizes)
            expectFaxA4(size);
    }
}

TEST_F(FaxPdfConversionTest, PagesShowTheFaxBlackOnWhite)
{
    ASSERT_TRUE(FaxTestDocument::write(file("copy.tiff"), a4Pages(1, Resolution::Normal), Resolution::Normal));
    const Result<QByteArray> pdf = convert(file("copy.tiff"));
    ASSERT_TRUE(pdf.ok());
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*pdf);
    ASSERT_TRUE(document);
    // At 72 dpi one pixel is one point, so the image is about 610 × 840 pixels, and row 5 further
    // down lies some five points below the top edge.
    const QImage page = document->page(0)->renderToImage(72, 72).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x)
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    }
    const int all = page.width() * page.height();
    // Text-like marks: some black, mostly white, and the header margin empty.
    EXPECT_GT(dark, all / 100);
    // With about 512,000 pixels, between roughly 5,000 and 171,000 may be dark. A blank page falls
    // below the lower bound, and one with black and white swapped goes over the upper one.
    EXPECT_LT(dark, all / 3);
    for (int x = 0; x < page.width(); ++x)
        ASSERT_GE(qGray(page.pixel(x, 5)), 128) << "column " << x;
}

// The page is neither as wide as a fax nor of a fax resolution, so its size must come from its own
// tags: 400 pixels at 100 dpi make 288 points, 300 rows make 216.
TEST_F(FaxPdfConversionTest, AGreyPageBecomesABlackAndWhitePageOfItsSize)
{
    ASSERT_TRUE(writeGreyPage(file("grey.tiff")));
    const Result<QByteArray> pdf = convert(file("grey.tiff"));
    ASSERT_TRUE(pdf.ok()) << pdf.error().localizedDescription().toStdString();
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->numPages(), 1);
    EXPECT_NEAR(document->page(0)->pageSizeF().width(), 288, 0.5);
    EXPECT_NEAR(document->page(0)->pageSizeF().height(), 216, 0.5);
    const QImage page = document->page(0)->renderToImage(72, 72);
    // The samples lie in the middle of each half, at a quarter and three quarters of the width,
    // well away from the edge between dark and light.
    EXPECT_LT(qGray(page.pixel(page.width() / 4, page.height() / 2)), 64);
    EXPECT_GT(qGray(page.pixel(3 * page.width() / 4, page.height() / 2)), 192);
}

// Input without a complete page must end in an error that names the copy, not in an empty or
// partial PDF. The cases go from no data at all to a file that starts out as a TIFF but ends
// halfway.
TEST_F(FaxPdfConversionTest, DataThatGivesNoWholePageFails)
{
    ASSERT_TRUE(FaxTestDocument::write(file("whole.tiff"), a4Pages(2, Resolution::Fine)));
    const QByteArray whole = readFile(file("whole.tiff"));
    const struct
    {
        const char *what;
        QByteArray contents;
    } cases[] = {
        {"empty", {}},
        {"a PDF", QByteArrayLiteral("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n")},
        {"text", QByteArrayLiteral("Sehr geehrte Damen und Herren,\n")},
        {"a TIFF cut short while being written", whole.left(whole.size() / 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(file("copy.tiff"), c.contents));
        const Result<QByteArray> pdf = convert(file("copy.tiff"));
        ASSERT_FALSE(pdf.ok());
        EXPECT_TRUE(pdf.error().localizedDescription().contains(QStringLiteral("copy.tiff gives no fax page")))
            << pdf.error().localizedDescription().toStdString();
    }
}

} // namespace
