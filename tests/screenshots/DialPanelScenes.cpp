// The dial panel on the box with two telephones: empty, a person's chip with its
// menu, the options open, and dialling.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/Dial/QVXDialPanel.h"
#include "Parlovo/Dial/QVXDialTokens.h"
#include "Parlovo/Dial/QVXSingleTokenField.h"
#include "Parlovo/UI/QVXTransformingView.h"
#include "tests/screenshots/ScenePasswords.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QMap>
#include <QMenu>
#include <QPushButton>

namespace {

// The panel of a call manager for the "dialling" box, shown.
struct DialScene
{
    std::shared_ptr<QVXFritzBox> box;
    std::shared_ptr<QVXFritzCallManager> manager;
    std::shared_ptr<QVXDialPanel> panel;
};

// Builds box, manager and panel by hand, so the telephones and lines come from the records set
// here. The options flag is set before the panel is created and ordered front.
DialScene openPanel(SceneContext &context, bool showOptions)
{
    ScenePasswords::install(QStringLiteral("dial-geheim"));
    DialScene scene;
    scene.box = QVXFritzBox::create();
    scene.box->setBoxHTTPHostName(context.box(QStringLiteral("dialling"))->address().toString());
    scene.box->setAvailablePhonePorts(
        {QVXFritzBoxRecords::port(QStringLiteral("Wohnzimmer"), QStringLiteral("0"), QStringLiteral("1")),
         QVXFritzBoxRecords::port(QStringLiteral("Küche"), QStringLiteral("1"), QStringLiteral("2"))});
    scene.box->setAvailableMSN(QVXFritzBoxRecords::withSyntheticLines(
        {QVXFritzBoxRecords::analogueLine(QStringLiteral("0301234567")), QVXFritzBoxRecords::sipLine(QStringLiteral("030555123"), 0)}));
    scene.manager = std::make_shared<QVXFritzCallManager>(scene.box, scene.box->telephoneNumbering());
    scene.manager->setShowOptions(showOptions);
    scene.panel = std::make_shared<QVXDialPanel>(*scene.manager);
    scene.manager->setPanel(scene.panel);
    scene.manager->orderFrontCallPanel();
    // The panel goes before its manager, the manager before the box.
    context.keep(scene.box);
    context.keep(scene.manager);
    context.keep(scene.panel);
    scene.panel->window()->move(160, 140);
    context.show(scene.panel->window());
    return scene;
}

// Puts the person into the field and into the manager's token array, so that what is displayed and
// what the manager holds agree. If the address book lacks the entry, both stay as they were.
void showMeier(const DialScene &scene)
{
    const std::optional<AddressBookPerson> meier = AddressBook::shared()->personWithUniqueId(QStringLiteral("meier-company"));
    if (!meier)
        return;
    const QVariantMap token = *QVXDialTokens::representedObjectForPerson(*meier);
    scene.panel->window()->tokenField()->setToken(token, *meier);
    scene.manager->setTokenArray({token});
}

void buildEmpty(SceneContext &context)
{
    openPanel(context, false);
}

// The menu can open only once the field is visible, so opening it is left to the settled check.
void buildChipMenu(SceneContext &context)
{
    const DialScene scene = openPanel(context, false);
    showMeier(scene);
    QVXSingleTokenField *field = scene.panel->window()->tokenField();
    // Tried again at each check until openTokenMenu() reports success, then not repeated. The flag
    // is shared because a const capture couldn't be changed.
    context.settled = [field, opened = std::make_shared<bool>(false)] {
        if (!*opened && field->isVisible())
            *opened = field->openTokenMenu();
        // Having opened once isn't enough: if the menu has closed again, the scene doesn't count
        // as settled.
        return *opened && field->tokenMenu()->isVisible();
    };
    // Registered while still closed; the check above opens it later.
    context.show(field->tokenMenu());
}

// Here the token is a plain string, not a person's record, and it goes to the field only. The
// manager's token array isn't set.
void buildOptions(SceneContext &context)
{
    const DialScene scene = openPanel(context, true);
    scene.panel->window()->tokenField()->setToken(QStringLiteral("030 1234567"));
}

// Needs the token in the manager before the button is clicked, hence showMeier() first. The click
// itself waits for a visible window.
void buildDialling(SceneContext &context)
{
    const DialScene scene = openPanel(context, false);
    showMeier(scene);
    QVXDialPanelWindow *window = scene.panel->window();
    // Runs repeatedly: the first check with a visible window clicks, and later ones only watch the
    // transition.
    context.settled = [window, pressed = std::make_shared<bool>(false)] {
        if (!*pressed && window->isVisible()) {
            *pressed = true;
            // The flag is already set at this point, so a check made while the click is being
            // handled can't click a second time.
            window->dialButton()->click();
        }
        // Three conditions rule out a picture taken midway: the view has changed over, it is no
        // longer pushing, and the text animation has stopped.
        QVXTransformingView *view = window->transformingView();
        return view->isTransformed() && !view->isPushing()
               && view->enterTextAnimation()->state() == QAbstractAnimation::Stopped;
    };
}

} // namespace

// All four scenes name the same box, the one openPanel() asks the context for; a different name
// here would have to be changed there too.
void addDialPanelScenes(QList<ScreenshotScene> &scenes)
{
    const QStringList box{QStringLiteral("dialling")};
    scenes.append({QStringLiteral("dial-panel"), box, buildEmpty});
    scenes.append({QStringLiteral("dial-panel-chip-menu"), box, buildChipMenu});
    scenes.append({QStringLiteral("dial-panel-options"), box, buildOptions});
    scenes.append({QStringLiteral("dial-panel-dialling"), box, buildDialling});
}
