#pragma once

#include <QString>

// Documents as applications print them, made with Ghostscript for the tests.
namespace TestDocuments {

// A PDF of `pages` pages of text (A4), each page naming its number.
bool writePdf(const QString &path, int pages);

// The number of pages of a TIFF file, 0 when it cannot be read.
int tiffPageCount(const QString &path);

struct TiffPageInfo
{
    quint32 width = 0;
    quint32 length = 0;
    float yResolution = 0;
    quint16 compression = 0;
    quint32 t4Options = 0;
};
// Facts of every page of a TIFF file.
QList<TiffPageInfo> tiffPages(const QString &path);

} // namespace TestDocuments
