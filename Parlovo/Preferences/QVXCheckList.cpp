/*
 * Keeps a list of tickable rows, each with its value in Qt::UserRole, and reports ticks made by
 * the user. setRows() either refreshes the ticks in place or rebuilds the list, and m_filling
 * mutes tickChanged during both. Lookups go by value and scan the rows.
 */
#include "Parlovo/Preferences/QVXCheckList.h"

QVXCheckList::QVXCheckList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // itemChanged fires for any change to an item, including those setRows() makes, hence the
    // check of m_filling.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            emit tickChanged(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
}

void QVXCheckList::setRows(const QList<QVXMonitorFilterLists::Row> &rows, const QStringList &notTicked)
{
    m_filling = true;
    // Rebuilding in answer to tickChanged would delete the item whose change is still being
    // handled.
    if (sameRows(rows)) {
        // Only the ticks: the rows stay, also while one of them reports its own tick.
        for (int i = 0; i < count(); ++i)
            item(i)->setCheckState(notTicked.contains(item(i)->data(Qt::UserRole).toString()) ? Qt::Unchecked : Qt::Checked);
        m_filling = false;
        return;
    }
    // Remembered by value, because clear() deletes the items.
    const QString current = currentItem() ? currentItem()->data(Qt::UserRole).toString() : QString();
    clear();
    for (const QVXMonitorFilterLists::Row &row : rows) {
        // Passing the list adds the item at once, so the calls that follow already emit
        // itemChanged.
        auto *item = new QListWidgetItem(row.title, this);
        item->setData(Qt::UserRole, row.value);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(notTicked.contains(row.value) ? Qt::Unchecked : Qt::Checked);
        if (row.value == current)
            setCurrentItem(item);
    }
    // NoUpdate gives the keyboard a current row without selecting it.
    if (!currentItem() && count() > 0)
        setCurrentRow(0, QItemSelectionModel::NoUpdate);
    m_filling = false;
}

// Titles, values and their order must all match; ticks are not compared.
bool QVXCheckList::sameRows(const QList<QVXMonitorFilterLists::Row> &rows) const
{
    if (rows.size() != count())
        return false;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() != rows[i].title || item(i)->data(Qt::UserRole).toString() != rows[i].value)
            return false;
    }
    return true;
}

QStringList QVXCheckList::values() const
{
    QStringList values;
    for (int i = 0; i < count(); ++i)
        values.append(item(i)->data(Qt::UserRole).toString());
    return values;
}

// The first match wins if a value occurs twice; an unknown value gives null.
QListWidgetItem *QVXCheckList::itemWithValue(const QString &value) const
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(Qt::UserRole).toString() == value)
            return item(i);
    }
    return nullptr;
}

// An unknown value counts as not ticked.
bool QVXCheckList::isTicked(const QString &value) const
{
    const QListWidgetItem *row = itemWithValue(value);
    return row && row->checkState() == Qt::Checked;
}

QSize QVXCheckList::sizeHint() const
{
    // Room for a few rows; the page's layout gives more when there is more.
    return {QListWidget::sizeHint().width(), fontMetrics().height() * 7};
}
