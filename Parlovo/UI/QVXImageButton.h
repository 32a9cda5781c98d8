#pragma once

#include <QAbstractButton>

// A button that is only its image, drawn at the button's size: pressed darker,
// with a focus ring when it has the keyboard focus. Give it an accessible name
// and a tool tip (setDescription does both).
class QVXImageButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit QVXImageButton(const QIcon &icon, QWidget *parent = nullptr);

    // The accessible name and the tool tip.
    void setDescription(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
