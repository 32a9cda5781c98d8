/*
 * Turns the text log into jobs in stages. read() imports the file into the table emptyTable() lays
 * out, and fromTable() has linesOf() parse each row into a Line, cuts the lines into runs of one
 * job id and has jobOf() build a job from each run. The column names tie emptyTable() and
 * linesOf() together, so both use the same constants. Translation happens last, in jobOf(),
 * because the tests for documents, pages and codes compare the backend's own words.
 */
#include "Parlovo/Fax/FaxLogJobs.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Fax/QVXFaxLogIntake.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QRegularExpression>

#include <algorithm>

namespace FaxLogJobs {

namespace {

const QString tag = QStringLiteral("FaxLog");
const QString dateColumn = QStringLiteral("date");
const QString jobIdColumn = QStringLiteral("jobId");
const QString uidColumn = QStringLiteral("uid");
const QString numberColumn = QStringLiteral("faxNumber");
const QString kindColumn = QStringLiteral("title");
const QString codeColumn = QStringLiteral("code");
const QString messageColumn = QStringLiteral("message");

const QString documentPrefix = QStringLiteral("Document ");
const QString pagePrefix = QStringLiteral("Page ");
const QString connectionKind = QStringLiteral("Connection");
// The code the backend gives the page after the last confirmed one at the end of an exchange.
const QString pageWillRetryCode = QStringLiteral("6");
// A log full of unreadable times reports its first ten such rows; later ones are skipped without a
// word.
constexpr int loggedDates = 10;

struct Line
{
    QDateTime date;
    QString jobId;
    QString uid;
    QString number;
    QString kind;
    QString code;
    QString message;

