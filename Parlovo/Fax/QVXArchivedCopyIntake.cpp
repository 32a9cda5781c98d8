/*
 * Makes PDFs of a user's archived fax copies and deletes each copy afterwards. look() makes one
 * pass through a single open descriptor of the user's folder and reports a copy as waiting, leaves
 * it in place with a log line, or hands it to take(). What it saw stays in m_previousLook, and a
 * copy's age is measured from there, so the same object has to be used for each look and asked
 * again while copies wait. m_logged and m_loggedFolderProblem keep repeated looks from repeating
 * log lines.
 */
#include "Parlovo/Fax/QVXArchivedCopyIntake.h"

#include "Parlovo/Fax/QVXFaxPdfConversion.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/FaxRecordText.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using BackendFiles::FileDescriptor;

namespace {

const QString logTag = QStringLiteral("QVXParlovo");
const QString copyExtension = QStringLiteral(".tiff");
const QString pdfExtension = QStringLiteral(".pdf");

QStringList entryNames(int folder)
{
    QStringList names;
    // closedir() closes the descriptor it works on, so it gets a duplicate and the caller's stays
    // open. Both share one read position, so a second listing through the same descriptor would
    // start at the end.
    const int own = ::dup(folder);
    if (own < 0)
        return names;
    DIR *listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return names;
    }
    while (const dirent *entry = ::readdir(listing))
        names.append(QFile::decodeName(entry->d_name));
    ::closedir(listing);
    return names;
}

} // namespace

// The prefix is built from m_account because accountName has been moved from by then; m_account
// therefore has to stay declared before m_namePrefix.
QVXArchivedCopyIntake::QVXArchivedCopyIntake(QString accountName, QString sharedFaxFolder, QString sentFaxesFolder,
                                             std::chrono::milliseconds settleDelay)
    : m_account(std::move(accountName))
    , m_namePrefix(FaxRecordText::asNameField(m_account) + QLatin1Char('_'))
    , m_sharedFaxFolder(std::move(sharedFaxFolder))
    , m_sentFaxesFolder(std::move(sentFaxesFolder))
    , m_settleDelay(settleDelay)
{
}

bool QVXArchivedCopyIntake::isCopyName(const QString &name) const
{
    // The prefix ends in "_", so for the account ann the name anna_7_x.tiff does not match. The
    // dot test also drops "." and ".." from the listing.
    return !name.startsWith(QLatin1Char('.')) && name.endsWith(copyExtension) && name.startsWith(m_namePrefix)
        && Paths::isPlainComponent(name);
}

QString QVXArchivedCopyIntake::userFolder() const
{
    return m_sharedFaxFolder + QLatin1Char('/') + m_account;
}

