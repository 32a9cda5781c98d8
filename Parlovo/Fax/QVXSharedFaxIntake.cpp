/*
 * Keeps the user's fax PDFs and log copy up to date by running looks at the shared fax folder.
 * Folder changes, changes of the shared log, the settle timer and direct calls all enter through
 * observerCallback(), which starts a look or, while one runs, notes that another is due. look()
 * does the file work on the worker thread; its report comes back through a queued call to
 * finishLook(), which refreshes, emits lookFinished() and starts the look that was noted. The
 * flags m_looking and m_lookAgain are touched on the main thread only, so they need no lock.
 */
#include "Parlovo/Fax/QVXSharedFaxIntake.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Fax/QVXFaxLogIntake.h"
#include "Library/TalvorenTools/FolderObserver/QVX_FolderObserver.h"
#include "Platform/Clock.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QFileInfo>

namespace {

const QString logTag = QStringLiteral("QVXParlovo");

} // namespace

QVXFaxIntakeFolders QVXFaxIntakeFolders::standard()
{
    return {Paths::sharedFaxFolder(), QVXFritzDataManager::basePath(),
            QVXFritzDataManager::basePathForSentFaxes().value_or(QString())};
}

// m_copies is built from m_account and m_folders, not from the moved-from parameters, so those two
// must stay declared before it in the class.
QVXSharedFaxIntake::QVXSharedFaxIntake(QString accountName, QVXFaxIntakeFolders folders,
                                       std::function<void()> refreshFax, QObject *parent)
    : QObject(parent)
    , m_account(std::move(accountName))
    , m_folders(std::move(folders))
    , m_refreshFax(std::move(refreshFax))
    , m_copies(m_account, m_folders.shared, m_folders.sentFaxes)
    , m_settleTimer(Clock::current()->createTimer([this] { observerCallback(); }))
{
    m_worker.setMaxThreadCount(1);
    connect(&m_logWatcher, &QFileSystemWatcher::fileChanged, this, [this] { observerCallback(); });
}

QVXSharedFaxIntake::~QVXSharedFaxIntake()
{
    if (m_watching) {
        QVX_FolderObserver::defaultObserver().removeObservedFolderAtPath(m_folders.shared, this);
        QVX_FolderObserver::defaultObserver().removeObservedFolderAtPath(m_copies.userFolder(), this);
    }
    // A running look uses m_copies and m_loggedLogProblem through this, so it has to end before
    // the members go.
    m_worker.waitForDone();
}

QString QVXSharedFaxIntake::sharedLogPath() const
{
    return m_folders.shared + QLatin1Char('/') + QVXFaxLogIntake::logFileName;
}

QString QVXSharedFaxIntake::userLogPath() const
{
    return m_folders.userFaxFolder + QLatin1Char('/') + QVXFaxLogIntake::logFileName;
}

bool QVXSharedFaxIntake::startWatching()
{
    if (!QVX_FolderObserver::defaultObserver().observeFolderAtPath(m_folders.shared, this,
                                                                   &QVXSharedFaxIntake::observerCallback)) {
        Log::error(logTag, QStringLiteral("the shared fax folder %1 cannot be watched").arg(m_folders.shared));
        return false;
    }
    m_watching = true;
    watchWhatExists();
    return true;
}

// The user's subfolder and the log come and go (the backend makes the one with
// the user's first fax, rotation renames the other): each look watches them anew.
void QVXSharedFaxIntake::watchWhatExists()
{
    // A look may run without startWatching(); it then sets up no watches.
    if (!m_watching)
        return;
    QVX_FolderObserver &observer = QVX_FolderObserver::defaultObserver();
    const QString userFolder = m_copies.userFolder();
    if (observer.observedFoldersAtPath(userFolder, this).isEmpty() && QFileInfo(userFolder).isDir())
        observer.observeFolderAtPath(userFolder, this, &QVXSharedFaxIntake::observerCallback);
    // QFileSystemWatcher drops a file that was renamed or removed, so after a rotation the path is
    // missing from files() and the new log is added here.
    if (!m_logWatcher.files().contains(sharedLogPath()) && QFileInfo::exists(sharedLogPath()))
        m_logWatcher.addPath(sharedLogPath());
}

void QVXSharedFaxIntake::observerCallback(const QString &path)
{
    Q_UNUSED(path)
    if (m_looking) {
        // Changes during a look share one flag: three of them still bring a single further look.
        m_lookAgain = true;
        return;
    }
    startLook();
}

void QVXSharedFaxIntake::startLook()
{
    m_looking = true;
    // Cleared, and the watches set, before the reading starts, so a change that comes while the
    // worker reads is not lost.
    m_lookAgain = false;
    watchWhatExists();
    m_worker.start([this] {
        const QVXFaxIntakeReport report = look();
        QMetaObject::invokeMethod(this, [this, report] { finishLook(report); }, Qt::QueuedConnection);
    });
}

QVXFaxIntakeReport QVXSharedFaxIntake::look()
{
    QVXFaxIntakeReport report;
    m_copies.look(report);

    QString problem;
    if (const VoidResult made = Paths::ensureFolder(m_folders.userFaxFolder, 0700); !made.ok()) {
        problem = made.error().localizedDescription();
    } else {
        const Result<int> copied = QVXFaxLogIntake::copyUserLines(sharedLogPath(), userLogPath(), m_account);
        if (copied.ok())
            report.logLinesCopied = *copied;
        else
            problem = QStringLiteral("fax log lines not copied: %1").arg(copied.error().localizedDescription());
    }
    // Every appended line brings a look: a lasting problem is logged once.
    if (!problem.isEmpty() && problem != m_loggedLogProblem)
        Log::error(logTag, problem);
    // Stored even when empty, so a problem that went away is logged again if it returns.
    m_loggedLogProblem = problem;
    return report;
}

void QVXSharedFaxIntake::finishLook(const QVXFaxIntakeReport &report)
{
    m_looking = false;
    // A running timer is not started again, otherwise steady changes could put the next look off
    // without end.
    if (!report.waiting.isEmpty() && !m_settleTimer->isActive())
        m_settleTimer->start(lookAgainDelay, false);
    if (!report.converted.isEmpty() && m_refreshFax)
        m_refreshFax();
    emit lookFinished(report);
    if (m_lookAgain)
        startLook();
}

VoidResult QVXSharedFaxIntake::openSharedFaxLog() const
{
    if (!QFileInfo::exists(sharedLogPath()))
        return QVXError(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNoSuchFile,
                        QStringLiteral("There is no fax log yet (%1).").arg(sharedLogPath()));
    return DesktopServices::current()->openFile(sharedLogPath());
}
