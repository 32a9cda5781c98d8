#pragma once

#include "Parlovo/Fax/FaxLogItems.h"

#include <QAbstractItemModel>

// The fax jobs as a tree: a row per job, its messages as child rows, in seven
// columns. A job's row shows the code and text of its last message.
class FaxLogModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { JobIdColumn, DateColumn, UserColumn, FaxNumberColumn, TitleColumn, CodeColumn, MessageColumn, ColumnCount };

    explicit FaxLogModel(QObject *parent = nullptr);

    const FaxJobs &jobs() const { return m_jobs; }
    void setJobs(FaxJobs jobs);

    // The job of a row; a message row stands for its job.
    std::shared_ptr<const FaxJob> jobAt(const QModelIndex &index) const;
    // What names a row across reloads, and the row a name stands for now
    // (invalid when it is gone).
    QString keyOf(const QModelIndex &index) const;
    QModelIndex indexOfKey(const QString &key) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A message row carries its job's row + 1; a job row carries 0.
    static bool isMessage(const QModelIndex &index) { return index.internalId() != 0; }
    const FaxMessageLogItem *messageAt(const QModelIndex &index) const;

    FaxJobs m_jobs;
    QHash<QString, int> m_rowOfJob;
};
