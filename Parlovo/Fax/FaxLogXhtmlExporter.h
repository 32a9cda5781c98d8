#pragma once

#include "Parlovo/Fax/FaxLogItems.h"

#include <QHash>
#include <QString>

// The page of the chosen fax jobs that the log printer prints or saves as
// PDF: three XHTML templates (the page, one block per job, one row per
// message) filled with the jobs' values. A placeholder is "<% key %>", its key
// in any letter case. Values go in as text (every markup character escaped);
// the joined blocks of jobs and messages go in as markup.
class FaxLogXhtmlExporter
{
public:
    // The templates' names; each is "<name>.html" in the template folder.
    static inline const QString pageTemplate = QStringLiteral("FaxLogTemplate");
    static inline const QString jobTemplate = QStringLiteral("FaxJobTemplate");
    static inline const QString messageTemplate = QStringLiteral("FaxMessageLogItemTemplate");
    // Where the suite's own templates are compiled in.
    static inline const QString builtInTemplates = QStringLiteral(":/FaxLog");

    explicit FaxLogXhtmlExporter(const QString &templateFolder = builtInTemplates);

    const FaxJobs &faxJobs() const { return m_jobs; }
    void setFaxJobs(FaxJobs jobs) { m_jobs = std::move(jobs); }

    // Builds the page of the jobs, dated now (the Clock) in the locale's long
    // date and medium time.
    void reloadData();
    const QString &xhtml() const { return m_xhtml; }

    // A template's text (UTF-8); one that cannot be read is logged and is empty.
    QString loadTemplateNamed(const QString &name) const;
    // The template with every placeholder of a key in `values` (keys in lower
    // case) replaced by its value as it stands; other placeholders stay.
    static QString insertStrings(const QString &templateText, const QHash<QString, QString> &values);
    // The date in the locale's long format, as the page and the print job name it.
    static QString longDate(const QDate &date);
    // Text as XHTML character data or attribute value: & < > " ' escaped.
    static QString escaped(const QString &text);

private:
    QString m_folder;
    QString m_page;
    QString m_job;
    QString m_message;
    FaxJobs m_jobs;
    QString m_xhtml;
};
