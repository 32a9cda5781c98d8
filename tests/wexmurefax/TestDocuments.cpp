/*
 * Makes PDF test documents by running Ghostscript on a small PostScript program, and reads page
 * facts back from TIFF files with libtiff. The PostScript source lives in a temporary folder that
 * is removed on return, while the PDF goes to the caller's path. Failures come back as false or as
 * an empty list.
 */
#include "tests/wexmurefax/TestDocuments.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <tiffio.h>

namespace TestDocuments {

bool writePdf(const QString &path, int pages)
{
    QByteArray program = "%!PS\n/Helvetica findfont 28 scalefont setfont\n";
    for (int page = 1; page <= pages; ++page)
        program += "72 700 moveto (Test fax page " + QByteArray::number(page) + ") show\n"
                   "72 650 moveto (The quick brown fox jumps over the lazy dog.) show showpage\n";
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("document.ps"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size())
        return false;
    // Closing flushes QFile's buffer; Ghostscript could otherwise read a truncated program.
    file.close();
    QProcess gs;
    gs.start(QStringLiteral("/usr/bin/gs"),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
              QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sPAPERSIZE=a4"),
              QStringLiteral("-sOutputFile=") + path, source});
    // The wait also fails when gs cannot be started or needs more than 60 seconds. The exit code
    // means something only after a normal exit.
    return gs.waitForFinished(60000) && gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0;
}

QList<TiffPageInfo> tiffPages(const QString &path)
{
    QList<TiffPageInfo> pages;
    // The handler is global to the process, so libtiff's warnings stay off after this call too.
    TIFFSetWarningHandler(nullptr);
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return pages;
    // TIFFOpen has already read the first directory, so the facts are taken before moving on. Tags
    // missing from a page keep the zeros of TiffPageInfo.
    do {
        TiffPageInfo info;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &info.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &info.length);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &info.yResolution);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &info.compression);
        TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &info.t4Options);
        pages.append(info);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

int tiffPageCount(const QString &path) { return static_cast<int>(tiffPages(path).size()); }

} // namespace TestDocuments
