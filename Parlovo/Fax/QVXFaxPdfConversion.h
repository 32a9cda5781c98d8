#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

// Turns a fax job's archived copy (a multi-page TIFF) into a PDF with one page
// per TIFF page. Each page keeps the proportions its resolution gives it: fax
// pages are 204 × 98 or 204 × 196 dpi, so a page drawn as if its pixels were
// square would come out squashed.
//
// Needs a QGuiApplication (QPdfWriter); paints images only, so it may run on
// any thread.
namespace QVXFaxPdfConversion {

// One page of the TIFF: 1 bit per pixel, with the TIFF's resolution.
struct Page
{
    QImage image;
    double horizontalDpi = 0;
    double verticalDpi = 0;

    // The page's size in points (1/72 inch).
    QSizeF sizeInPoints() const;
};

// Reads every page of the TIFF open at `descriptor` (which stays open); `name`
// only names the file in errors. `pageRead` gets each page in order. Fails,
// with libtiff's reason, when the data is no TIFF, a page cannot be read or
// there is no page at all: then the copy must be kept.
VoidResult readPages(int descriptor, const QString &name, const std::function<void(const Page &)> &pageRead);

// The PDF of the TIFF open at `descriptor`; fails as readPages does.
Result<QByteArray> pdfFromTiff(int descriptor, const QString &name);

} // namespace QVXFaxPdfConversion
