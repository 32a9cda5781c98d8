#pragma once

#include "Parlovo/Fax/QVXArchivedCopyIntake.h"
#include "Platform/Result.h"

#include <QFileSystemWatcher>
#include <QMetaType>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer;

// Where the intake reads and writes.
struct QVXFaxIntakeFolders
{
    QString shared;         // the backend's shared fax folder: the log, and one subfolder per user
    QString userFaxFolder;  // the user's fax folder: the user's copy of the log
    QString sentFaxes;      // the user's "Sent Faxes": the PDFs

    // The suite's own (the shared fax folder, and the data manager's folders).
    static QVXFaxIntakeFolders standard();
};

// Takes in what the fax backend leaves for this user: the archived copies of
// the user's jobs become PDFs in "Sent Faxes" (see QVXArchivedCopyIntake), and
// the user's lines of the shared fax log are copied into the user's own log
// (see QVXFaxLogIntake). After a look that made a PDF the fax list is refreshed.
//
// The application calls observerCallback() once at launch and lets
// startWatching() call it whenever the shared folder, the user's subfolder or
// the shared log change. Each look runs on a worker of its own, one at a time;
// a change during a look brings one more look after it. Copies that are new or
// still changing are looked at again once they may have settled (2 s on the
// Clock). Lives on the main thread.
class QVXSharedFaxIntake : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds settleDelay = QVXArchivedCopyIntake::defaultSettleDelay;
    // A little more, so the look after it finds the copies settled.
    static constexpr std::chrono::milliseconds lookAgainDelay = settleDelay + std::chrono::milliseconds(250);

    QVXSharedFaxIntake(QString accountName, QVXFaxIntakeFolders folders, std::function<void()> refreshFax,
                       QObject *parent = nullptr);
    // Waits for a look that is running.
    ~QVXSharedFaxIntake() override;

    // Watches the shared folder and the user's subfolder (through the folder
    // observer) and the shared log (appended lines change no folder entry).
    // False when the shared folder does not exist.
    bool startWatching();
    // Takes in what is there now. `path` is the folder that changed.
    void observerCallback(const QString &path = QString());

    // Opens the shared fax log in the desktop's application for it.
    VoidResult openSharedFaxLog() const;

    QString sharedLogPath() const;
    QString userLogPath() const;
    bool isLooking() const { return m_looking; }

signals:
    // After each look, on the main thread.
    void lookFinished(const QVXFaxIntakeReport &report);

private:
    void watchWhatExists();
    void startLook();
    QVXFaxIntakeReport look();
    void finishLook(const QVXFaxIntakeReport &report);

    const QString m_account;
    const QVXFaxIntakeFolders m_folders;
    const std::function<void()> m_refreshFax;
    // Used by the worker only, one look at a time.
    QVXArchivedCopyIntake m_copies;
    QString m_loggedLogProblem;

    QFileSystemWatcher m_logWatcher;
    std::unique_ptr<ClockTimer> m_settleTimer;
    bool m_watching = false;
    bool m_looking = false;
    bool m_lookAgain = false;
    QThreadPool m_worker;
};

Q_DECLARE_METATYPE(QVXFaxIntakeReport)
