#pragma once

#include <QToolButton>

// A flat tool button showing one of the suite's template images in the
// palette's colours, and another one while it is checked (play and stop).
// Icon-only, so it carries an accessible name and a tool tip.
class QVXTemplateButton : public QToolButton
{
    Q_OBJECT

public:
    explicit QVXTemplateButton(QWidget *parent = nullptr);

    // The image, and the one shown while checked (none: the same).
    void setImages(const QString &image, const QString &alternateImage = QString());
    QString image() const { return m_image; }
    QString alternateImage() const { return m_alternateImage; }
    // The accessible name and the tool tip.
    void setDescription(const QString &text);

private:
    void showImage();

    QString m_image;
    QString m_alternateImage;
};
