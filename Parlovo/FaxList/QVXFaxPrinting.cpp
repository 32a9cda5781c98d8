/*
 * Prints fax PDFs through poppler into one painter that spans the whole job. check() sorts the
 * files by whether they can be opened, and print() starts from that result, so the printer is not
 * touched when nothing is printable. printWithDialog() checks first, asks the user, and then hands
 * over to print(), which checks again because files may change while the dialog is open.
 */
#include "Parlovo/FaxList/QVXFaxPrinting.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace QVXFaxPrinting {

namespace {

// A locked document or one without pages counts as not openable, so callers can rely on at least
// one page.
std::unique_ptr<Poppler::Document> open(const QString &path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1)
        return nullptr;
    return document;
}

bool inRange(const QPrinter &printer, int page)
{
    if (printer.printRange() != QPrinter::PageRange)
        return true;
    const QPageRanges ranges = printer.pageRanges();
    return ranges.isEmpty() || ranges.contains(page);
}

// One page into the painter, as large as it is but no larger than the printer's page.
void render(QPainter &painter, const QPrinter &printer, Poppler::Page &page)
{
    const qreal resolution = printer.resolution();
    const QSizeF points = page.pageSizeF();
    const QRectF room = printer.pageLayout().paintRectPixels(printer.resolution());
    qreal scale = 1;
    if (points.width() > 0 && points.height() > 0) {
        // Points are 1/72 inch: a page 595 points wide at 600 dpi needs about 4958 pixels, and
        // with 4760 available the scale is 0.96. Taking the smaller ratio for both directions
        // keeps the proportions, and the 1.0 prevents enlarging.
        scale = std::min({1.0, room.width() / (points.width() * resolution / 72),
                          room.height() / (points.height() * resolution / 72)});
    }
    painter.save();
    page.renderToPainter(&painter, resolution * scale, resolution * scale);
    painter.restore();
}

} // namespace

Outcome check(const QStringList &files)
{
    Outcome outcome;
    for (const QString &file : files) {
        // A folder is no file either, so its path is listed as missing.
        if (!QFileInfo(file).isFile())
            outcome.missing.append(file);
        else if (!open(file))
            outcome.unreadable.append(file);
        else
            outcome.printed.append(file);
    }
    return outcome;
}

Outcome print(QPrinter &printer, const QStringList &files)
{
    Outcome outcome = check(files);
    if (outcome.printed.isEmpty())
        return outcome;
    QPainter painter;
    if (!painter.begin(&printer)) {
        outcome.failed = true;
        outcome.printed.clear();
        return outcome;
    }
    // A printer that makes copies itself gets the pages once; otherwise a copy count of 3 runs the
    // loop three times.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    bool first = true;
    for (int copy = 0; copy < copies; ++copy) {
        // Starts over with each copy, so the page range picks the same pages every time.
        int number = 0;
        for (const QString &file : std::as_const(outcome.printed)) {
            const std::unique_ptr<Poppler::Document> document = open(file);
            if (!document)
                continue;
            document->setRenderBackend(Poppler::Document::QPainterBackend);
            document->setRenderHint(Poppler::Document::Antialiasing);
            for (int index = 0; index < document->numPages(); ++index) {
                // Counted before the test, so pages left out keep their numbers: with files of 2
                // and 3 pages, the range 3-4 prints the first two pages of the second file.
                if (!inRange(printer, ++number))
                    continue;
                const std::unique_ptr<Poppler::Page> page(document->page(index));
                if (!page)
                    continue;
                // begin() has already opened the first sheet; a new one is asked for only before a
                // later page, which leaves no blank sheet at either end.
                if (!first)
                    printer.newPage();
                first = false;
                render(painter, printer, *page);
                // Pages are counted in the first copy only, so 5 pages printed three times are
                // reported as 5.
                if (copy == 0)
                    ++outcome.pages;
            }
        }
    }
    painter.end();
    return outcome;
}

void printWithDialog(QWidget *window, QPrinter &printer, const QStringList &files,
                     std::function<void(const Outcome &)> done)
{
    const Outcome checked = check(files);
    if (checked.printed.isEmpty()) {
        done(checked);
        return;
    }
    auto *dialog = new QPrintDialog(&printer, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile
                       | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    // The printer is captured by reference and must outlive the dialog; the files and `done` are
    // copied, as open() returns before the user has answered.
    QObject::connect(dialog, &QDialog::finished, dialog, [&printer, files, checked, done](int result) {
        if (result != QDialog::Accepted) {
            Outcome cancelled = checked;
            cancelled.printed.clear();
            done(cancelled);
            return;
        }
        done(print(printer, files));
    });
    dialog->open();
}

} // namespace QVXFaxPrinting
