#pragma once

#include "Parlovo/Fax/FaxLogItems.h"

#include <QObject>

class QWidget;

// What the fax log window asks of its log printer: the chosen jobs printed,
// or saved as a PDF file the user picks, one job at a time. The printer that
// does it (LogPrinter) runs a web engine, which the window does not link, so
// the program takes the engine in only when the log is first printed.
class FaxLogPrinter : public QObject
{
    Q_OBJECT

public:
    enum class JobType { Print, SavePdf };
    enum class Outcome { Done, Cancelled, Failed };

    using QObject::QObject;
    ~FaxLogPrinter() override;

    virtual void setFaxJobs(FaxJobs jobs) = 0;
    virtual const FaxJobs &faxJobs() const = 0;
    // The window dialogs and messages attach to.
    virtual void setWindow(QWidget *window) = 0;
    virtual bool printJobRunning() const = 0;

    // Asks for a file, then saves the jobs there as PDF. False, and nothing done, while a job runs.
    virtual bool savePDF() = 0;
    // Prints the jobs. False, and nothing done, while a job runs.
    virtual bool print() = 0;

signals:
    void printJobRunningChanged(bool running);
    // At every end of a job: done, cancelled or failed (a failure is shown to the user).
    void jobFinished(FaxLogPrinter::JobType type, FaxLogPrinter::Outcome outcome);
};
