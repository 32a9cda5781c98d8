#include "Parlovo/Fax/QVXFaxPdfConversion.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdarg>
#include <optional>
#include <cstdio>
#include <tiffio.h>
#include <unistd.h>

namespace QVXFaxPdfConversion {

namespace {

// Fax pages are 1728 pixels wide; without a resolution they are taken for fine ones.
constexpr uint32_t faxPageWidth = 1728;
constexpr double faxHorizontalDpi = 204;
constexpr double faxFineVerticalDpi = 196;
constexpr double squareDpi = 72;
// Bounds for what a copy may ask us to hold in memory, far above any fax.
constexpr uint32_t maxPixelsPerSide = 30000;
constexpr tmsize_t maxSingleAllocation = 256 * 1024 * 1024;

QVXError conversionError(const QString &name, const QString &why)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                    QStringLiteral("%1 gives no fax page: %2").arg(name, why));
}

// libtiff's first complaint about the file, instead of its lines on standard error.
struct TiffComplaints
{
    QString first;
};

int collectError(TIFF *, void *userData, const char *module, const char *format, va_list arguments)
{
    auto *complaints = static_cast<TiffComplaints *>(userData);
    if (complaints->first.isEmpty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        complaints->first = module ? QStringLiteral("%1: %2").arg(QString::fromUtf8(module), QString::fromUtf8(text))
                                   : QString::fromUtf8(text);
    }
    return 1;
}

int ignoreWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

class TiffFile
{
public:
    TiffFile(int descriptor, const QString &name)
    {
        // libtiff closes what it was given; the caller keeps its own descriptor.
        const int own = ::dup(descriptor);
        if (own < 0)
            return;
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, &m_complaints);
        TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAllocation);
        // "m": read through the descriptor, not a map of a file that may still change.
        m_tiff = TIFFFdOpenExt(own, name.toUtf8().constData(), "rm", options);
        TIFFOpenOptionsFree(options);
        if (!m_tiff)
            ::close(own);
    }
    ~TiffFile()
    {
        if (m_tiff)
            TIFFClose(m_tiff);
    }
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    TIFF *get() const { return m_tiff; }
    QString complaint(const QString &otherwise) const { return m_complaints.first.isEmpty() ? otherwise : m_complaints.first; }
    bool complained() const { return !m_complaints.first.isEmpty(); }

private:
    TiffComplaints m_complaints;
    TIFF *m_tiff = nullptr;
};

// The page's resolution in dots per inch; what the TIFF leaves out, a fax page's.
std::pair<double, double> resolution(TIFF *tiff, uint32_t width)
{
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    const bool hasX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 && x > 0;
    const bool hasY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1 && y > 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    const bool usable = hasX && hasY && unit != RESUNIT_NONE;
    if (usable)
        return {x * perInch, y * perInch};
    if (width == faxPageWidth)
        return {faxHorizontalDpi, faxFineVerticalDpi};
    return {squareDpi, squareDpi};
}

QImage monochrome(const QImage &image)
{
    return image.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                 Qt::MonoOnly | Qt::ThresholdDither);
}

// A bilevel page read row by row, as fax pages are stored.
std::optional<QImage> readBilevel(TIFF *tiff, uint32_t width, uint32_t length)
{
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    QImage image(int(width), int(length), QImage::Format_Mono);
    if (image.isNull())
        return std::nullopt;
    // Black, then white: the one table the PDF writer keeps at 1 bit per pixel.
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes <= 0 || rowBytes > image.bytesPerLine())
        return std::nullopt;
    for (uint32_t row = 0; row < length; ++row) {
        if (TIFFReadScanline(tiff, image.scanLine(int(row)), row, 0) != 1)
            return std::nullopt;
    }
    // Fax pages store black as 1.
    if (photometric != PHOTOMETRIC_MINISBLACK)
        image.invertPixels();
    return image;
}

// Any other page, through libtiff's RGBA reading.
std::optional<QImage> readOther(TIFF *tiff, uint32_t width, uint32_t length)
{
    QImage image(int(width), int(length), QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    static_assert(sizeof(QRgb) == sizeof(uint32_t));
    auto *pixels = reinterpret_cast<uint32_t *>(image.bits());
    if (TIFFReadRGBAImageOriented(tiff, width, length, pixels, ORIENTATION_TOPLEFT, 0) != 1)
        return std::nullopt;
    // libtiff packs ABGR; Qt wants ARGB.
    for (qsizetype i = 0, count = qsizetype(width) * length; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p)));
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    return monochrome(flat);
}

} // namespace

QSizeF Page::sizeInPoints() const
{
    return QSizeF(image.width() * 72.0 / horizontalDpi, image.height() * 72.0 / verticalDpi);
}

VoidResult readPages(int descriptor, const QString &name, const std::function<void(const Page &)> &pageRead)
{
    TiffFile file(descriptor, name);
    if (!file.get())
        return conversionError(name, file.complaint(QStringLiteral("not a TIFF file")));
    int pages = 0;
    do {
        uint32_t width = 0;
        uint32_t length = 0;
        uint16_t bitsPerSample = 1;
        uint16_t samplesPerPixel = 1;
        TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &length);
        TIFFGetFieldDefaulted(file.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
        TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
        if (width == 0 || length == 0 || width > maxPixelsPerSide || length > maxPixelsPerSide)
            return conversionError(name, QStringLiteral("page %1 measures %2 × %3 pixels").arg(pages + 1).arg(width).arg(length));
        const bool bilevel = bitsPerSample == 1 && samplesPerPixel == 1 && !TIFFIsTiled(file.get());
        const std::optional<QImage> image =
            bilevel ? readBilevel(file.get(), width, length) : readOther(file.get(), width, length);
        if (!image || file.complained())
            return conversionError(name, file.complaint(QStringLiteral("page %1 cannot be read").arg(pages + 1)));
        const auto [horizontal, vertical] = resolution(file.get(), width);
        pageRead(Page{*image, horizontal, vertical});
        ++pages;
    } while (TIFFReadDirectory(file.get()) == 1);
    // A directory that cannot be read ends the loop as the last one does; only the complaint tells them apart.
    if (file.complained())
        return conversionError(name, file.complaint({}));
    if (pages == 0)
        return conversionError(name, QStringLiteral("no page"));
    return {};
}

Result<QByteArray> pdfFromTiff(int descriptor, const QString &name)
{
    QByteArray pdf;
    QBuffer output(&pdf);
    output.open(QIODevice::WriteOnly);
    QPdfWriter writer(&output);
    writer.setCreator(QStringLiteral("parlovo Suite"));
    writer.setTitle(name);
    QPainter painter;
    bool painting = false;
    bool failed = false;
    const VoidResult read = readPages(descriptor, name, [&](const Page &page) {
        if (failed)
            return;
        // The size applies to the page begun next.
        writer.setPageLayout(QPageLayout(QPageSize(page.sizeInPoints(), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        if (!painting) {
            painting = painter.begin(&writer);
            failed = !painting;
        } else {
            failed = !writer.newPage();
        }
        if (!failed)
            painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), page.image);
    });
    if (painting)
        painter.end();
    if (!read.ok())
        return read.error();
    if (failed)
        return conversionError(name, QStringLiteral("the PDF could not be made"));
    return pdf;
}

} // namespace QVXFaxPdfConversion
