// The main window on a simulated box with two answering machines: each list
// shown, one with a search; on a box with several phone books, its editor; and
// the read-me window.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/SourceList/QVXSourceList.h"
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/MainWindow/QVXFritzUIController.h"
#include "Parlovo/MainWindow/QVXReadMeController.h"
#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/TR064/TR064.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/TAM/QVXFritzTAMManager.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "tests/screenshots/ListSceneSupport.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QFileInfo>
#include <QLineEdit>

namespace {

using namespace ListSceneSupport;

// Writes the calls straight into the store, so the calls list of the main window does not depend
// on what the box's fixture offers.
void insertCalls(StoreContext &store)
{
    struct Call
    {
        const char *type;
        const char *name;
        const char *number;
        int duration;
        int minute;
        bool unread;
    };
    // Four calls, two of them with "Müller" in the name: these are the counts 4 and 2 that
    // buildCalls waits for. The scene searches for "müller" in lower case, so the 2 also rests on
    // a match that ignores case.
    const QList<Call> calls{
        {"1", "Erika Müller", "030 1234567", 312, 5, false},
        {"3", "Bäckerei Sonnenschein", "030 9876543", 95, 20, false},
        {"2", "Hans Müller", "0171 5550123", 0, 42, true},
        {"1", "Praxis Dr. Weber", "030 4445566", 1260, 55, false},
    };
    for (const Call &call : calls) {
        // The name serves as the unique id too, so each call here needs a name of its own. Names
        // are read as UTF-8 because of their umlauts. A call that is not unread gets an empty
        // QVariant instead of false, which leaves the value unset; only the call at 09:42 carries
        // true.
        store.insert(StoreEntity::CallsListEntry,
                     {{ListEntryKey::type, QString::fromLatin1(call.type)},
                      {ListEntryKey::name, QString::fromUtf8(call.name)},
                      {ListEntryKey::remotePhoneNumber, QString::fromUtf8(call.number)},
                      {ListEntryKey::duration, call.duration},
                      {ListEntryKey::date, QDateTime(QDate(2024, 5, 6), QTime(9, call.minute))},
                      {ListEntryKey::uniqueId, QString::fromUtf8(call.name)},
                      {ListEntryKey::unread, call.unread ? QVariant(true) : QVariant()}});
    }
}

// The window over a box with its data manager and list work; with `phoneBooks`
// the editor of the box's TR-064 phone books too.
QVXFritzUIController &showMainWindow(SceneContext &context, const QString &fixture = QStringLiteral("answering-machines"),
                                     const QString &password = QStringLiteral("7590-geheim"), bool phoneBooks = false)
{
    // The order of the keep calls is the order of life: manager, synchronisations, phone book,
    // window. They are released the other way round, so the window never outlives a part it was
    // given.
    QVXFritzDataManager &manager = managerFor(context, fixture, password, QStringLiteral("tam-stick"));
    auto *calls = context.keep(std::make_shared<QVXCallsListSynchronisation>(manager));
    calls->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    auto *messages = context.keep(std::make_shared<QVXTamSynchronisation>(manager));
    messages->setLookupStarter([](StoreContext &, const EntryHandle &, const QString &) {});
    auto *faxes = context.keep(std::make_shared<QVXFaxSynchronisation>(manager));
    faxes->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
    // The calls are in the store before the window is made, so its list finds them from the start.
    insertCalls(manager.managedObjectContext());

    QVXFritzUIController::Parts parts{manager.fritzBox(), &manager, calls, messages, faxes, nullptr, nullptr};
    if (phoneBooks) {
        QVXFritzBox &box = *manager.fritzBox();
        FakeBox *fake = context.box(fixture);
        // The box is set up by hand here: the kind of access is fixed and the list of books is
        // fetched directly from the simulated box at its own TR-064 port. A failed request leaves
        // an empty list and does not stop the build.
        box.setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
        const TR064 client(fake->address().toString(), fake->port(NetworkTargets::Port::TR064), password);
        const Result<QVariantList> books = client.contactGetPhonebookList();
        box.setAvailablePhonebooks(books.ok() ? *books : QVariantList());
        // Kept before the window, so it goes after it.
        parts.phoneBook = QVXFritzBoxPhoneBook::create(manager.fritzBox());
        context.keep(parts.phoneBook);
    }
    // The menu items for these two need a callback, but a scene must neither open another window
    // nor end the process, so both do nothing.
    QVXFritzUIController::ApplicationItems items;
    items.readMe = [] {};
    items.quit = [] {};
    QVXFritzUIController *window = context.keep(std::make_shared<QVXFritzUIController>(parts, items));
    // The storage with the two machines is offered after the window exists, so their rows reach a
    // source list that is already built. The phone-book scene does without it.
    if (!phoneBooks)
        offerStorage(*manager.fritzBox(), 7029,
                     {machine(0, QStringLiteral("Anrufbeantworter")), machine(1, QStringLiteral("Büro"))});
    window->resize(960, 520);
    window->move(80, 80);
    window->showWindow();
    context.show(window);
    return *window;
}

// Chooses the list in the source list once its row is there and the window has
// made its own first choice; true when it is shown.
bool shows(QVXFritzUIController &window, const QString &contentViewID)
{
    // Made to be polled. One call makes the choice and still returns false; a later one finds the
    // list active and returns true. In between, the event loop can carry out the switch.
    if (window.activeList() && window.activeList()->contentViewID() == contentViewID)
        return true;
    for (const QVariant &row : window.sourceList()->sourceTree()) {
        const QVariantMap item = row.toMap();
        // Until the window has an active list of its own, every row is passed over. A choice made
        // before that could be replaced by the window's first one.
        if (!window.activeList() || item.value(QVXContentViewIDKey) != contentViewID)
            continue;
        // A parent that cannot be chosen (phone books with children) gives its first child.
        const QVariantList children = item.value(QVXSourceListChildrenKey).toList();
        // selectObject is called for its effect and its answer: the first child is tried only when
        // the row itself was refused and has children.
        if (!window.sourceList()->selectObject(item) && !children.isEmpty())
            window.sourceList()->selectObject(children.first().toMap());
    }
    return false;
}

// Shows the calls list in the main window, searched through the window's own field, with up to two
// rows selected.
void buildCalls(SceneContext &context, const QString &search)
{
    QVXFritzUIController &window = showMainWindow(context);
    QVXFritzCallsListViewController *list = window.callsListViewController();
    const int expected = search.isEmpty() ? 4 : 2;
    context.settled = [&window, list, expected, search] {
        if (!shows(window, QVXContentCallsList))
            return false;
        // Typed once the list is shown: choosing a list clears the search.
        if (window.searchField()->text() != search)
            window.searchField()->setText(search);
        // Right after the text is set the list may still hold all 4 entries. With a search, 2 are
        // expected, so the scene waits for the filter to take effect.
        if (list->shownEntries().size() != expected)
            return false;
        // Selects the first two rows, and only while nothing is selected, so repeated polling
        // leaves an existing selection alone. With the search those two are all the rows there
        // are.
        if (!list->hasSelection())
            list->selectEntries(list->shownEntries().mid(0, 2));
        return true;
    };
}

void buildMessages(SceneContext &context)
{
    QVXFritzUIController &window = showMainWindow(context);
    QVXFritzTAMManager *list = window.tamManager();
    QVXFritzDataManager &manager = list->dataManager();
    context.settled = [&window, list, &manager] {
        // The cheap questions come first, and the count of 4 guards the file check below, which an
        // empty list would pass.
        if (!shows(window, QVXContentTAMMessages) || !manager.isLuaTestFinished() || !manager.waitForTasks(0)
            || list->shownEntries().size() != 4)
            return false;
        const QList<EntryHandle> shown = list->shownEntries();
        return std::all_of(shown.begin(), shown.end(),
                           [list](const EntryHandle &entry) { return QFileInfo(list->fileOfEntry(entry)).isFile(); });
    };
}

void buildPhoneBooks(SceneContext &context)
{
    QVXFritzUIController &window =
        showMainWindow(context, QStringLiteral("phonebook-tr064-ids"), QStringLiteral("geheim"), true);
    context.settled = [&window] {
        if (!shows(window, QVXContentPhoneBook))
            return false;
        // The editor is asked for only once its list is shown. Rows alone are not enough, as it
        // may still be busy with them.
        PhoneBookController *editor = window.phoneBookController();
        return editor->model()->rowCount() > 0 && !editor->isBusy();
    };
}

// Sets no condition of its own for being settled, so the one SceneContext starts with applies.
void buildReadMe(SceneContext &context)
{
    QVXReadMeController::Options options;
    // A fixed area of 700 by 560 in place of the real screen's, so that the window's place does
    // not vary with the machine.
    options.availableGeometry = [] { return QRect(60, 60, 700, 560); };
    auto *readMe = context.keep(std::make_shared<QVXReadMeController>(options));
    readMe->orderFrontReadMeWindow();
    // If no window came up, none is handed to the context, and grab reports that the scene shows
    // no window.
    if (readMe->window())
        context.show(readMe->window());
}

} // namespace

void addMainWindowScenes(QList<ScreenshotScene> &scenes)
{
    const QStringList box{QStringLiteral("answering-machines")};
    scenes.append({QStringLiteral("main-window"), box, [](SceneContext &context) { buildCalls(context, QString()); }});
    scenes.append({QStringLiteral("main-window-search"), box,
                   [](SceneContext &context) { buildCalls(context, QStringLiteral("müller")); }});
    scenes.append({QStringLiteral("main-window-messages"), box, [](SceneContext &context) { buildMessages(context); }});
    // The one scene here on another fixture; it must match the name buildPhoneBooks gives to
    // showMainWindow.
    scenes.append({QStringLiteral("main-window-phonebooks"), {QStringLiteral("phonebook-tr064-ids")},
                   [](SceneContext &context) { buildPhoneBooks(context); }});
    scenes.append({QStringLiteral("readme"), {}, [](SceneContext &context) { buildReadMe(context); }});
}
