#pragma once

#include <QtGlobal>

#include <cstddef>

// One line of an FTP LIST answer, read in place: EPLF, UNIX "ls -l" (with the
// NetPresenz and NetWare variants), VMS/MultiNet and MS-DOS/Windows styles.

enum class FtpSizeKind { Unknown = 0, Bytes = 1 };

enum class FtpTimeKind {
    Unknown = 0,
    Absolute = 1,    // seconds since 1970 UTC (EPLF)
    ServerMinute = 2, // the server's clock, to the minute
    ServerDay = 3,   // the server's calendar day, midnight
};

enum class FtpIdKind { Unknown = 0, Unique = 1 };

struct FtpParseResult
{
    // The name within the line: not copied and not terminated.
    const char *name = nullptr;
    std::size_t nameLength = 0;
    bool mayBeFolder = false; // can be entered with CWD
    bool mayBeFile = false;   // can be fetched with RETR; both set: a link
    FtpSizeKind sizeKind = FtpSizeKind::Unknown;
    quint64 size = 0;         // clamped at the largest value
    FtpTimeKind timeKind = FtpTimeKind::Unknown;
    // Seconds since 1970. For the server kinds this is the server's own wall-clock
    // time read as if it were UTC: the box lists its local time with no zone.
    qint64 time = 0;
    FtpIdKind idKind = FtpIdKind::Unknown;
    const char *id = nullptr;
    std::size_t idLength = 0;
};

// Fills `result` and gives true when the line describes a directory entry.
// `serverNow` is the present moment on the server's wall clock (seconds since
// 1970 read as UTC); UNIX dates without a year are placed in the year that puts
// them less than 350 days before it.
bool ftpparse(FtpParseResult &result, const char *line, std::size_t length, qint64 serverNow);
// As above, with the local wall clock standing in for the server's.
bool ftpparse(FtpParseResult &result, const char *line, std::size_t length);

// The local wall clock as seconds since 1970 read as UTC (what the box shows).
qint64 localWallClockSeconds();
