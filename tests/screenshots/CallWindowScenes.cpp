// Three calls at once on the box of calls: their windows stacked.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindow.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindowController.h"
#include "Platform/UserDefaults.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QGuiApplication>
#include <QScreen>

#include <map>

namespace {

// One window per call, as the application keeps them.
class CallWindows final : public QVXFritzMonitorDelegate
{
public:
    explicit CallWindows(SceneContext &context) : m_context(context) {}

    // Called for each change of a call. The connection ID decides which window gets it, so later
    // changes of the same call update the existing window instead of opening another.
    void connectionStateChanged(QVXFritzMonitor &, const QVariantMap &connection) override
    {
        // The reference matters: operator[] inserts an empty entry for an unknown ID, and the
        // controller assigned below lands in the map itself.
        auto &controller = controllers[connection.value(QVXFritzMonitorConnectionIDKey).toString()];
        if (!controller) {
            controller = std::make_unique<QVXFritzMonitorWindowController>();
            m_context.show(controller->window());
        }
        controller->setConnection(connection);
    }

    // Keyed by connection ID, so its size is the number of different calls seen so far. The
    // settled check of the scene relies on that.
    std::map<QString, std::unique_ptr<QVXFritzMonitorWindowController>> controllers;

private:
    SceneContext &m_context;
};

// Connects a monitor to the fake box, then lets the settled check feed it the script. Nothing is
// sent from here, because the connection need not be open yet when this function returns.
void buildCallWindows(SceneContext &context)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Written before the monitor starts, and so before a controller can exist. The position is
    // relative to the available area: with its left edge at 0 and its top at 25, x is 120 and y is
    // 365.
    UserDefaults::standard()->setValue(QVXFritzMonitorWindowAutosaveName,
                                       QVariantMap{{QStringLiteral("x"), available.left() + 120},
                                                   {QStringLiteral("y"), available.top() + 340},
                                                   {QStringLiteral("width"), QVXFritzMonitorWindow::Width},
                                                   {QStringLiteral("height"), 100}});
    FakeBox *box = context.box(QStringLiteral("calls"));
    auto *windows = context.keep(std::make_shared<CallWindows>(context));
    std::shared_ptr<QVXFritzMonitor> monitor = QVXFritzMonitor::fritzMonitorWithHost(
        box->address().toString(),
        QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30")));
    monitor->setDelegate(windows);
    monitor->startMonitoring();
    context.keep(monitor);
    auto *callMonitor = box->service<CallMonitorService>();
    // The calls ring and are answered; they have not ended yet.
    const QList<QByteArray> lines = callMonitor->scriptLines(QStringLiteral("three-calls.txt")).valueOr({});
    // Shared state, because the lambda's own captures are const and the flag must survive from one
    // check to the next.
    const auto ringing = std::make_shared<bool>(false);
    // The raw pointers stay valid because the context keeps the monitor and the windows.
    context.settled = [monitor = monitor.get(), callMonitor, lines, ringing, windows] {
        // Both ends must be ready: the monitor reports itself open and the service counts a
        // connection. The flag then prevents the lines from being sent twice.
        if (!*ringing && monitor->monitorStatus() == QVXFritzMonitorStatusOpen && callMonitor->connectionCount() > 0) {
            *ringing = true;
            // At most the first six lines go out. A shorter script sends what it has, and an
            // unreadable one gives an empty list, so no window appears and the scene doesn't
            // settle.
            for (qsizetype i = 0; i < std::min<qsizetype>(6, lines.size()); ++i)
                callMonitor->sendLine(lines.at(i));
        }
        return windows->controllers.size() == 3
               && std::all_of(windows->controllers.begin(), windows->controllers.end(), [](const auto &each) {
                      // A null and an empty QString compare equal, so this asks for a text that
                      // isn't empty. The & binds tighter than &&, so the connected bit is tested
                      // on its own.
                      return each.second->window()->phaseText() != QString() && each.second->connection().value(
                                 QVXFritzMonitorConnectionTypeKey).toInt() & QVXFritzMonitorPhaseConnected;
                  });
    };
}

} // namespace

void addCallWindowScenes(QList<ScreenshotScene> &scenes)
{
    scenes.append({QStringLiteral("call-windows"), {QStringLiteral("calls")}, buildCallWindows});
}
