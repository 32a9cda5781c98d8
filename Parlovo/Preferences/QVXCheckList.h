#pragma once

#include "Parlovo/Preferences/QVXMonitorFilterLists.h"

#include <QListWidget>

// A list of rows to tick, each standing for a value: ticked rows are the
// values not in the "not ticked" list. Space (or a click) ticks the current row.
class QVXCheckList : public QListWidget
{
    Q_OBJECT

public:
    explicit QVXCheckList(QWidget *parent = nullptr);

    // Shows the rows, ticked unless their value is in `notTicked`; the current row stays where it can.
    void setRows(const QList<QVXMonitorFilterLists::Row> &rows, const QStringList &notTicked);
    QStringList values() const;
    bool isTicked(const QString &value) const;
    QListWidgetItem *itemWithValue(const QString &value) const;

    QSize sizeHint() const override;

signals:
    // The user ticked or unticked the row of that value.
    void tickChanged(const QString &value, bool ticked);

private:
    bool sameRows(const QList<QVXMonitorFilterLists::Row> &rows) const;

    bool m_filling = false;
};
