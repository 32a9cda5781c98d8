#pragma once

#include <QSplitter>

// A splitter whose dividers are a thin line of the grey (64, 64, 64), as between
// the source list and the lists.
class QVXSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit QVXSplitView(Qt::Orientation orientation, QWidget *parent = nullptr);

    static QColor dividerColor() { return QColor(64, 64, 64); }

protected:
    QSplitterHandle *createHandle() override;
};
