/*
 * Keeps a copy of a sent job in the user's own subfolder of the shared fax folder. copyFaxFile
 * builds the name, looks up the account, opens source and folder and lets writeCopy fill a hidden
 * file that is renamed at the end. The name starts with user and job and ends in "_U.tiff" for a
 * failed job. removeFailedCopy relies on both to recognise a copy it may delete, so the name's
 * layout and its checks must change together.
 */
#include "wexmurefax/FaxArchive.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/FaxRecordText.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using BackendFiles::FileDescriptor;

namespace {

const QString Extension = QStringLiteral(".tiff");
const QString FailedMark = QStringLiteral("_U");

QVXError archiveError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, text);
}

// A title whose last "_"-separated field is "U" would read as the mark of a failed job.
QString withoutFailedMark(QString title)
{
    // A bare "U" counts as well, because the name's head ends in "_" and would complete the mark.
    // "Letter_U" becomes "Letter-U".
    if (title == QLatin1String("U"))
        return QStringLiteral("-U");
    if (title.endsWith(FailedMark))
        title[title.size() - 2] = QLatin1Char('-');
    return title;
}

struct Account
{
    uid_t uid;
    gid_t gid;
};

// An unknown name is reported by a null `found`, not by an error code, so both are tested. Only
// the two numbers are handed out, as the strings of the entry point into the local buffer.
Result<Account> accountNamed(const QString &name)
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[16384];
    const QByteArray native = name.toUtf8();
    if (::getpwnam_r(native.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return archiveError(QStringLiteral("\"%1\" is no account of this computer").arg(name));
    return Account{found->pw_uid, found->pw_gid};
}

// The user's subfolder, opened; made with the user's ownership when missing.
Result<FileDescriptor> openUserFolder(const QString &userName, const Account &account)
{
    Result<FileDescriptor> shared = BackendFiles::openFolder(Paths::sharedFaxFolder());
    if (!shared.ok())
        return shared.error();
    const QByteArray name = QFile::encodeName(userName);
    // The result is kept because the two cases differ below: a new folder is given to the user,
    // while an existing one must already belong to them and keeps its mode.
    const bool created = ::mkdirat(shared->get(), name.constData(), 0700) == 0;
    if (!created && errno != EEXIST)
        return posixError(errno, QStringLiteral("Cannot create the fax folder of %1").arg(userName));
    // O_NOFOLLOW refuses a symbolic link in place of the folder. Owner and mode are then examined
    // and changed through the descriptor, so they concern the very folder that was opened.
    FileDescriptor folder(::openat(shared->get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid())
        return posixError(errno, QStringLiteral("Cannot open the fax folder of %1").arg(userName));
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return posixError(errno, QStringLiteral("Cannot examine the fax folder of %1").arg(userName));
    if (created) {
        if (info.st_uid != account.uid && ::fchown(folder.get(), account.uid, account.gid) != 0)
            return posixError(errno, QStringLiteral("Cannot give the fax folder to %1").arg(userName));
        // The umask may have taken bits from the mode given to mkdirat, so it is set again.
        if (::fchmod(folder.get(), 0700) != 0)
            return posixError(errno, QStringLiteral("Cannot set the mode of the fax folder of %1").arg(userName));
    } else if (info.st_uid != account.uid) {
        return archiveError(QStringLiteral("The fax folder of %1 belongs to another account").arg(userName));
    }
    return folder;
}

// Owner and mode are set while the file is still empty, and the final name appears only after the
// contents are flushed and closed. A failure on the way thus leaves no partial copy under that
// name. Both descriptors stay the caller's.
VoidResult writeCopy(int folder, int source, const QByteArray &finalName, const Account &account)
{
    QByteArray temporaryName;
    Result<FileDescriptor> copy = BackendFiles::createHiddenFileAt(folder, "wexmurefax-", 0600, temporaryName);
    if (!copy.ok())
        return copy.error();
    // Removes the hidden file on every failure after its creation. The error is built before the
    // call, so unlinkat cannot overwrite the errno it reports.
    auto fail = [&](const QVXError &error) {
        ::unlinkat(folder, temporaryName.constData(), 0);
        return VoidResult(error);
    };
    struct stat info {};
    if (::fstat(copy->get(), &info) != 0)
        return fail(posixError(errno, QStringLiteral("Cannot examine the copy")));
    if ((info.st_uid != account.uid || info.st_gid != account.gid)
        && ::fchown(copy->get(), account.uid, account.gid) != 0)
        return fail(posixError(errno, QStringLiteral("Cannot give the copy to its user")));
    if (::fchmod(copy->get(), 0600) != 0)
        return fail(posixError(errno, QStringLiteral("Cannot set the mode of the copy")));
    if (const VoidResult copied = BackendFiles::copyContents(source, copy->get()); !copied.ok())
        return fail(copied.error());
    if (::fsync(copy->get()) != 0)
        return fail(posixError(errno, QStringLiteral("Cannot flush the copy")));
    // Released first, so the destructor does not close the descriptor again, and closed by hand to
    // catch a late write error.
    if (::close(copy->release()) != 0)
        return fail(posixError(errno, QStringLiteral("Cannot close the copy")));
    if (::renameat(folder, temporaryName.constData(), folder, finalName.constData()) != 0)
        return fail(posixError(errno, QStringLiteral("Cannot put the copy in place")));
    return {};
}

} // namespace

FaxArchive::FaxArchive(FaxJobContext job) : m_job(std::move(job)) {}

QString FaxArchive::archivedCopyName(const QDateTime &time, const QString &number, bool success) const
{
    const std::time_t seconds = static_cast<std::time_t>(time.toSecsSinceEpoch());
    struct tm local {};
    ::tzset();
    ::localtime_r(&seconds, &local);
    const QString date = QString::asprintf("%04d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const QString clock = QString::asprintf("%02d.%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec);

    const QString head = nameHead() + QStringList{date, clock, FaxRecordText::asNameField(number)}.join(QLatin1Char('_'))
        + QLatin1Char('_');
    const QString tail = (success ? QString() : FailedMark) + Extension;
    // Counted in UTF-8 bytes, as umlauts take more than one. Only the title is shortened; if head
    // and tail alone are too long, the empty result tells copyFaxFile to give up.
    const qsizetype room = MaxNameBytes - head.toUtf8().size() - tail.toUtf8().size();
    if (room < 0)
        return {};

    QString title = FaxRecordText::withoutControlCharacters(m_job.documentName);
    title.replace(QLatin1Char('/'), QLatin1Char('-'));
    title = withoutFailedMark(title);
    // Cutting can create the mark anew: with room for 1 byte "Under" becomes "U", then "-U". That
    // is one byte longer, so the next line cuts once more, to "-".
    title = withoutFailedMark(QString::fromUtf8(FaxRecordText::truncatedUtf8(title.toUtf8(), room)));
    title = QString::fromUtf8(FaxRecordText::truncatedUtf8(title.toUtf8(), room));
    return head + title + tail;
}

QString FaxArchive::nameHead() const
{
    return FaxRecordText::asNameField(m_job.uidName) + QLatin1Char('_') + FaxRecordText::asNameField(m_job.jobID)
        + QLatin1Char('_');
}

QString FaxArchive::userFolderPath() const { return Paths::sharedFaxFolder() + QLatin1Char('/') + m_job.uidName; }

Result<QString> FaxArchive::copyFaxFile(const QString &jobFile, const QString &number, bool success) const
{
    // No job file is no error: the caller gets an empty name.
    if (jobFile.isEmpty())
        return QString();
    const QString name = archivedCopyName(Clock::current()->now(), number, success);
    // The steps run in a lambda so that whichever fails first ends up in the one debug line below.
    const VoidResult result = [&]() -> VoidResult {
        // Checked before the user name serves as a folder name, since a name with a path in it
        // could lead out of the shared folder.
        if (!Paths::isPlainComponent(m_job.uidName))
            return archiveError(QStringLiteral("\"%1\" cannot name a folder").arg(m_job.uidName));
        const Result<Account> account = accountNamed(m_job.uidName);
        if (!account.ok())
            return account.error();
        if (name.isEmpty())
            return archiveError(QStringLiteral("The user name leaves no room for the copy's name"));
        const Result<FileDescriptor> source = BackendFiles::openRegularFile(jobFile);
        if (!source.ok())
            return source.error();
        const Result<FileDescriptor> folder = openUserFolder(m_job.uidName, account.value());
        if (!folder.ok())
            return folder.error();
        return writeCopy(folder->get(), source->get(), QFile::encodeName(name), account.value());
    }();
    if (!result.ok()) {
        StatusLines::debug(QStringLiteral("no archived copy: %1").arg(result.error().localizedDescription()));
        return result.error();
    }
    StatusLines::debug(QStringLiteral("archived the job in %1").arg(userFolderPath()));
    return name;
}

VoidResult FaxArchive::removeFailedCopy(const QString &name) const
{
    // The name must be a plain file name, belong to this job and carry the failed mark. Copies of
    // successful jobs do not match, because archivedCopyName changes titles that would end in the
    // mark.
    if (!Paths::isPlainComponent(name) || !name.startsWith(nameHead()) || !name.endsWith(FailedMark + Extension))
        return archiveError(QStringLiteral("\"%1\" is no archived copy of job %2").arg(name, m_job.jobID));
    const Result<Account> account = accountNamed(m_job.uidName);
    if (!account.ok())
        return account.error();
    const Result<FileDescriptor> folder = openUserFolder(m_job.uidName, account.value());
    if (!folder.ok())
        return folder.error();
    // A copy that is already gone counts as removed.
    if (::unlinkat(folder->get(), QFile::encodeName(name).constData(), 0) != 0 && errno != ENOENT)
        return posixError(errno, QStringLiteral("Cannot remove the earlier copy %1").arg(name));
    StatusLines::debug(QStringLiteral("removed the earlier attempt's copy %1").arg(name));
    return {};
}
