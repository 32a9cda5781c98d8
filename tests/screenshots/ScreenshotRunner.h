#pragma once

#include "Platform/Result.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QImage>

// Builds a scene, waits until its windows are exposed and it has settled, and
// grabs the screen where its windows are. A scene that fails to build or
// settle, or whose picture is one flat colour, is an error.
namespace ScreenshotRunner {

Result<QImage> grab(const ScreenshotScene &scene);
// Fusion with a dark palette for the whole application.
void useDarkTheme();

} // namespace ScreenshotRunner
