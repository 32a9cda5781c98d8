/*
 * Lets tests paint widgets into images, look at the colours, send keys and record requests to the
 * desktop. A painting test typically sets a ScopedPalette, calls render(), picks points with
 * pixelAt() and compares them through near(). Keys go to a target that is looked up at the moment
 * of sending.
 */
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace WidgetTesting {

QPalette lightPalette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    const QColor disabledText(120, 120, 120);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    // The bevel shades derive from the window colour: its brightest channel, 48, becomes 72 with
    // lighter(150) and 30 with darker(160).
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Link, QColor(90, 160, 255));
    palette.setColor(QPalette::Highlight, QColor(50, 110, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor() without a group sets all the groups, so the disabled colours have to come after
    // the general ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

ScopedPalette::ScopedPalette(const QPalette &palette)
    : m_saved(QApplication::palette())
{
    // The old palette was already copied in the initialiser list. Nested objects unwind in reverse
    // order, each putting back what it found.
    QApplication::setPalette(palette);
}

ScopedPalette::~ScopedPalette()
{
    QApplication::setPalette(m_saved);
}

QImage render(QWidget &widget, qreal devicePixelRatio)
{
    // A widget that was never shown has not been polished by its style yet.
    widget.ensurePolished();
    const QSize size = widget.size();
    // Rounded up so that a fractional edge is kept: 101 points at ratio 1.5 are 151.5, hence 152
    // pixels.
    QImage image(QSize(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the painter scales and the widget goes on drawing in its own
    // coordinates.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, places the widget does not paint stay transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor pixelAt(const QImage &image, QPoint point)
{
    // At ratio 2, x = 10 covers device pixels 20 and 21, and floor(10.5 * 2) picks 21.
    const qreal ratio = image.devicePixelRatio();
    // The middle of the device pixels that cover the point.
    const QPoint pixel(int(std::floor((point.x() + 0.5) * ratio)), int(std::floor((point.y() + 0.5) * ratio)));
    return image.pixelColor(pixel);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool isFlat(const QImage &image)
{
    // An image that could not be made counts as flat, so a test that expects something painted
    // fails.
    if (image.isNull())
        return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

QWidget *keyboardTarget()
{
    // An open popup takes the keys although the focus widget behind it stays the same. With
    // neither, the result is null.
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(keyboardTarget(), key, modifiers);
}

void type(const QString &text)
{
    // The target is looked up for each character, since a key may open a popup or move the focus.
    for (const QChar c : text)
        QTest::keyClicks(keyboardTarget(), QString(c));
}

} // namespace WidgetTesting

VoidResult RecordingDesktopServices::openUrl(const QUrl &url)
{
    // Noted before the refusal, so refused addresses are listed too.
    openedUrls.append(url);
    if (refuse)
        return QVXError(QVXDesktopServicesErrorDomain, QVXDesktopServicesErrorNotOpened, QStringLiteral("refused"));
    return VoidResult::success();
}
