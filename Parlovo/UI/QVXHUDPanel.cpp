/*
 * Draws a frameless panel and does by hand what a window frame would do: title, close button,
 * dragging and closing. The style mask decides whether there is a title bar, and from it follow
 * the content margin, the button's visibility and the outline. One set of corner paths serves both
 * painting and the window mask, so the two agree. Mouse press, move and release share the dragging
 * state, while Escape and the close button both go through close() and so reach the closed signal.
 */
#include "Parlovo/UI/QVXHUDPanel.h"

#include "Parlovo/UI/QVXImageButton.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/DesktopServices/X11Desktop.h"
#include "Platform/Localized.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// A rectangle whose top and bottom corners are curved or square.
QPainterPath cornerPath(const QRectF &rect, qreal radius, bool roundTop, bool roundBottom)
{
    // The outline runs clockwise from the top edge. Qt counts arc angles counter-clockwise, hence
    // the sweeps of -90; a square corner has radius 0 and is just the meeting of two lines.
    QPainterPath path;
    const qreal top = roundTop ? radius : 0;
    const qreal bottom = roundBottom ? radius : 0;
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    if (roundTop)
        path.arcTo(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top, 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottom);
    if (roundBottom)
        path.arcTo(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom, 0, -90);
    path.lineTo(rect.left() + bottom, rect.bottom());
    if (roundBottom)
        path.arcTo(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom, 270, -90);
    path.lineTo(rect.left(), rect.top() + top);
    if (roundTop)
        path.arcTo(rect.left(), rect.top(), 2 * top, 2 * top, 180, -90);
    path.closeSubpath();
    return path;
}

bool translucencyShows()
{
    // Without a compositor an X server shows no alpha; the mask gives the shape.
    return !X11Desktop::available() || X11Desktop::compositorRunning();
}

} // namespace

QVXHUDPanel::QVXHUDPanel(unsigned styleMask, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // This is settled once, at construction; paintEvent reads the attribute back to decide whether
    // it needs a black ground.
    setAttribute(Qt::WA_TranslucentBackground, translucencyShows());
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::ClickFocus);
    QPalette dark = palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);

    m_closeButton = new QVXImageButton(QIcon(QVXTemplateIcon::imagePath(QStringLiteral("hud_titlebar-close"))), this);
    m_closeButton->setDescription(Localized::string(QStringLiteral("HUDCloseButton")));
    m_closeButton->setIconSize(QSize(CloseButtonSize, CloseButtonSize));
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);
    // Comes last because it places the close button, which must exist by then.
    setHUDStyleMask(styleMask);
}

void QVXHUDPanel::setHUDStyleMask(unsigned mask)
{
    m_styleMask = mask;
    // A layout of the panel's content starts below the title bar.
    setContentsMargins(0, titleBarHeight(), 0, 0);
    placeCloseButton();
    updateMask();
    update();
}

QColor QVXHUDPanel::bodyColor()
{
    return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.75f);
}

QColor QVXHUDPanel::titleBarColor()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.75f);
}

QPainterPath QVXHUDPanel::bodyPath() const
{
    // With a title bar the body starts at y = 19 and its top corners are square, so that it joins
    // the bar without a notch; without one it starts at 0 and is rounded all round.
    const int top = titleBarHeight();
    return cornerPath(QRectF(0, top, width(), height() - top), CornerRadius, !hasTitleBar(), true);
}

QPainterPath QVXHUDPanel::titleBarPath() const
{
    return cornerPath(QRectF(0, 0, width(), titleBarHeight()), CornerRadius, true, false);
}

QPainterPath QVXHUDPanel::shapePath() const
{
    QPainterPath shape = bodyPath();
    if (hasTitleBar())
        shape = shape.united(titleBarPath());
    return shape;
}

void QVXHUDPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        // No alpha shows: the colours as they would look over black.
        painter.fillRect(rect(), Qt::black);
    }
    painter.fillPath(bodyPath(), bodyColor());
    if (!hasTitleBar())
        return;
    painter.fillPath(titleBarPath(), titleBarColor());
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.85);
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    // The same inset on both sides keeps the title centred and clear of the close button, which
    // ends at x = 3 + 13 = 16.
    const QRect titleRect(TitleInset, 0, width() - 2 * TitleInset, TitleBarHeight);
    const QString title = QFontMetrics(titleFont).elidedText(windowTitle(), Qt::ElideRight, titleRect.width());
    painter.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, title);
}

void QVXHUDPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask is made for one size only; left as it was, it would cut off a panel that grew.
    updateMask();
}

void QVXHUDPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The title is painted by the panel itself, so a new one shows only after a repaint.
    if (event->type() == QEvent::WindowTitleChange)
        update();
}

void QVXHUDPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Shown without the focus, it takes it when the user turns to it.
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    emit clicked();
    m_dragging = true;
    // Remembers where the panel was grabbed. With its corner at (100, 200) and a press at (110,
    // 205) the offset is (10, 5); a pointer at (150, 225) then moves the corner to (140, 220).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void QVXHUDPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The window manager moves it where it can; elsewhere the panel moves itself.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        // The system now carries the move, so further move events must not start another or shift
        // the panel as well.
        m_dragging = false;
    } else {
        move(event->globalPosition().toPoint() - m_dragOffset);
    }
    event->accept();
}

void QVXHUDPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void QVXHUDPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QVXHUDPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A close that was refused leaves the event ignored and emits nothing, so listeners hear only
    // of closes that went through.
    if (event->isAccepted())
        emit closed();
}

void QVXHUDPanel::placeCloseButton()
{
    m_closeButton->setGeometry(QRect(CloseButtonPosition, QSize(CloseButtonSize, CloseButtonSize)));
    m_closeButton->setVisible(hasTitleBar());
    // Keeps the button above child widgets added before this call, which could otherwise cover it.
    m_closeButton->raise();
}

void QVXHUDPanel::updateMask()
{
    // A region has whole-pixel edges, so the curves are flattened to a polygon and rounded to
    // integer points.
    setMask(QRegion(shapePath().toFillPolygon().toPolygon()));
}
