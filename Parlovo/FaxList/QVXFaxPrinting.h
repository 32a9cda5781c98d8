#pragma once

#include <QStringList>

#include <functional>

class QPrinter;
class QWidget;

// Fax PDFs on paper: poppler renders every page of each file into the
// printer's painter at the printer's resolution, scaled down to fit its page
// (never enlarged), one page per sheet, in the order given. The job's pages
// are numbered through all files for the printer's page range; copies the
// printer cannot make itself are printed one after the other. Main thread.
namespace QVXFaxPrinting {

struct Outcome
{
    QStringList printed;
    // Files that are not there, and files poppler cannot open as PDFs (by name).
    QStringList missing;
    QStringList unreadable;
    int pages = 0;
    // The printer could not be started.
    bool failed = false;
};

// Which of the files can be printed; nothing is printed.
Outcome check(const QStringList &files);
// Prints the files that open as PDFs into the printer as set up now.
Outcome print(QPrinter &printer, const QStringList &files);
// A window-modal print dialog on `window` for the printer (copies, page
// range), and once it is accepted the printable files printed; `done` hears
// the outcome (printed empty when the dialog was cancelled). When no file can
// be printed nothing is asked and `done` hears so at once.
void printWithDialog(QWidget *window, QPrinter &printer, const QStringList &files,
                     std::function<void(const Outcome &outcome)> done);

} // namespace QVXFaxPrinting
