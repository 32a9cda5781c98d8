#pragma once

#include <QColor>
#include <QWidget>

// A view that fills itself with one fixed colour, behind other views (a panel's
// black or grey ground).
class QVXBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit QVXBackgroundView(const QColor &color, QWidget *parent = nullptr);

    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// Black.
class QVXBlackView final : public QVXBackgroundView
{
    Q_OBJECT

public:
    explicit QVXBlackView(QWidget *parent = nullptr) : QVXBackgroundView(Qt::black, parent) {}
};

// The grey (180, 180, 180).
class QVXGreyView final : public QVXBackgroundView
{
    Q_OBJECT

public:
    explicit QVXGreyView(QWidget *parent = nullptr) : QVXBackgroundView(QColor(180, 180, 180), parent) {}
};
