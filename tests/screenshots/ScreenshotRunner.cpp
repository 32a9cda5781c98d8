/*
 * Turns a scene into a picture of the screen area its windows cover. grab starts the scene's
 * simulated boxes, directs the network targets to them, lets the builder fill a SceneContext and
 * polls its settled condition before it takes the picture. The context is destroyed before the
 * network, so what a scene keeps can still reach its boxes while it shuts down. Failures come back
 * as errors that name the scene.
 */
#include "tests/screenshots/ScreenshotRunner.h"

#include "tests/fakebox/directory/DirectoryService.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

namespace {

constexpr int ExposeMilliseconds = 10000;
constexpr int SettleMilliseconds = 15000;
// Painting after the last change; the picture waits this long once settled.
constexpr int QuietMilliseconds = 300;
constexpr int Margin = 12;

QVXError failure(const ScreenshotScene &scene, const QString &why)
{
    return QVXError(QStringLiteral("Screenshots"), 1, QStringLiteral("scene %1: %2").arg(scene.name, why));
}

} // namespace

// Released one at a time from the back, so that what was kept later, such as a window, goes before
// what it uses. Leaving this to the container would not promise that order.
SceneContext::~SceneContext()
{
    while (!m_kept.empty())
        m_kept.pop_back();
}

// Compares the last part of the fixture's folder, so "webcalls" finds the box loaded from a folder
// of that name. Gives null if the scene did not list it.
FakeBox *SceneContext::box(const QString &fixture) const
{
    for (const auto &box : m_network.boxes()) {
        if (QFileInfo(box->fixture().folder()).fileName() == fixture)
            return box.get();
    }
    return nullptr;
}

QList<ScreenshotScene> allScenes()
{
    QList<ScreenshotScene> scenes;
    addUIScenes(scenes);
    addPeoplePickerScenes(scenes);
    addCallWindowScenes(scenes);
    addDialPanelScenes(scenes);
    addListScenes(scenes);
    addPreferencesScenes(scenes);
    addMainWindowScenes(scenes);
    addFaxLogScenes(scenes);
    addPhoneBookScenes(scenes);
    return scenes;
}

namespace ScreenshotRunner {

void useDarkTheme()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(WidgetTesting::darkPalette());
}

Result<QImage> grab(const ScreenshotScene &scene)
{
    FakeBoxNetwork network;
    for (const QString &fixture : scene.boxes) {
        if (const Result<FakeBox *> added = network.addFixtureBox(fixture); !added.ok())
            return failure(scene, added.error().localizedDescription());
    }
    if (const VoidResult started = network.startNetworkServices(); !started.ok())
        return failure(scene, started.error().localizedDescription());
    network.applyToNetworkTargets();
    if (auto *directory = network.networkService<DirectoryService>())
        directory->applyToNetworkTargets();

    QImage picture;
    {
        SceneContext context(network);
        scene.build(context);
        // Runs the event loop between its calls of the condition, which is what lets loading and
        // painting proceed.
        if (!QTest::qWaitFor(context.settled, SettleMilliseconds))
            return failure(scene, QStringLiteral("it did not settle"));
        if (context.windows().isEmpty())
            return failure(scene, QStringLiteral("it shows no window"));
        for (const QPointer<QWidget> &window : context.windows()) {
            if (!window || !QTest::qWaitForWindowExposed(window, ExposeMilliseconds))
                return failure(scene, QStringLiteral("a window was not shown"));
        }
        QTest::qWait(QuietMilliseconds);

        QRect area;
        QScreen *screen = nullptr;
        for (const QPointer<QWidget> &window : context.windows()) {
            if (window && window->isVisible()) {
                // United with an empty rectangle, the first frame gives just itself. frameGeometry
                // includes the title bar and borders.
                area |= window->frameGeometry();
                // The first visible window decides the screen; parts of others beyond its edges
                // are cut off.
                screen = screen ? screen : window->screen();
            }
        }
        if (!screen)
            return failure(scene, QStringLiteral("its windows went away"));
        // A frame at (120, 120) of 800 by 300 becomes (108, 108) of 824 by 324, unless the screen
        // ends sooner.
        area = area.adjusted(-Margin, -Margin, Margin, Margin).intersected(screen->geometry());
        // Window 0 stands for the whole screen, so the picture holds what is really displayed,
        // with frames and overlapping windows.
        picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }
    if (picture.isNull())
        return failure(scene, QStringLiteral("the screen could not be grabbed"));
    // One single colour means that nothing was painted, so it counts as a failure and not as a
    // picture.
    if (WidgetTesting::isFlat(picture))
        return failure(scene, QStringLiteral("the picture is one flat colour"));
    return picture;
}

} // namespace ScreenshotRunner
