#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Fax pages for tests: bilevel rows 1728 pixels wide, in fine (204 x 196 dpi) or
// normal (204 x 98 dpi) resolution, written to and read from TIFF files as the fax
// engine sends and receives them.
namespace FaxTestDocument {

inline constexpr int PageWidth = 1728;
inline constexpr int RowBytes = PageWidth / 8;
inline constexpr int A4FineRows = 2286;
inline constexpr int A4NormalRows = 1143;

// The vertical resolution; horizontally fax pages have 204 dpi.
enum class Resolution { Fine, Normal };
inline constexpr float HorizontalDpi = 204.0f;
constexpr float verticalDpi(Resolution resolution) { return resolution == Resolution::Fine ? 196.0f : 98.0f; }

// Rows of packed pixels, most significant bit first; a set bit is black.
struct Page
{
    QList<QByteArray> rows;

    bool hasBlackIn(int firstRow, int rowCount) const;
};

// A page of text-like marks, different for every seed, with a white top margin
// where a page header would go.
Page textPage(int seed, int rows = A4FineRows);

// A multi-page G3 (T.4 one-dimensional) TIFF; false when it cannot be written.
bool write(const QString &path, const QList<Page> &pages, Resolution resolution = Resolution::Fine);
// Every page of a TIFF file; empty when it cannot be read.
QList<Page> read(const QString &path);

} // namespace FaxTestDocument
