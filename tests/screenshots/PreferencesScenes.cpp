// The preferences window on each of its pages, for a box with two numbers, three
// telephones and remote CAPI, and two call scripts of the user's.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorDelegate.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/HostDefaults/QVXHostDefaults.h"
#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Preferences/QVXPreferencesController.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "tests/Parlovo/Preferences/StandInPreferencesApplication.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QDir>
#include <QFile>

namespace {

// Lists the scripts found in the user's folder, so the page shows the files written below, but
// runs none of them.
class UsersScripts final : public QVXFritzMonitorCallScripts
{
public:
    void runScriptsForConnection(const QVariantMap &) override {}
    QStringList monitorActionsInstalled() const override { return MonitorActionsFolders::installedScripts(); }
};

// Opening for writing empties an existing file, so the scripts can be written again for each
// page's scene. A failure is passed over silently; the script is then just missing from the page.
void writeScript(const QString &name, const QByteArray &text)
{
    const QString folder = MonitorActionsFolders::userFolder();
    if (!Paths::ensureFolder(folder).ok())
        return;
    QFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

std::shared_ptr<StandInPreferencesApplication> sceneApplication()
{
    // What the application registers at its start.
    UserDefaults::standard()->registerDefaults({{QVXEnableCallMonitor, true},
                                                {QVXMonitorInboundCallsKey, true},
                                                {QVXMonitorOutboundCallsKey, true},
                                                {QVXTelephoneCountry, QStringLiteral("DE")}});
    auto application = std::make_shared<StandInPreferencesApplication>();
    application->box = QVXFritzBox::create();
    // Only the analogue and the SIP line are given here; withSyntheticLines makes the full list of
    // numbers from them.
    application->box->setAvailableMSN(QVXFritzBoxRecords::withSyntheticLines(
        {QVXFritzBoxRecords::analogueLine(QStringLiteral("0301234567")), QVXFritzBoxRecords::sipLine(QStringLiteral("030555123"), 0)}));
    application->box->setAvailablePhonePorts(
        {QVXFritzBoxRecords::port(QStringLiteral("Wohnzimmer"), QStringLiteral("0"), QStringLiteral("1")),
         QVXFritzBoxRecords::port(QStringLiteral("Küche"), QStringLiteral("1"), QStringLiteral("2")),
         QVXFritzBoxRecords::port(QStringLiteral("Mobilteil"), QStringLiteral("10"), QStringLiteral("610"))});
    // The application shares the numbering of its box, so the area code set through this pointer
    // holds for both, and for the call monitor created with it below.
    application->numberingRules = application->box->telephoneNumbering();
    application->numberingRules->setTelephoneAreaCode(QStringLiteral("30"));
    application->capi = true;
    application->boxType = QStringLiteral("FRITZ!Box 7590");
    application->authorized = true;

    writeScript(QStringLiteral("Hello.js"), "function fritzBoxConnection(from, given) {\n  application.log(from);\n}\n");
    writeScript(QStringLiteral("Mute Music.js"), "function fritzBoxConnection(from, given) {}\n");
    // Settings of a script are stored under its full path, so this path must be the one
    // writeScript wrote to. Only "Hello.js" gets an entry, which ignores outbound calls and the
    // SIP line's number from above; "Mute Music.js" stays without settings.
    const QString hello = QDir(MonitorActionsFolders::userFolder()).filePath(QStringLiteral("Hello.js"));
    (void)UserDefaults::standard()->setValue(
        QVXMonitorActionsKey,
        QVariantMap{{hello, QVariantMap{{QStringLiteral("isEnabled"), true},
                                        {QStringLiteral("ignoreOutbound"), true},
                                        {QStringLiteral("msnsIgnored"), QStringList{QStringLiteral("030555123")}}}}});
    // No monitor may come back for the host, in which case the scene goes on without one.
    application->callMonitor = QVXFritzMonitor::fritzMonitorWithHost(QStringLiteral("127.0.0.1"), application->numberingRules);
    if (application->callMonitor)
        application->callMonitor->setCallScripts(std::make_shared<UsersScripts>());

    // The fax page's values live in a defaults domain of their own, apart from the standard user
    // defaults used above.
    QVXHostDefaults fax(QVXFaxDefaultsDomain);
    (void)fax.setObject(QStringLiteral("Praxis Dr. Meier"), QVXFaxLocalHeaderInfoKey);
    (void)fax.setObject(QStringLiteral("030 1234599"), QVXFaxNumberKey);
    return application;
}

// The window on its page `index`; the application goes after the window.
void showPage(SceneContext &context, int index)
{
    // The window is made with a reference to the application, so the application has to be kept
    // first and released last. A fresh one is built for every page.
    StandInPreferencesApplication *application = context.keep(sceneApplication());
    QVXPreferencesController *window = context.keep(
        std::shared_ptr<QVXPreferencesController>(QVXPreferencesController::withStandardPanes(*application)));
    window->move(120, 100);
    // The page is chosen before the window is shown, so it opens on it directly.
    window->selectPane(index);
    window->showPreferencesWindow();
    context.show(window);
}

} // namespace

void addPreferencesScenes(QList<ScreenshotScene> &scenes)
{
    // The names follow the order of the standard panes, as the position is what selectPane gets:
    // "call-monitor" is at 2, so "preferences-call-monitor" shows pane 2. A new pane needs its
    // name at the same place.
    const char *pages[] = {"general", "fax", "call-monitor", "call-scripts", "advanced"};
    for (int index = 0; index < int(std::size(pages)); ++index) {
        // The index is captured by value, because the scene is built long after the loop has
        // ended.
        scenes.append({QStringLiteral("preferences-") + QString::fromLatin1(pages[index]), {},
                       [index](SceneContext &context) { showPage(context, index); }});
    }
}
