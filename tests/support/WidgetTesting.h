#pragma once

#include "Platform/DesktopServices/DesktopServices.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QUrl>

class QWidget;

// Helpers for tests of painted widgets and windows.
namespace WidgetTesting {

// The palettes painted widgets are checked under: Fusion's light one and a dark one.
QPalette lightPalette();
QPalette darkPalette();

// Makes the palette the application's for the life of the object.
class ScopedPalette
{
public:
    explicit ScopedPalette(const QPalette &palette);
    ~ScopedPalette();
    ScopedPalette(const ScopedPalette &) = delete;
    ScopedPalette &operator=(const ScopedPalette &) = delete;

private:
    QPalette m_saved;
};

// The widget and its children painted into a transparent image of the widget's
// size at that device-pixel ratio; read it at device-independent points with pixelAt.
QImage render(QWidget &widget, qreal devicePixelRatio);
QColor pixelAt(const QImage &image, QPoint point);
// Colours within `tolerance` in each channel, alpha included.
bool near(const QColor &a, const QColor &b, int tolerance = 6);
// Every pixel of the image has one colour.
bool isFlat(const QImage &image);

// Where the keyboard sends keys: the open popup, else the focus.
QWidget *keyboardTarget();
// A key, and text key by key, sent there.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void type(const QString &text);

} // namespace WidgetTesting

// Records what the suite asks of the desktop instead of doing it.
class RecordingDesktopServices final : public DesktopServices
{
public:
    VoidResult openUrl(const QUrl &url) override;
    void beep() override { ++beeps; }

    QList<QUrl> openedUrls;
    int beeps = 0;
    // Answers every request with a failure.
    bool refuse = false;
};