void QVXArchivedCopyIntake::look(QVXFaxIntakeReport &report)
{
    auto folderProblem = [this](const QString &text) {
        if (text != m_loggedFolderProblem)
            Log::error(logTag, text);
        m_loggedFolderProblem = text;
    };
    if (!Paths::isPlainComponent(m_account) || m_sentFaxesFolder.isEmpty()) {
        folderProblem(QStringLiteral("no archived copies are taken in for the account \"%1\"").arg(m_account));
        return;
    }
    const FileDescriptor folder(
        ::open(QFile::encodeName(userFolder()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        // No fax of this user yet: the backend makes the folder with the first one.
        if (errno != ENOENT)
            folderProblem(posixError(errno, QStringLiteral("archived copies not read")).localizedDescription());
        m_previousLook.clear();
        return;
    }
    struct stat info {};
    // Checked on the open descriptor, so the answer holds for the very folder that is listed
    // below. Mode 0755 passes; 0770 does not, as the group could write.
    if (::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        folderProblem(QStringLiteral("archived copies left alone: %1 is not this user's own folder").arg(userFolder()));
        m_previousLook.clear();
        return;
    }
    m_loggedFolderProblem.clear();
    if (const VoidResult made = Paths::ensureFolder(m_sentFaxesFolder, 0700); !made.ok()) {
        folderProblem(made.error().localizedDescription());
        return;
    }

    const QDateTime now = Clock::current()->now();
    QHash<QString, Seen> thisLook;
    for (const QString &name : entryNames(folder.get())) {
        if (!isCopyName(name))
            continue;
        struct stat entry {};
        if (::fstatat(folder.get(), QFile::encodeName(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const Signature signature{entry.st_dev, entry.st_ino, entry.st_size,
                                  qint64(entry.st_mtim.tv_sec) * 1000000000 + entry.st_mtim.tv_nsec};
        const auto previous = m_previousLook.constFind(name);
        const bool unchanged = previous != m_previousLook.constEnd() && previous->signature == signature;
        // With a delay of 2000 ms, a copy first seen at 10:00:00 waits at 10:00:01 and is taken at
        // 10:00:02. If its signature changed at 10:00:01, the count starts again there.
        const QDateTime since = unchanged ? previous->since : now;
        thisLook.insert(name, Seen{signature, since});
        if (!S_ISREG(entry.st_mode)) {
            logOnce(name, signature, QStringLiteral("archived copy %1 left alone: not a regular file").arg(name));
            report.kept.append(name);
        } else if (entry.st_uid != ::geteuid()) {
            logOnce(name, signature, QStringLiteral("archived copy %1 left alone: it belongs to another account").arg(name));
            report.kept.append(name);
        } else if (since.msecsTo(now) < m_settleDelay.count()) {
            report.waiting.append(name);
        } else {
            take(folder.get(), name, signature, report);
        }
    }
    // A converted copy is forgotten, so a new one under the same name has to settle from the
    // start.
    for (const QString &converted : std::as_const(report.converted))
        thisLook.remove(converted.chopped(pdfExtension.size()) + copyExtension);
    m_previousLook = thisLook;
    for (auto logged = m_logged.begin(); logged != m_logged.end();)
        logged = thisLook.contains(logged.key()) ? std::next(logged) : m_logged.erase(logged);
}

void QVXArchivedCopyIntake::take(int folder, const QString &name, const Signature &signature, QVXFaxIntakeReport &report)
{
    const QString pdfName = name.chopped(copyExtension.size()) + pdfExtension;
    const QString target = m_sentFaxesFolder + QLatin1Char('/') + pdfName;
    struct stat existing {};
    // lstat() also finds a link that leads nowhere, so whatever holds the PDF's name stops the
    // conversion. Such a copy appears in no list of the report.
    if (::lstat(QFile::encodeName(target).constData(), &existing) == 0)
        return;

    const QByteArray nativeName = QFile::encodeName(name);
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the name; the checks that follow
    // then turn it away.
    const FileDescriptor copy(::openat(folder, nativeName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!copy.isValid() || ::fstat(copy.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
        || opened.st_uid != ::geteuid() || opened.st_ino != signature.inode || opened.st_size != signature.size) {
        // Replaced between the look and the open: looked at again.
        report.waiting.append(name);
        return;
    }
    const Result<QByteArray> pdf = QVXFaxPdfConversion::pdfFromTiff(copy.get(), name);
    if (!pdf.ok()) {
        logOnce(name, signature, QStringLiteral("archived copy kept: %1").arg(pdf.error().localizedDescription()));
        report.kept.append(name);
        return;
    }
    // The copy is removed only after this succeeds, so a failed write leaves the TIFF in place.
    if (const VoidResult written = AtomicFile::write(target, *pdf, 0600); !written.ok()) {
        logOnce(name, signature, QStringLiteral("archived copy %1 kept: %2").arg(name, written.error().localizedDescription()));
        report.kept.append(name);
        return;
    }
    report.converted.append(pdfName);
    // Its PDF exists now, so a copy that cannot be removed is never converted again.
    if (::unlinkat(folder, nativeName.constData(), 0) != 0)
        Log::error(logTag, QStringLiteral("error %1")
                               .arg(posixError(errno, QStringLiteral("Cannot remove %1").arg(name)).localizedDescription()));
}

void QVXArchivedCopyIntake::logOnce(const QString &name, const Signature &signature, const QString &text)
{
    const auto logged = m_logged.constFind(name);
    // Compared by signature and not by text: a copy that has not changed stays silent even for a
    // new reason, and a changed one is logged again.
    if (logged != m_logged.constEnd() && *logged == signature)
        return;
    m_logged.insert(name, signature);
    Log::error(logTag, text);
}
