#pragma once

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/StatusLines.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>

#include <ctime>
#include <memory>
#include <ostream>

// Status lines and log entries shown as text when an expectation fails.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}

// What every backend test runs in: system folders under a temporary root with
// the shared fax folder in place, local time in UTC, a manual clock and the
// status lines captured.
class BackendTestEnvironment
{
public:
    static QDateTime startTime() { return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 7, 123), Qt::UTC); }

    BackendTestEnvironment() : clock(std::make_shared<ManualClock>(startTime()))
    {
        environment.set("TZ", "UTC");
        ::tzset();
        Clock::install(clock);
        Paths::ensureFolder(Paths::sharedFaxFolder(), 0755);
    }

    ~BackendTestEnvironment()
    {
        Clock::install(nullptr);
        ::tzset();
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Kind, code and text of every line in the shared log.
    static QList<QByteArray> loggedEntries()
    {
        QList<QByteArray> entries;
        for (const QByteArray &line : contents(FaxLog::logPath()).split('\n')) {
            if (!line.isEmpty())
                entries.append(line.split('\t').mid(4).join('\t'));
        }
        return entries;
    }

    static bool write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    }

    TemporaryEnvironment environment;
    std::shared_ptr<ManualClock> clock;
    StatusLines::Capture status;
};
