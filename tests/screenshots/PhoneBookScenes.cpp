// The phone-book editor on each kind of box: a classic phone book of three
// numbers and of one number, the TR-064 phone books, the edit bubble open and
// an error beside its field.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"
#include "Parlovo/PhoneBook/PhoneBookEditBubble.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"
#include "Parlovo/TR064/TR064.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/XhtmlPhoneBookPageLoader.h"
#include "tests/screenshots/ScenePasswords.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Copied into the settled conditions. The copies share the box and the phone book, while the
// editor is a plain pointer that belongs to the window and is valid only as long as that is kept.
struct EditorScene
{
    std::shared_ptr<QVXFritzBox> box;
    std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook;
    PhoneBookController *editor = nullptr;
};

// Sets up box, phone book and window in that order and starts loading last. The caller only has to
// add a condition for when the scene is settled.
EditorScene openEditor(SceneContext &context, const QString &fixture, const QString &password, bool tr064)
{
    // The store is installed for the whole process and replaces that of an earlier scene, so it
    // comes before the box that will ask it for a password.
    ScenePasswords::install(password);
    EditorScene scene;
    // The fixture has to be among the boxes listed for the scene, since box() gives null for a
    // name it does not find.
    FakeBox *fake = context.box(fixture);
    scene.box = QVXFritzBox::create();
    scene.box->setBoxHTTPHostName(fake->address().toString());
    scene.box->telephoneNumbering()->setTwoLetterCountryCode(QStringLiteral("DE"));
    scene.box->telephoneNumbering()->setTelephoneAreaCode(QStringLiteral("30"));
    // Nothing analyses the box in these scenes, so its results are set by hand: for TR-064 the
    // list of books, empty if the request fails, and otherwise the web interface with its storage
    // marked as analysed.
    if (tr064) {
        scene.box->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
        const TR064 client(fake->address().toString(), fake->port(NetworkTargets::Port::TR064), password);
        const Result<QVariantList> books = client.contactGetPhonebookList();
        scene.box->setAvailablePhonebooks(books.ok() ? *books : QVariantList());
    } else {
        scene.box->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        scene.box->setStorageAnalyzed(true);
    }
    scene.phoneBook = QVXFritzBoxPhoneBook::create(scene.box);
    // Has to be set before activate(), so that the first page is already loaded by the test's
    // loader.
    scene.phoneBook->setPageLoaderFactory([] { return std::make_unique<XhtmlPhoneBookPageLoader>(); });

    auto window = std::make_shared<QWidget>();
    window->setWindowTitle(QStringLiteral("Phone Book"));
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    scene.editor = new PhoneBookController(scene.phoneBook, window.get());
    layout->addWidget(scene.editor);
    window->resize(820, 460);
    window->move(120, 80);
    // The window goes before its phone book, the phone book before the box.
    context.keep(scene.box);
    context.keep(scene.phoneBook);
    window->show();
    context.show(context.keep(window));
    // Activated only when the window is shown and everything is kept, as the loading it sets off
    // goes on after this function returns.
    scene.editor->activate();
    return scene;
}

bool loaded(const EditorScene &scene)
{
    // Rows can be there while a classic load is still running, so both are asked.
    return scene.editor->model()->rowCount() > 0 && !scene.phoneBook->isClassicLoadRunning();
}

void buildClassic(SceneContext &context)
{
    const EditorScene scene = openEditor(context, QStringLiteral("phonebook-new"), QStringLiteral("geheim"), false);
    context.settled = [scene] {
        if (!loaded(scene))
            return false;
        // Rows count from 0, so this is the second one. It is selected only now because an empty
        // table has no such row.
        scene.editor->table()->selectRow(1);
        return true;
    };
}

void buildOneNumber(SceneContext &context)
{
    const EditorScene scene = openEditor(context, QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"), false);
    context.settled = [scene] { return loaded(scene); };
}

void buildAllBooks(SceneContext &context)
{
    const EditorScene scene = openEditor(context, QStringLiteral("phonebook-tr064-ids"), QStringLiteral("geheim"), true);
    context.settled = [scene] { return loaded(scene); };
}

// Settled once the bubble of Anna Alt's row has grown; `then` may change it after.
void openBubbleOnAnna(SceneContext &context, const EditorScene &scene, std::function<bool(PhoneBookEditBubble &)> then)
{
    // The flag lives behind a shared pointer because the condition is called again and again, its
    // captures are constant, and copies of the function must see the same value. It makes the
    // bubble open once, not at every poll.
    context.settled = [scene, then, opened = std::make_shared<bool>(false)] {
        if (!loaded(scene))
            return false;
        if (!*opened) {
            // The row is selected first because editEntry() takes no entry of its own to work on.
            scene.editor->table()->selectRow(1);
            scene.editor->editEntry();
            *opened = true;
        }
        PhoneBookEditBubble *bubble = scene.editor->editBubble();
        // The bubble may not exist yet or not be visible; `then` gets it only when it is both.
        if (!bubble || !bubble->isVisible())
            return false;
        return then(*bubble);
    };
}

void buildEditBubble(SceneContext &context)
{
    const EditorScene scene = openEditor(context, QStringLiteral("phonebook-new"), QStringLiteral("geheim"), false);
    openBubbleOnAnna(context, scene, [](PhoneBookEditBubble &) { return true; });
}

void buildErrorBubble(SceneContext &context)
{
    const EditorScene scene = openEditor(context, QStringLiteral("phonebook-new"), QStringLiteral("geheim"), false);
    openBubbleOnAnna(context, scene, [scene](PhoneBookEditBubble &bubble) {
        QLineEdit *home = bubble.lineEdit(QStringLiteral("home.phoneNumber"));
        // The text itself tells whether this step was done: the first poll enters the number with
        // letters in it and saves, later ones only look for the error bubble.
        if (home->text() != QLatin1String("0301111abc")) {
            home->setText(QStringLiteral("0301111abc"));
            // QLineEdit::setText does not emit textEdited, which typing would, so it is emitted by
            // hand for whoever listens to it.
            emit home->textEdited(home->text());
            scene.editor->save();
        }
        return scene.editor->errorBubble() != nullptr;
    });
}

} // namespace

// The fixture listed for each scene must be the one its builder passes to openEditor;
// "phonebook-new" serves three of the five.
void addPhoneBookScenes(QList<ScreenshotScene> &scenes)
{
    scenes.append({QStringLiteral("phonebook-three-numbers"), {QStringLiteral("phonebook-new")}, buildClassic});
    scenes.append({QStringLiteral("phonebook-one-number"), {QStringLiteral("phonebook-old")}, buildOneNumber});
    scenes.append({QStringLiteral("phonebook-all-books"), {QStringLiteral("phonebook-tr064-ids")}, buildAllBooks});
    scenes.append({QStringLiteral("phonebook-edit-bubble"), {QStringLiteral("phonebook-new")}, buildEditBubble});
    scenes.append({QStringLiteral("phonebook-error-bubble"), {QStringLiteral("phonebook-new")}, buildErrorBubble});
}
