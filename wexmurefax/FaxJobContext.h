#pragma once

#include <QString>

// What CUPS tells the backend about the job it runs for; set once from the
// command line and the job options, read by the resume store, the fax log and
// the archive.
struct FaxJobContext
{
    QString jobID;        // CUPS job id (first argument)
    QString jobUUID;      // the "job-uuid" option; empty when CUPS gave none
    QString uidName;      // the user who printed the job (second argument)
    QString documentName; // the job title (third argument)
};
