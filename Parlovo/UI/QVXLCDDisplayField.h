#pragma once

#include <QColor>
#include <QLabel>

// A one-line text drawn like a green LCD display with a gloss, in a segment
// font (DSEG14 Classic, else bold monospace). Its colours are its own in every
// theme: dark text on the LCD green.
class QVXLCDDisplayField : public QLabel
{
    Q_OBJECT

public:
    explicit QVXLCDDisplayField(QWidget *parent = nullptr);

    static QColor lcdColor();
    static QColor textColor();
    // The segment font if installed, else bold monospace; 18 pixels high.
    static QFont lcdFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
