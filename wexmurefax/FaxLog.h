#pragma once

#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/FaxJobContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Codes of the fax log's lines, by kind.
enum QVXFaxLogDocumentCode {
    QVXFaxLogDocumentSent = 0,
    QVXFaxLogDocumentSentWithMinorErrors = 1,
    QVXFaxLogDocumentFailedTransmission = 2,
    QVXFaxLogDocumentSentNextCopy = 3,
    QVXFaxLogDocumentSentWithMinorErrorsNextCopy = 4,
    QVXFaxLogDocumentDialing = 5,
    QVXFaxLogDocumentWillRetry = 6,
    QVXFaxLogDocumentFailed = 7,
};

enum QVXFaxLogConnectionCode {
    QVXFaxLogConnectionFailed = 100,
    QVXFaxLogConnectionLineEstablished = 101,
    QVXFaxLogConnectionFaxEstablished = 102,
    QVXFaxLogConnectionDisconnected = 103,
};

enum QVXFaxLogPageCode {
    QVXFaxLogPageSent = 0,
    QVXFaxLogPageSentWithMinorErrors = 1,
    QVXFaxLogPageWillRetry = 6,
};

// The shared fax log, one line per event of a job, tab-separated:
// time, "Job <id>", user, number, kind, code, text. Every line is appended by
// opening the log, writing and closing it, because backends of several jobs
// write at once; the log is rotated to "wexmurefax.log.0" once it has grown
// beyond RotationSize.
class FaxLog
{
public:
    enum class Kind { Document, Connection, Page };

    static constexpr qint64 RotationSize = 1048576;
    static constexpr qsizetype MaxNumberBytes = 20;
    // Kind, code and text together.
    static constexpr qsizetype MaxEntryBytes = 1023;
    // The job title in a document line's kind: short enough that the code and
    // the text always follow, however long a title whoever printed chose.
    static constexpr qsizetype MaxTitleBytes = 500;

    explicit FaxLog(FaxJobContext job);

    static QString logPath();          // <shared fax folder>/wexmurefax.log
    static QString previousLogPath();  // <shared fax folder>/wexmurefax.log.0
    static QString defaultText(Kind kind, int code);

    // The destination number as dialled (prefix included); empty until the first attempt.
    void setNumber(const QString &number);
    QString number() const { return m_number; }

    // A line about the job; the kind names its title. An empty text stands for the code's default text.
    void faxLogSessionResult(int code, const QString &text = {});
    // A line about the call.
    void faxLogConnectionResult(int code, const QString &text = {});
    // A line about the page with this index in the copy (shown as index + 1).
    void faxLogPageResult(int pageIndex, int code, const QString &text = {});

    // Appends the time, job, user and number fields, then `entry` (kind, code and
    // text), unchanged, as one line.
    void faxLogString(const QByteArray &entry) const;

    // The whole line for `entry` at `time` (local time), newline included.
    QByteArray formatLine(const QDateTime &time, const QByteArray &entry) const;

    // The log opened for appending, rotated first when it has grown too large;
    // held under an exclusive lock until closed. Invalid when it cannot be opened.
    static BackendFiles::FileDescriptor openFaxLog();

private:
    QByteArray entry(Kind kind, const QString &kindText, int code, const QString &text) const;

    FaxJobContext m_job;
    QString m_number;
};
