// parlovo-screenshots <folder> [--dark] [scene ...]: grabs each scene (all
// without names) into <folder>/<scene>.png, or <scene>-dark.png with --dark.
// Run by scripts/screenshots on a private X server.
#include "Platform/NetworkTargets.h"
#include "Platform/WebEngine/WebEngineSetup.h"
#include "tests/screenshots/ScreenshotRunner.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    // Qt WebEngine takes custom URL schemes only before the application object exists, so this
    // must stay ahead of QApplication.
    WebEngineSetup::registerSchemes();
    QApplication application(argc, argv);
    NetworkTargets::setLoopbackOnly(true);
    // Read back from the application rather than argv, because QApplication removes the options it
    // handles itself, such as -platform.
    QStringList arguments = application.arguments().mid(1);
    // removeAll() returns how many it removed, so the option may stand anywhere, even before the
    // folder.
    const bool dark = arguments.removeAll(QStringLiteral("--dark")) > 0;
    // Only the first remaining argument is tested for a dash. A later unknown option is treated as
    // a scene name and reported as not found.
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: parlovo-screenshots <folder> [--dark] [scene ...]\n");
        return 2;
    }
    // Taking the folder out leaves nothing but scene names in the arguments.
    const QDir folder(arguments.takeFirst());
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "parlovo-screenshots: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }
    if (dark)
        ScreenshotRunner::useDarkTheme();

    const QList<ScreenshotScene> scenes = allScenes();
    QStringList wanted = arguments;
    if (wanted.isEmpty()) {
        for (const ScreenshotScene &scene : scenes)
            wanted.append(scene.name);
    }
    // A scene that fails is counted and the loop goes on, so one bad scene does not cost the
    // pictures of the others.
    int failures = 0;
    for (const QString &name : std::as_const(wanted)) {
        const auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const ScreenshotScene &s) { return s.name == name; });
        if (scene == scenes.end()) {
            std::fprintf(stderr, "parlovo-screenshots: no scene \"%s\"\n", qPrintable(name));
            ++failures;
            continue;
        }
        const Result<QImage> picture = ScreenshotRunner::grab(*scene);
        // Scene "hud" becomes hud.png, or hud-dark.png with the dark theme.
        const QString file = folder.filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
        if (!picture.ok()) {
            std::fprintf(stderr, "parlovo-screenshots: %s\n", qPrintable(picture.error().localizedDescription()));
            ++failures;
        } else if (!picture->save(file)) {
            std::fprintf(stderr, "parlovo-screenshots: cannot write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
