#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// One line of the user's fax log, as the fax log window shows it.
struct FaxLogItem
{
    QDateTime date;  // when the backend wrote the line, local time
    QString title;   // the line's kind as shown: the document, "Connection", "Page n"

    // "yyyy-MM-dd HH:mm", as the window and the printed log show dates.
    QString displayDate() const;
};

class FaxJob;

struct FaxMessageLogItem : FaxLogItem
{
    QString code;
    QString message;  // the backend's text, translated where the suite knows it
    const FaxJob *faxJob = nullptr;
};

// One run of a fax job as its consecutive lines in the log tell it: the
// job's first line gives date and title, every line is one message.
class FaxJob : public FaxLogItem
{
public:
    FaxJob() = default;
    // The messages point at their job.
    FaxJob(const FaxJob &) = delete;
    FaxJob &operator=(const FaxJob &) = delete;

    QString jobId;      // "Job 42"
    QString uid;        // the user, as the backend wrote it
    QString faxNumber;  // as dialled; empty before the first attempt

    const QList<FaxMessageLogItem> &messageItems() const { return m_messages; }
    void addMessageItem(FaxMessageLogItem item);

    // The printing system's job number: the last word of the job id.
    QString jobNumber() const;
    // What names this job across reloads of the log (a job id can come back
    // for a later run).
    QString key() const;
    // The last message, whose code and text the job's row shows; none without messages.
    const FaxMessageLogItem *lastMessage() const;

private:
    QList<FaxMessageLogItem> m_messages;
};

using FaxJobs = QList<std::shared_ptr<const FaxJob>>;
