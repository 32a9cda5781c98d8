#pragma once

#include "Parlovo/Fax/FaxLogJobs.h"
#include "Parlovo/Fax/QVXFaxLogIntake.h"
#include "Platform/Paths.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/FaxLog.h"

#include <QFile>
#include <QStringList>

#include <chrono>
#include <ctime>
#include <list>
#include <memory>

// The user's fax log as the backend writes it: lines go through the
// backend's own writer into the shared log under a temporary environment, at
// the times of a manual clock (local time is UTC), and the intake copies the
// user's lines into the user's log, which the window reads.
class BackendFaxLog
{
public:
    static QDateTime startTime() { return QDateTime(QDate(2024, 3, 12), QTime(10, 15, 0), Qt::UTC); }

    BackendFaxLog() : m_clock(std::make_shared<ManualClock>(startTime()))
    {
        m_environment.set("TZ", "UTC");
        ::tzset();
        Clock::install(m_clock);
        Paths::ensureFolder(Paths::sharedFaxFolder(), 0755);
        Paths::ensureFolder(Paths::applicationSupportFolder(), 0700);
    }

    ~BackendFaxLog() { Clock::install(nullptr); }

    TemporaryEnvironment &environment() { return m_environment; }
    ManualClock &clock() { return *m_clock; }

    // A job's writer; it lives as long as this log.
    FaxLog &job(const QString &jobId, const QString &user = QStringLiteral("alice"),
                const QString &title = QStringLiteral("Angebot"), const QString &number = QStringLiteral("0301234567"))
    {
        FaxLog &log = m_writers.emplace_back(FaxJobContext{jobId, QString(), user, title});
        log.setNumber(number);
        return log;
    }

    // The next line comes `seconds` later.
    void wait(int seconds = 1) { m_clock->advance(std::chrono::seconds(seconds)); }

    // One call that sends `pages` pages, as the backend logs it: the page
    // after the last one confirmed is logged as "will retry" at its end.
    void exchange(FaxLog &log, int pages, int documentCode = QVXFaxLogDocumentSent)
    {
        log.faxLogSessionResult(QVXFaxLogDocumentDialing);
        wait();
        log.faxLogConnectionResult(QVXFaxLogConnectionLineEstablished);
        wait();
        log.faxLogConnectionResult(QVXFaxLogConnectionFaxEstablished);
        for (int page = 0; page < pages; ++page) {
            wait(20);
            log.faxLogPageResult(page, QVXFaxLogPageSent);
        }
        wait();
        log.faxLogPageResult(pages, QVXFaxLogPageWillRetry);
        log.faxLogConnectionResult(QVXFaxLogConnectionDisconnected);
        wait();
        log.faxLogSessionResult(documentCode);
        wait();
    }

    // A call the box ends while the line is busy: nothing is sent.
    void busy(FaxLog &log)
    {
        log.faxLogSessionResult(QVXFaxLogDocumentDialing);
        wait();
        log.faxLogConnectionResult(QVXFaxLogConnectionFailed, QStringLiteral("CAPI disconnect: User busy"));
        log.faxLogSessionResult(QVXFaxLogDocumentFailed);
        wait();
    }

    // Three jobs of alice: 17 sent at once, 18 sent after a busy line, 19 never
    // sent; the newest (19) first in the window.
    bool threeJobs()
    {
        exchange(job(QStringLiteral("17"), QStringLiteral("alice"), QStringLiteral("Angebot")), 1);
        FaxLog &retried = job(QStringLiteral("18"), QStringLiteral("alice"), QStringLiteral("Rechnung 2024-117"));
        busy(retried);
        wait(60);
        exchange(retried, 2);
        FaxLog &failed = job(QStringLiteral("19"), QStringLiteral("alice"), QStringLiteral("Kündigung"), QStringLiteral("0897654321"));
        busy(failed);
        wait(60);
        busy(failed);
        return takeIn();
    }

    // The user's lines of the shared log into the user's log, as the intake copies them.
    bool takeIn(const QString &account = QStringLiteral("alice"))
    {
        return QVXFaxLogIntake::copyUserLines(FaxLog::logPath(), FaxLogJobs::userLogPath(), account).ok();
    }

    // The user's log as it stands.
    static QByteArray userLog()
    {
        QFile file(FaxLogJobs::userLogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool writeUserLog(const QByteArray &contents)
    {
        QFile file(FaxLogJobs::userLogPath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
    }

private:
    // Reads the time zone again once the environment has been put back.
    struct TimeZoneReset
    {
        ~TimeZoneReset() { ::tzset(); }
    } m_timeZoneReset;
    TemporaryEnvironment m_environment;
    std::shared_ptr<ManualClock> m_clock;
    std::list<FaxLog> m_writers;
};

// What a job shows, message by message: "title|code|message".
inline QStringList messagesOf(const FaxJob &job)
{
    QStringList shown;
    for (const FaxMessageLogItem &item : job.messageItems())
        shown.append(item.title + QLatin1Char('|') + item.code + QLatin1Char('|') + item.message);
    return shown;
}
