/*
 * Draws repeatable text-like fax pages, stores them as one-dimensional Group 3 TIFF files and
 * reads such files back. All of it shares one row format, 216 packed bytes with a set bit for
 * black, so written and received pages can be compared directly. Reading converts files of the
 * opposite polarity to that format and gives either all pages or none.
 */
#include "tests/support/FaxTestDocument.h"

#include <QFile>

#include <random>
#include <tiffio.h>

namespace FaxTestDocument {

// Rows past the end are ignored: rows 2280 to 2299 of a 2286-row page check only the last six. A
// non-zero byte holds at least one black pixel, so no bits need testing.
bool Page::hasBlackIn(int firstRow, int rowCount) const
{
    for (int row = firstRow; row < firstRow + rowCount && row < rows.size(); ++row) {
        for (const char byte : rows.at(row)) {
            if (byte != 0)
                return true;
        }
    }
    return false;
}

Page textPage(int seed, int rows)
{
    Page page;
    page.rows.fill(QByteArray(RowBytes, '\0'), rows);
    // The standard fixes the output of mt19937, and plain remainders are used instead of library
    // distributions, whose results may differ. A seed thus gives the same page everywhere.
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 17u);
    // Lines of "words" made of glyph-sized blots, from a margin of 120 rows on.
    constexpr int lineHeight = 44;
    constexpr int glyphHeight = 24;
    // Keeps the bottom 80 rows white. With 2286 rows the last line starts at row 2144 and ends at
    // 2167.
    for (int top = 120; top + glyphHeight < rows - 80; top += lineHeight) {
        int x = 100 + int(random() % 40);
        // A line ends at 1627 at most, so the last glyph starts by 1626 and, at most 17 wide, ends
        // by 1642, inside the 1728 pixels. Larger values here could write past the row.
        const int lineEnd = 1500 + int(random() % 128);
        while (x < lineEnd) {
            const int wordLength = 2 + int(random() % 9);
            for (int glyph = 0; glyph < wordLength && x < lineEnd; ++glyph) {
                const int width = 10 + int(random() % 8);
                for (int y = 0; y < glyphHeight; ++y) {
                    // Pixel 101 is bit 5 of byte 12, counted from the most significant, so its
                    // mask is 0x04.
                    for (int dx = 0; dx < width; ++dx) {
                        // Outlines, some crossed: about as many runs as printed text.
                        if (dx < 3 || dx >= width - 3 || y < 3 || (glyph % 3 == 0 && y == glyphHeight / 2))
                            page.rows[top + y][(x + dx) / 8] |= char(0x80 >> ((x + dx) % 8));
                    }
                }
                x += width + 4;
            }
            // Added to the 4 columns after each glyph, this leaves 22 white columns between words.
            x += 18;
        }
    }
    return page;
}

bool write(const QString &path, const QList<Page> &pages, Resolution resolution)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    bool ok = true;
    for (int number = 0; number < pages.size() && ok; ++number) {
        const Page &page = pages.at(number);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, PageWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, int(page.rows.size()));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Zero means white, which matches the set bit for black in Page, so rows are written
        // without inversion.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        // With no option bits set, Group 3 coding is one-dimensional.
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, int(page.rows.size()));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, HorizontalDpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, verticalDpi(resolution));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, number, int(pages.size()));
        for (int row = 0; row < page.rows.size() && ok; ++row) {
            // A copy, because libtiff takes a writable buffer and may change it while encoding.
            QByteArray line = page.rows.at(row);
            ok = TIFFWriteScanline(tiff, line.data(), static_cast<uint32_t>(row), 0) == 1;
        }
        // Finishes this page's directory; the next round then starts a new one.
        ok = ok && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

QList<Page> read(const QString &path)
{
    QList<Page> pages;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return pages;
    do {
        // A missing tag leaves the zero, which the width check below rejects.
        uint32_t width = 0;
        uint32_t length = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length);
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        // 1728 pixels in 216 bytes means one bit per pixel; an 8-bit image would have 1728 bytes.
        // On a mismatch the pages already read are dropped as well.
        if (width != PageWidth || TIFFScanlineSize(tiff) != RowBytes) {
            pages.clear();
            break;
        }
        Page page;
        for (uint32_t row = 0; row < length; ++row) {
            QByteArray line(RowBytes, '\0');
            if (TIFFReadScanline(tiff, line.data(), row, 0) != 1) {
                // This return skips the TIFFClose() after the loop, so the file is closed here.
                TIFFClose(tiff);
                return {};
            }
            // Here a set bit is white, so each byte is inverted: 0x0F becomes 0xF0.
            if (photometric == PHOTOMETRIC_MINISBLACK) {
                for (char &byte : line)
                    byte = char(~byte);
            }
            page.rows.append(line);
        }
        pages.append(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

} // namespace FaxTestDocument
