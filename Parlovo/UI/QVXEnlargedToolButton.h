#pragma once

#include <QToolButton>

// A tool button as large as its image: its size is the icon's size (scaled
// proportionally into whatever room it gets), or the standard size without an icon.
class QVXEnlargedToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit QVXEnlargedToolButton(QWidget *parent = nullptr);

    // The size the button takes for its image; the standard size when it is empty.
    QSize imageSize() const { return m_imageSize; }
    void setImageSize(const QSize &size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitIcon();

    QSize m_imageSize;
};
