#pragma once

#include "wexmurefax/CupsJobOptions.h"

#include <QString>
#include <QStringList>

// Paper (Mac clients): "A4", "Letter", "Legal".
inline const QString QVXFaxPaperNameOption = QStringLiteral("com.apple.print.PaperInfo.ppd.PMPaperName");
// The printer description's paper choice and CUPS's own media option.
inline const QString QVXFaxPageSizeOption = QStringLiteral("PageSize");
inline const QString QVXFaxMediaOption = QStringLiteral("media");
// "204x196dpi" (fine) or "204x98dpi" (normal).
inline const QString QVXFaxResolutionOption = QStringLiteral("Resolution");

enum class FaxPaper { A4, Letter, Legal };
enum class FaxResolution { Fine, Normal };

// Paper and resolution of the fax pages of a job, from its options, and how
// Ghostscript and efix are told about them. Anything unknown is A4, fine.
struct FaxPageFormat
{
    FaxPaper paper = FaxPaper::A4;
    FaxResolution resolution = FaxResolution::Fine;
    // The options' texts as given, for diagnostics; empty when absent.
    QString paperOption;
    QString resolutionOption;

    static FaxPageFormat fromOptions(const CupsJobOptions &options);

    QStringList efixResolutionArguments() const;  // "-r", "204.145x195.58dpi"
    QStringList efixPaperArguments() const;       // "-p", "215x297mm"
    // Resolution and a page exactly 1,728 pixels (215 mm) wide, the paper's height.
    QStringList ghostscriptPageArguments() const;
};
