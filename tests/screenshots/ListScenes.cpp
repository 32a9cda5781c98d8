// The lists of the main window, each filled from a simulated box, with and
// without a search.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "tests/screenshots/ScenePasswords.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QVBoxLayout>

namespace {

// The box's model and the data manager of a scene, kept in that order.
QVXFritzDataManager &managerFor(SceneContext &context, const QString &fixture, const QString &password)
{
    ScenePasswords::install(password);
    std::shared_ptr<QVXFritzBox> box = QVXFritzBox::create();
    box->setBoxHTTPHostName(context.box(fixture)->address().toString());
    box->setAnalysisDue(false);
    context.keep(box);
    return *context.keep(std::make_shared<QVXFritzDataManager>(box));
}

// The list in a window of its own.
void showList(SceneContext &context, QVXListView *list)
{
    auto window = std::make_shared<QWidget>();
    window->resize(800, 300);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    list->setParent(window.get());
    layout->addWidget(list);
    window->move(120, 120);
    context.keep(window);
    window->show();
    context.show(window.get());
}

void buildCallsList(SceneContext &context, const QString &search)
{
    QVXFritzDataManager &manager = managerFor(context, QStringLiteral("webcalls"), QStringLiteral("geheim"));
    auto *calls = context.keep(std::make_shared<QVXCallsListSynchronisation>(manager));
    calls->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    auto *list = new QVXFritzCallsListViewController(manager, *calls);
    showList(context, list);
    list->onSearch(search);
    manager.fritzBox()->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
    const int expected = search.isEmpty() ? 3 : 1;
    context.settled = [list, &manager, expected] {
        return manager.waitForTasks(0) && list->shownEntries().size() == expected;
    };
}

} // namespace

void addListScenes(QList<ScreenshotScene> &scenes)
{
    const QStringList calls{QStringLiteral("webcalls")};
    scenes.append({QStringLiteral("calls-list"), calls, [](SceneContext &context) { buildCallsList(context, QString()); }});
    scenes.append({QStringLiteral("calls-list-search"), calls,
                   [](SceneContext &context) { buildCallsList(context, QStringLiteral("müller")); }});
}
