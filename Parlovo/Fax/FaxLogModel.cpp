/*
 * Serves the jobs to a view as a two-level tree without node objects: an index's internal id alone
 * tells a job row from a message row and leads back to the job. index() writes that id, and
 * parent(), jobAt() and data() read it. setJobs() replaces everything in a model reset, which
 * invalidates every index, persistent ones too. To carry a selection across it, take keyOf()
 * before and ask indexOfKey() after.
 */
#include "Parlovo/Fax/FaxLogModel.h"

#include "Platform/Localized.h"

namespace {

// Must differ from the tab inside a job's key, or a message key could not be split after the job's
// part.
const QChar keySeparator = QLatin1Char('\n');

} // namespace

FaxLogModel::FaxLogModel(QObject *parent) : QAbstractItemModel(parent) {}

void FaxLogModel::setJobs(FaxJobs jobs)
{
    beginResetModel();
    m_jobs = std::move(jobs);
    m_rowOfJob.clear();
    // Of two jobs with equal keys the later row replaces the earlier one in the hash, so
    // indexOfKey() finds the later.
    for (int row = 0; row < m_jobs.size(); ++row)
        m_rowOfJob.insert(m_jobs.at(row)->key(), row);
    endResetModel();
}

std::shared_ptr<const FaxJob> FaxLogModel::jobAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // A message with internal id 3 belongs to the job in row 2.
    const qsizetype row = isMessage(index) ? qsizetype(index.internalId() - 1) : index.row();
    // value() gives null for a row out of range. The shared pointer keeps the job alive for the
    // caller even after the next setJobs().
    return m_jobs.value(row);
}

const FaxMessageLogItem *FaxLogModel::messageAt(const QModelIndex &index) const
{
    const std::shared_ptr<const FaxJob> job = jobAt(index);
    if (!job || !isMessage(index) || index.row() >= job->messageItems().size())
        return nullptr;
    // The local share ends here, so the pointer relies on m_jobs still holding the job; do not
    // keep it across setJobs().
    return &job->messageItems().at(index.row());
}

QString FaxLogModel::keyOf(const QModelIndex &index) const
{
    const std::shared_ptr<const FaxJob> job = jobAt(index);
    if (!job)
        return {};
    // The third message of a job gets the job's key, a newline and "2".
    return isMessage(index) ? job->key() + keySeparator + QString::number(index.row()) : job->key();
}

QModelIndex FaxLogModel::indexOfKey(const QString &key) const
{
    const QString jobKey = key.section(keySeparator, 0, 0);
    const auto row = m_rowOfJob.constFind(jobKey);
    if (row == m_rowOfJob.constEnd())
        return {};
    const QModelIndex job = index(*row, 0);
    // Equal sizes mean that nothing was cut off, so the key names a job row.
    if (jobKey.size() == key.size())
        return job;
    bool ok = false;
    const int message = key.section(keySeparator, 1, 1).toInt(&ok);
    // index() returns an invalid index for a message row the job does not have.
    return ok ? index(message, 0, job) : QModelIndex();
}

QModelIndex FaxLogModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_jobs.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (isMessage(parent) || parent.row() >= m_jobs.size() || row >= m_jobs.at(parent.row())->messageItems().size())
        return {};
    // One is added because 0 marks a job row: the messages of the first job carry 1.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex FaxLogModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !isMessage(child))
        return {};
    // In column 0 whatever the child's column, since only that column has children.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int FaxLogModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_jobs.size());
    if (parent.column() != 0 || isMessage(parent) || parent.row() >= m_jobs.size())
        return 0;
    return int(m_jobs.at(parent.row())->messageItems().size());
}

int FaxLogModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool FaxLogModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant FaxLogModel::data(const QModelIndex &index, int role) const
{
    const std::shared_ptr<const FaxJob> job = jobAt(index);
    if (!job)
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == CodeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && !(role == Qt::ToolTipRole && index.column() == MessageColumn))
        return {};
    // A job row takes code and text from its last message but date and title from the job itself.
    // Both pointers can be null, for a job without messages or a message row that is out of range.
    const FaxMessageLogItem *message = isMessage(index) ? messageAt(index) : job->lastMessage();
    const FaxLogItem *item = isMessage(index) ? static_cast<const FaxLogItem *>(message) : job.get();
    if (!item)
        return {};
    switch (index.column()) {
    case JobIdColumn: return isMessage(index) ? QString() : job->jobId;
    case DateColumn: return item->displayDate();
    case UserColumn: return isMessage(index) ? QString() : job->uid;
    case FaxNumberColumn: return isMessage(index) ? QString() : job->faxNumber;
    case TitleColumn: return item->title;
    case CodeColumn: return message ? message->code : QString();
    case MessageColumn: return message ? message->message : QString();
    default: return {};
    }
}

QVariant FaxLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In the order of Column. A column added there without a key here would leave a null entry.
    static const char *const keys[ColumnCount] = {"FaxLogColumnJob",   "FaxLogColumnDate", "FaxLogColumnUser",
                                                   "FaxLogColumnNumber", "FaxLogColumnTitle", "FaxLogColumnCode",
                                                   "FaxLogColumnMessage"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return Localized::string(QString::fromLatin1(keys[section]));
}
