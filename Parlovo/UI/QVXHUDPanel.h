#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPoint>
#include <QWidget>

class QVXImageButton;

// A small dark translucent panel with curved corners, drawn entirely by itself:
// a frameless tool window that stays on top and shows without taking the focus.
// With a non-zero style mask it has a title bar (the window title, white,
// centred) and a close button at its top left. It is moved by dragging its
// background; a click gives it the keyboard focus, and Escape then closes it.
// Translucent where a compositor runs; always cut to its rounded shape.
class QVXHUDPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TitleBarHeight = 19;
    static constexpr int CornerRadius = 6;
    static constexpr int TitleInset = 19;
    static constexpr QPoint CloseButtonPosition{3, 3};
    static constexpr int CloseButtonSize = 13;

    explicit QVXHUDPanel(unsigned styleMask = 0, QWidget *parent = nullptr);

    unsigned hudStyleMask() const { return m_styleMask; }
    // Non-zero: title bar and close button.
    void setHUDStyleMask(unsigned mask);
    bool hasTitleBar() const { return m_styleMask != 0; }
    int titleBarHeight() const { return hasTitleBar() ? TitleBarHeight : 0; }

    static QColor bodyColor();
    static QColor titleBarColor();
    // The panel's outline: body and title bar together.
    QPainterPath shapePath() const;
    // The close button; hidden without a title bar.
    QVXImageButton *closeButton() const { return m_closeButton; }

signals:
    // A mouse press on the panel's background.
    void clicked();
    // The panel was closed (Escape, its close button or close()).
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPainterPath bodyPath() const;
    QPainterPath titleBarPath() const;
    void placeCloseButton();
    void updateMask();

    unsigned m_styleMask = 0;
    QVXImageButton *m_closeButton = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
