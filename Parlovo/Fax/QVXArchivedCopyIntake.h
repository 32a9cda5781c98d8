#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>

// What one look at the user's archived copies found and did.
struct QVXFaxIntakeReport
{
    QStringList converted;  // the PDFs now in "Sent Faxes" (their copies removed)
    QStringList waiting;    // copies that have not stayed the same long enough: looked at again shortly
    QStringList kept;       // copies that gave no PDF, or were left alone (logged)
    int logLinesCopied = 0;
};

// Turns the fax backend's archived copies of this user's jobs into PDFs of the
// same base name in "Sent Faxes" and removes each copy once its PDF is written.
//
// The backend writes the copies into the user's own subfolder of the shared
// fax folder ("<shared>/<account>/", 0700, the user's), named
// "<account>_<job>_..._<title>[_U].tiff" with "_" and "/" in the account name
// written as "-". Only that folder is read; a copy is opened without following
// links and taken only when it is a regular file of this user, not hidden, and
// has stayed the same (size, time, file) through looks `settleDelay` apart
// (on the Clock), so a copy still being written waits. A copy whose PDF exists
// is left alone; one that gives no page keeps its TIFF, is logged once and
// tried again at the next look.
//
// Not thread-safe: one look at a time, on any one thread.
class QVXArchivedCopyIntake
{
public:
    static constexpr std::chrono::seconds defaultSettleDelay{2};

    QVXArchivedCopyIntake(QString accountName, QString sharedFaxFolder, QString sentFaxesFolder,
                          std::chrono::milliseconds settleDelay = defaultSettleDelay);

    // Whether `name` is the name of one of this account's copies.
    bool isCopyName(const QString &name) const;
    QString userFolder() const;

    void look(QVXFaxIntakeReport &report);

private:
    // Tells a copy apart from the same name a moment before or after.
    struct Signature
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const Signature &) const = default;
    };

    // A copy as it was first seen unchanged.
    struct Seen
    {
        Signature signature;
        QDateTime since;
    };

    void take(int folder, const QString &name, const Signature &signature, QVXFaxIntakeReport &report);
    void logOnce(const QString &name, const Signature &signature, const QString &text);

    QString m_account;
    QString m_namePrefix;
    QString m_sharedFaxFolder;
    QString m_sentFaxesFolder;
    std::chrono::milliseconds m_settleDelay;
    QHash<QString, Seen> m_previousLook;
    // The copies logged, as they were then, so an unchanged one is not logged at every look.
    QHash<QString, Signature> m_logged;
    QString m_loggedFolderProblem;
};
