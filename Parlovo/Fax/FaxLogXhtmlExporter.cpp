/*
 * Renders jobs as one XHTML page by filling three templates from the inside out: message rows go
 * into a job block, and the job blocks go into the page. The templates are read once, in the
 * constructor, while reloadData() builds m_xhtml afresh from m_jobs at each call. insertStrings()
 * inserts values as they are, so plain text must go through escaped() first and finished markup
 * must not.
 */
#include "Parlovo/Fax/FaxLogXhtmlExporter.h"

#include "Platform/Clock.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace {

const QString tag = QStringLiteral("FaxLogXhtmlExporter");

// The locale's time with seconds: its short format, seconds added where it has none.
QString mediumTime(const QLocale &locale, const QTime &time)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // "HH:mm" becomes "HH:mm:ss", and "h:mm AP" becomes "h:mm:ss AP".
    if (!format.contains(QLatin1Char('s')))
        format.replace(QRegularExpression(QStringLiteral("(m+)")), QStringLiteral("\\1:ss"));
    return locale.toString(time, format);
}

QHash<QString, QString> labels(const QStringList &keys)
{
    QHash<QString, QString> values;
    // Stored in lower case because insertStrings() lowers a placeholder's name before looking it
    // up.
    for (const QString &key : keys)
        values.insert(key.toLower(), FaxLogXhtmlExporter::escaped(Localized::string(QStringLiteral("FaxLogPrint-") + key)));
    return values;
}

} // namespace

// loadTemplateNamed() reads m_folder, so that member must be declared before the three templates:
// members are initialized in the order of declaration.
FaxLogXhtmlExporter::FaxLogXhtmlExporter(const QString &templateFolder)
    : m_folder(templateFolder)
    , m_page(loadTemplateNamed(pageTemplate))
    , m_job(loadTemplateNamed(jobTemplate))
    , m_message(loadTemplateNamed(messageTemplate))
{
}

QString FaxLogXhtmlExporter::loadTemplateNamed(const QString &name) const
{
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".html");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::error(tag, QStringLiteral("Loading print template named '%1' from path '%2' failed.").arg(name, path));
        // An empty template fills to nothing: without the job template the page has no jobs,
        // without the page template the result is empty.
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void FaxLogXhtmlExporter::reloadData()
{
    const QLocale locale;
    // Taken once for both date and time, so that they agree even around midnight.
    const QDateTime now = Clock::current()->now().toLocalTime();

    QString jobBlocks;
    for (const std::shared_ptr<const FaxJob> &job : std::as_const(m_jobs)) {
        QString messageRows;
        for (const FaxMessageLogItem &item : job->messageItems()) {
            messageRows += insertStrings(m_message, {{QStringLiteral("date"), escaped(item.displayDate())},
                                                     {QStringLiteral("title"), escaped(item.title)},
                                                     {QStringLiteral("code"), escaped(item.code)},
                                                     {QStringLiteral("message"), escaped(item.message)}});
        }
        QHash<QString, QString> values = labels({QStringLiteral("label-user"), QStringLiteral("label-number")});
        values.insert(QStringLiteral("uid"), escaped(job->uid));
        values.insert(QStringLiteral("jobnumber"), escaped(job->jobId));
        values.insert(QStringLiteral("documenttitle"), escaped(job->title));
        values.insert(QStringLiteral("faxnumber"), escaped(job->faxNumber));
        // Already markup whose values were escaped row by row; escaping it again would print the
        // tags as text.
        values.insert(QStringLiteral("messagedetails"), messageRows);
        jobBlocks += insertStrings(m_job, values);
    }
    QHash<QString, QString> values = labels({QStringLiteral("heading")});
    values.insert(QStringLiteral("date"), escaped(longDate(now.date()) + QLatin1Char(' ') + mediumTime(locale, now.time())));
    values.insert(QStringLiteral("sequence-of-faxjobs"), jobBlocks);
    m_xhtml = insertStrings(m_page, values);
}

// Goes over the template once and never over inserted values, so a title that contains "<% uid %>"
// is not expanded. For "A <% uid %> B" and uid "x" it copies "A ", adds "x", moves copied to 11
// and finishes with " B".
QString FaxLogXhtmlExporter::insertStrings(const QString &templateText, const QHash<QString, QString> &values)
{
    static const QRegularExpression placeholder(QStringLiteral("<% ([^\\s%]+) %>"));
    QString filled;
    filled.reserve(templateText.size());
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator matches = placeholder.globalMatch(templateText); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const auto value = values.constFind(match.captured(1).toLower());
        // copied stays where it is, so an unknown placeholder is carried over as text with the
        // next piece.
        if (value == values.constEnd())
            continue;
        filled += QStringView(templateText).sliced(copied, match.capturedStart() - copied);
        filled += *value;
        copied = match.capturedEnd();
    }
    filled += QStringView(templateText).sliced(copied);
    return filled;
}

QString FaxLogXhtmlExporter::longDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::LongFormat);
}

QString FaxLogXhtmlExporter::escaped(const QString &text)
{
    QString result = text.toHtmlEscaped();
    // Must come after toHtmlEscaped(), which would turn the ampersand of "&#39;" into "&amp;".
    // That call leaves apostrophes alone, and they would end an attribute in single quotes.
    result.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return result;
}
