// The lists of the main window, each filled from a simulated box, with and
// without a search.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/SourceList/QVXSourceList.h"
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FaxList/QVXFritzFaxManager.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/TAM/QVXFritzTAMManager.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "tests/screenshots/ListSceneSupport.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>

namespace {

using namespace ListSceneSupport;

// The list in a window of its own.
void showList(SceneContext &context, QVXListView *list)
{
    // The layout and the parent give the list to the window, so keeping the window in the context
    // is enough to keep the list. Callers put the manager and the synchronisation into the context
    // first. It releases what it keeps from the back, so the list is gone before the objects it
    // reads from.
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

// Puts the list over the box's web interface. Without a search it waits for three entries, with
// one for a single entry.
void buildCallsList(SceneContext &context, const QString &search)
{
    QVXFritzDataManager &manager = managerFor(context, QStringLiteral("webcalls"), QStringLiteral("geheim"));
    auto *calls = context.keep(std::make_shared<QVXCallsListSynchronisation>(manager));
    // An empty starter: a lookup the synchronisation asks for does nothing, so what the list shows
    // comes from the simulated box alone.
    calls->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    auto *list = new QVXFritzCallsListViewController(manager, *calls);
    showList(context, list);
    list->onSearch(search);
    manager.fritzBox()->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
    // Both counts belong to the "webcalls" fixture and to the search text given in addListScenes.
    // The scene settles on exactly this number, so a call added to the fixture has to be counted
    // here too, or grab gives up after its 15 seconds.
    const int expected = search.isEmpty() ? 3 : 1;
    // Runs many times, after this function has returned. It may hold the raw pointer and the
    // reference because the context keeps their owners until the scene ends. The wait of 0 only
    // asks whether tasks are left, so that QTest::qWaitFor can go on running the event loop
    // between two calls.
    context.settled = [list, &manager, expected] {
        return manager.waitForTasks(0) && list->shownEntries().size() == expected;
    };
}

// Like the calls list, but the entries come with recordings, so the scene is ready only when each
// shown message has its file on disk as well.
void buildMessagesList(SceneContext &context, const QString &search)
{
    QVXFritzDataManager &manager = managerFor(context, QStringLiteral("answering-machines"), QStringLiteral("7590-geheim"),
                                              QStringLiteral("tam-stick"));
    auto *messages = context.keep(std::make_shared<QVXTamSynchronisation>(manager));
    messages->setLookupStarter([](StoreContext &, const EntryHandle &, const QString &) {});
    auto *list = new QVXFritzTAMManager(manager, *messages);
    showList(context, list);
    list->onSearch(search);
    // The storage and its two machines are offered once the list is shown and searching, so the
    // entries arrive in a list that already filters them.
    offerStorage(*manager.fritzBox(), 7029, {machine(0, QStringLiteral("Anrufbeantworter")), machine(1, QStringLiteral("Büro"))});
    // Four messages over both machines, one of them matching "evil".
    const int expected = search.isEmpty() ? 4 : 1;
    context.settled = [list, &manager, expected] {
        if (!manager.isLuaTestFinished() || !manager.waitForTasks(0) || list->shownEntries().size() != expected)
            return false;
        // Every recording has arrived.
        const QList<EntryHandle> shown = list->shownEntries();
        // all_of is true for an empty list. The comparison with the expected count above has to
        // come first, or a list with nothing in it yet would pass as complete.
        return std::all_of(shown.begin(), shown.end(), [list](const EntryHandle &entry) {
            return QFileInfo(list->fileOfEntry(entry)).isFile();
        });
    };
}

// A sent fax of one page as the fax queue leaves it in "Sent Faxes".
void writeSentFax(const QString &name)
{
    // Without a folder nothing is written and nothing is reported here. The fax list then lacks
    // its sent fax and the scene fails by not settling.
    const std::optional<QString> folder = QVXFritzDataManager::basePathForSentFaxes();
    if (!folder)
        return;
    // The painter is declared after the writer and so destroyed before it. That ends the drawing
    // and completes the PDF while its device still exists.
    QPdfWriter writer(*folder + QLatin1Char('/') + name);
    QPainter painter(&writer);
    painter.drawText(QPointF(400, 400), QStringLiteral("Angebot"));
}

// Brings two sources together: received faxes from the offered storage and sent ones from a local
// folder.
void buildFaxList(SceneContext &context, const QString &search)
{
    QVXFritzDataManager &manager =
        managerFor(context, QStringLiteral("basic"), QString(), QStringLiteral("usb-stick-geheim"));
    // The files have to lie in the folder before onRefresh below, which is the last step of the
    // setup.
    writeSentFax(QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567_Angebot.pdf"));
    writeSentFax(QStringLiteral("alice_18_2024.03.12_11.00.00_0309876_Rechnung_U.pdf"));
    auto *faxes = context.keep(std::make_shared<QVXFaxSynchronisation>(manager));
    faxes->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    auto *list = new QVXFritzFaxManager(manager, *faxes);
    showList(context, list);
    list->filterContentWithID(0);
    list->onSearch(search);
    offerStorage(*manager.fritzBox(), 29004);
    list->onRefresh();
    // Two received, one sent; the search keeps the bakery.
    const int expected = search.isEmpty() ? 3 : 1;
    context.settled = [list, &manager, faxes, expected] {
        // Pages are counted by a worker of their own, which is asked separately from the manager's
        // tasks. A picture taken earlier could still lack page counts.
        return manager.waitForTasks(0) && faxes->pageCounter().waitForDone(0) && list->shownEntries().size() == expected;
    };
}

// Makes one row of the tree. The badge and the children get a key only if there are any, so
// sourceItem("Sent", "SendSuccessTemplate") gives a map of just title and icon.
QVariantMap sourceItem(const QString &title, const QString &icon, const QString &badge = QString(),
                       const QVariantList &children = {})
{
    QVariantMap item{{QVXSourceListItemTitleKey, title}, {QVXSourceListNodeIconKey, QVXTemplateIcon::icon(icon)}};
    if (!badge.isEmpty())
        item.insert(QVXSourceListItemBadgeKey, badge);
    if (!children.isEmpty())
        item.insert(QVXSourceListChildrenKey, children);
    return item;
}

// The lists' source list: a group without disclosure, parents with children,
// badges of one and of four digits, the selected row's badge knocked out.
void buildSourceList(SceneContext &context)
{
    // The tree is built from the leaves up. Each map and list is copied into its parent as a
    // value, so a row must be complete before it is put there; a later change to `calls` would not
    // reach the group.
    auto window = std::make_shared<QVXSourceList>();
    const QVariantList calls{sourceItem(QStringLiteral("Missed"), QStringLiteral("PhoneRingingTemplate"), QStringLiteral("5")),
                             sourceItem(QStringLiteral("Incoming"), QStringLiteral("PhoneConnectedTemplate")),
                             sourceItem(QStringLiteral("Outgoing"), QStringLiteral("PhoneEndedTemplate"))};
    const QVariantList machines{sourceItem(QStringLiteral("Answering machine"), QStringLiteral("StartTemplate"), QStringLiteral("2")),
                                sourceItem(QStringLiteral("Office"), QStringLiteral("StartTemplate"))};
    const QVariantList faxes{sourceItem(QStringLiteral("Received"), QStringLiteral("ReceiveSuccessTemplate"), QStringLiteral("1234")),
                             sourceItem(QStringLiteral("Sent"), QStringLiteral("SendSuccessTemplate"))};
    // The header cannot be selected, which makes "Calls" with its badge "5" the first row that
    // can.
    QVariantMap group{{QVXSourceListItemTitleKey, QStringLiteral("Box")},
                      {QVXSourceListIsGroupHeaderKey, true},
                      {QVXSourceListNoDisclosureKey, true},
                      {QVXSourceListNonSelectableKey, true},
                      {QVXSourceListChildrenKey,
                       QVariantList{sourceItem(QStringLiteral("Calls"), QStringLiteral("RecentCallsTemplate"), QStringLiteral("5"), calls),
                                    sourceItem(QStringLiteral("Messages"), QStringLiteral("StartTemplate"), QString(), machines),
                                    sourceItem(QStringLiteral("Faxes"), QStringLiteral("ReceiveSuccessTemplate"), QString(), faxes)}}};
    window->setSourceTree({group});
    window->resize(240, 360);
    window->move(120, 120);
    context.keep(window);
    window->show();
    window->activateWindow();
    context.show(window.get());
    // The first selectable row, chosen once shown, carries a badge.
    QVXSourceList *list = window.get();
    // Captures the plain pointer, since a shared one would keep the window alive in the context's
    // own condition after the context has released it.
    context.settled = [list] { return !list->selectedObject().isEmpty(); };
}

} // namespace

// Each scene names its picture, the fixtures to simulate and the builder. grab starts just the
// boxes listed here, so the fixture name must be the one the builder passes to managerFor. The
// lambdas add the search text and run only when the scene is grabbed.
void addListScenes(QList<ScreenshotScene> &scenes)
{
    const QStringList calls{QStringLiteral("webcalls")};
    scenes.append({QStringLiteral("calls-list"), calls, [](SceneContext &context) { buildCallsList(context, QString()); }});
    scenes.append({QStringLiteral("calls-list-search"), calls,
                   [](SceneContext &context) { buildCallsList(context, QStringLiteral("müller")); }});
    const QStringList machines{QStringLiteral("answering-machines")};
    scenes.append({QStringLiteral("messages-list"), machines, [](SceneContext &context) { buildMessagesList(context, QString()); }});
    scenes.append({QStringLiteral("messages-list-search"), machines,
                   [](SceneContext &context) { buildMessagesList(context, QStringLiteral("evil")); }});
    // Needs no box, because its tree is written out in the builder.
    scenes.append({QStringLiteral("source-list"), {}, buildSourceList});
    const QStringList faxBox{QStringLiteral("basic")};
    scenes.append({QStringLiteral("faxes-list"), faxBox, [](SceneContext &context) { buildFaxList(context, QString()); }});
    scenes.append({QStringLiteral("faxes-list-search"), faxBox,
                   [](SceneContext &context) { buildFaxList(context, QStringLiteral("bäckerei")); }});
}