    bool isDocument() const { return kind.startsWith(documentPrefix); }
    bool isPage() const
    {
        // Stricter than pagePrefix: "Page 3" is a page here, "Page 3a" is not, though shownKind()
        // translates the prefix of both.
        static const QRegularExpression page(QStringLiteral("^Page [0-9]+$"));
        return page.match(kind).hasMatch();
    }
};

// "yyyy-MM-dd HH:mm:ss.zzz" in local time, read by hand: the general parser
// costs more than everything else done with a line.
QDateTime logTime(const QString &text)
{
    // Each d stands for a digit, and every other character must match exactly.
    static const QString shape = QStringLiteral("dddd-dd-dd dd:dd:dd.ddd");
    if (text.size() != shape.size())
        return {};
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const QChar c = text.at(i);
        // Compared with '0' to '9' because QChar::isDigit() also accepts the digits of other
        // scripts.
        if (shape.at(i) == QLatin1Char('d') ? (c < QLatin1Char('0') || c > QLatin1Char('9')) : c != shape.at(i))
            return {};
    }
    auto number = [&](qsizetype from, qsizetype length) { return QStringView(text).sliced(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    // The shape lets impossible values through: "2024-02-30" has the right digits but is refused
    // here.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

// Translates just the fixed part, so "Page 3" becomes the translated "Page " followed by "3", and
// a document's own name is kept as written. An unknown kind is returned unchanged.
QString shownKind(const QString &kind)
{
    if (kind.startsWith(documentPrefix))
        return Localized::string(documentPrefix) + kind.mid(documentPrefix.size());
    if (kind.startsWith(pagePrefix))
        return Localized::string(pagePrefix) + kind.mid(pagePrefix.size());
    if (kind == connectionKind)
        return Localized::string(connectionKind);
    return kind;
}

QList<Line> linesOf(const TFTable &table)
{
    QList<Line> lines;
    lines.reserve(table.numberOfRows());
    int badDates = 0;
    for (qsizetype row = 0; row < table.numberOfRows(); ++row) {
        // A missing entry reads as empty. For the date that fails the length test in logTime(), so
        // the row is skipped.
        auto entry = [&](const QString &column) { return table.entryInRow(row, column).value_or(QString()); };
        Line line;
        line.date = logTime(entry(dateColumn));
        if (!line.date.isValid()) {
            if (++badDates <= loggedDates)
                Log::error(tag, QStringLiteral("row %1 of the log skipped, its time cannot be read").arg(row + 1));
            continue;
        }
        line.jobId = entry(jobIdColumn);
        line.uid = entry(uidColumn);
        line.number = entry(numberColumn);
        line.kind = entry(kindColumn);
        line.code = entry(codeColumn);
        line.message = entry(messageColumn);
        lines.append(std::move(line));
    }
    return lines;
}

// Each exchange between two document lines ends with the backend's line for
// the page after the last confirmed one; it says nothing of the outcome.
QList<Line> withoutTrailingPageLines(QList<Line> lines)
{
    qsizetype lastPage = -1;
    QList<qsizetype> dropped;
    // Runs one step past the end so that the last exchange is closed as a document line would
    // close it. The size test comes first, which keeps at(i) within the list.
    for (qsizetype i = 0; i <= lines.size(); ++i) {
        if (i == lines.size() || lines.at(i).isDocument()) {
            // Only the last page line of an exchange can go: of "Document x", "Page 1", "Page 2"
            // with code 6 on the last, "Page 2" is dropped. An earlier page with that code stays.
            if (lastPage >= 0 && lines.at(lastPage).code == pageWillRetryCode)
                dropped.append(lastPage);
            lastPage = -1;
        } else if (lines.at(i).isPage()) {
            lastPage = i;
        }
    }
    // Removed from the back, so the smaller indexes still to come keep their meaning.
    for (auto index = dropped.crbegin(); index != dropped.crend(); ++index)
        lines.removeAt(*index);
    return lines;
}

// Needs at least one line, as constFirst() has no answer for an empty list; fromTable() passes no
// empty run.
std::shared_ptr<const FaxJob> jobOf(const QList<Line> &lines)
{
    auto job = std::make_shared<FaxJob>();
    const Line &first = lines.constFirst();
    job->jobId = first.jobId;
    job->uid = first.uid;
    job->date = first.date;
    // The document line need not be the first of the run. Without one, the kind of the first line
    // is the title.
    const auto document = std::find_if(lines.cbegin(), lines.cend(), [](const Line &line) { return line.isDocument(); });
    job->title = shownKind(document != lines.cend() ? document->kind : first.kind);
    // Lines before the first attempt may have no number, so the first one that has it decides.
    const auto numbered = std::find_if(lines.cbegin(), lines.cend(), [](const Line &line) { return !line.number.isEmpty(); });
    if (numbered != lines.cend())
        job->faxNumber = numbered->number;
    // A run whose one line is a page with code 6 ends up without messages, so lastMessage() can be
    // null for a job made here.
    for (const Line &line : withoutTrailingPageLines(lines)) {
        FaxMessageLogItem item;
        item.date = line.date;
        item.title = shownKind(line.kind);
        item.code = line.code;
        item.message = Localized::string(line.message);
        job->addMessageItem(std::move(item));
    }
    return job;
}

} // namespace

QString userLogPath()
{
    return QVXFritzDataManager::basePath() + QLatin1Char('/') + QVXFaxLogIntake::logFileName;
}

TFTable emptyTable()
{
    TFTable table(QStringLiteral("faxJobs"),
                  {dateColumn, jobIdColumn, uidColumn, numberColumn, kindColumn, codeColumn, messageColumn});
    table.setSeparator(QStringLiteral("\t"));
    return table;
}

FaxJobs fromTable(const TFTable &table)
{
    const QList<Line> lines = linesOf(table);
    FaxJobs jobs;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= lines.size(); ++i) {
        if (i == lines.size() || lines.at(i).jobId != lines.at(start).jobId) {
            jobs.append(jobOf(lines.mid(start, i - start)));
            start = i;
        }
    }
    // Stable, so jobs that began in the same millisecond keep the order of the log.
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto &a, const auto &b) { return a->date > b->date; });
    return jobs;
}

FaxJobs read(const QString &path)
{
    TFTable table = emptyTable();
    if (const VoidResult imported = table.importContentsFromFile(path); !imported.ok()) {
        // A missing file just means no log yet and is not reported.
        if (!imported.error().is(TFTableErrorDomain, TFTableErrorNoSuchFile))
            Log::error(tag, imported.error().localizedDescription());
        return {};
    }
    return fromTable(table);
}

} // namespace FaxLogJobs
