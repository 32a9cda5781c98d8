// The editor's address-book side: the people matching an entry, the names
// offered while typing, and people made into entries from the picker and from drops.
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Parlovo/PhoneBook/PhoneBookPersonMatching.h"
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"
#include "tests/Parlovo/PhoneBook/PhoneBookEditorTestSupport.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;

// Checks how people from the address book meet phone-book entries: matched by looked-up numbers or
// by name, offered as completions, dropped, picked and imported. A card written into the address
// book's folder counts only after a reload, and person() then fetches people by their id. Tests
// that change a box start it with classicBox() or tr064Box(), trigger the change, let it settle,
// and only then compare what the simulated box has stored. Where nothing may change, beeps,
// messages and an untouched store are the evidence.
void writeCard(const QString &folder, const QString &name, const QByteArray &lines)
{
    QFile card(folder + u'/' + name);
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n");
}

// The function returns a value, so it cannot use ASSERT. An unknown id is recorded as a failure
// and gives an empty person, which lets the test go on without reading an empty optional.
AddressBookPerson person(const QString &uniqueId)
{
    const std::optional<AddressBookPerson> found = AddressBook::shared()->personWithUniqueId(uniqueId);
    EXPECT_TRUE(found.has_value()) << uniqueId.toStdString();
    return found.value_or(AddressBookPerson());
}

// A slot whose number the reverse lookup found with these people.
QVariantMap lookedUpSlot(const QString &number, const QList<AddressBookPerson> &people)
{
    // The lookup result is put together by hand, so no lookup runs and a number such as "030 1"
    // need not belong to the people given with it.
    QVariantList matches;
    for (const AddressBookPerson &each : people)
        matches.append(QVariant::fromValue(each));
    return {{QVXPhoneBookPhoneNumberKey, number},
            {QVXPhoneBookABLookupKey, QVariantMap{{QVXPhoneNumberLookupAddressBookMatchesArrayKey, matches}}}};
}

// The order is kept and duplicates stay, so comparing with a list of ids also checks that nobody
// appears twice.
QStringList idsOf(const QList<AddressBookPerson> &people)
{
    QStringList ids;
    for (const AddressBookPerson &each : people)
        ids.append(each.uniqueId);
    return ids;
}

// Adds drops to the editor fixture, which supplies the editor, the box and the desktop.
class PhoneBookAddressBookTest : public PhoneBookEditorTest
{
protected:
    // Drops `data` on the middle of the table, as the window hands it over.
    bool drop(QMimeData *data)
    {
        // An item view receives its drag events on the viewport, not on the view itself, so both
        // events are sent there.
        QWidget *viewport = m_editor->table()->viewport();
        const QPoint point = viewport->rect().center();
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        const bool accepted = enter.isAccepted();
        // A real drop only follows an accepted enter event, so a refused drag ends here and the
        // result is false.
        if (accepted) {
            QDropEvent dropped(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &dropped);
        }
        // The events do not own the data and sendEvent() returns only once they are handled, so it
        // can be freed here. Callers pass a fresh object and must not touch it afterwards.
        delete data;
        return accepted;
    }

    // True means the drag was accepted, not that anybody was added: people the phone book has no
    // use for are accepted too and answered with a beep.
    bool dropPeople(const QStringList &ids) { return drop(QVXPeopleDrag::mimeDataForPeople(ids)); }
};

// Numbers with lookup results are tried first in both of the opening entries; the later ones have
// no numbers and are matched by name alone.
TEST_F(PhoneBookAddressBookTest, PeopleMatchingAnEntry)
{
    const AddressBookPerson anna = person(QStringLiteral("6c1c0d4e-anna-muster"));
    const AddressBookPerson bert = person(QStringLiteral("bert"));
    const AddressBookPerson meier = person(QStringLiteral("meier-company"));
    const std::shared_ptr<const AddressBookSnapshot> book = AddressBook::shared()->snapshot();

    // Two numbers with results: only the people found for both.
    QVariantMap entry = newEntry(true);
    // The name belongs to none of the three people, so a match can only come from the numbers.
    entry.insert(QVXPhoneBookNameKey, QStringLiteral("Irgendwer"));
    entry.insert(QVXPhoneBookLabelWork, lookedUpSlot(QStringLiteral("030 1"), {anna, bert}));
    entry.insert(QVXPhoneBookLabelHome, lookedUpSlot(QStringLiteral("030 2"), {meier, anna}));
    // Work gives {anna, bert} and home {meier, anna}; only anna is in both.
    EXPECT_EQ(idsOf(PhoneBookPersonMatching::matchingPersons(entry, book)), QStringList{anna.uniqueId});
    // Nobody in both of the first two (work, mobile): the next number's people start anew.
    QVariantMap restart = newEntry(true);
    restart.insert(QVXPhoneBookNameKey, QStringLiteral("Irgendwer"));
    restart.insert(QVXPhoneBookLabelWork, lookedUpSlot(QStringLiteral("030 1"), {anna}));
    restart.insert(QVXPhoneBookLabelMobile, lookedUpSlot(QStringLiteral("0170"), {bert}));
    restart.insert(QVXPhoneBookLabelHome, lookedUpSlot(QStringLiteral("030 2"), {meier}));
    // Work {anna} and mobile {bert} share nobody, so the result is empty when home is reached and
    // its {meier} is taken as a new start. The order is work, mobile, home, whatever the order of
    // the inserts: a QVariantMap is sorted by key.
    EXPECT_EQ(idsOf(PhoneBookPersonMatching::matchingPersons(restart, book)), QStringList{meier.uniqueId});

    // By name: the first word without its colon, then the whole name.
    writeCard(m_cards.path(), QStringLiteral("bakery.vcf"),
              "N:Street;Main;;;\r\nFN:Main Street\r\nORG:Bakery\r\nTEL;TYPE=WORK:030 7777777\r\nUID:bakery\r\n");
    // The card is read only by a reload, and the matching below takes a new snapshot rather than
    // the one from before it.
    AddressBook::shared()->reload();
    QVariantMap bakery = newEntry(true);
    // "Bakery" is the card's organisation and "Main Street" its full name, so the entry's name
    // covers both parts.
    bakery.insert(QVXPhoneBookNameKey, QStringLiteral("Bakery: Main Street"));
    EXPECT_EQ(idsOf(PhoneBookPersonMatching::matchingPersons(bakery, AddressBook::shared()->snapshot())),
              QStringList{QStringLiteral("bakery")});
    // Two people of one name: neither.
    QVariantMap anyAnna = newEntry(true);
    anyAnna.insert(QVXPhoneBookNameKey, QStringLiteral("Anna Alt"));
    EXPECT_TRUE(PhoneBookPersonMatching::matchingPersons(anyAnna, AddressBook::shared()->snapshot()).isEmpty());
}

TEST_F(PhoneBookAddressBookTest, CompletionsAreFullNamesOfPeopleWithANumber)
{
    // Both "al" and "pet" would fit this card. It differs from the others by having no number, and
    // that alone must keep it out.
    writeCard(m_cards.path(), QStringLiteral("no-number.vcf"), "N:Altmann;Peter;;;\r\nFN:Peter Altmann\r\nUID:no-number\r\n");
    AddressBook::shared()->reload();
    const std::shared_ptr<const AddressBookSnapshot> book = AddressBook::shared()->snapshot();
    // Both Anna Alts give one name; Peter Altmann has no number.
    EXPECT_EQ(PhoneBookPersonMatching::completions(QStringLiteral("al"), book), QStringList{QStringLiteral("Alt Anna")});
    EXPECT_TRUE(PhoneBookPersonMatching::completions(QStringLiteral("pet"), book).isEmpty());
    // Last name, first name and organisation, sorted.
    EXPECT_EQ(PhoneBookPersonMatching::completions(QStringLiteral("acm"), book),
              (QStringList{QStringLiteral("Acme GmbH"), QStringLiteral("Acme GmbH: Muster Anna Maria")}))
        << PhoneBookPersonMatching::completions(QStringLiteral("acm"), book).join(u'|').toStdString();
    // What was typed leads the completion: "an" gives "Anders Otto" by last name and "Anna Alt" by
    // first name, while "al" above gave the same Anna as "Alt Anna".
    const QStringList an = PhoneBookPersonMatching::completions(QStringLiteral("an"), book);
    EXPECT_TRUE(an.contains(QStringLiteral("Anders Otto")));
    EXPECT_TRUE(an.contains(QStringLiteral("Anna Alt")));
    QStringList sorted = an;
    // The completions are sorted as the user's language does it. A plain comparison by code point
    // would place umlauts after "z" and expect another order.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(an, sorted);
}

// The number menus follow the people matched to the entry being edited: one person enables them,
// nobody or an ambiguous name disables them. The test goes through saved entries with lookup
// results first, then through a new entry that has only a name.
TEST_F(PhoneBookAddressBookTest, OneMatchingPersonOffersItsNumbersTwoOfferNone)
{
    writeCard(m_cards.path(), QStringLiteral("bernd.vcf"),
              "N:Bäcker;Bernd;;;\r\nFN:Bernd Bäcker\r\nTEL;TYPE=WORK:040 3333333\r\nTEL;TYPE=CELL:0172 4444444\r\nUID:bernd\r\n");
    AddressBook::shared()->reload();
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // Bernd's work number is in the address book, and so is his name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Lookup results arrive some time after the phone book has loaded, so the slot is
            // polled until it has one. The row is searched anew on each try because rows may still
            // appear or move.
            const int row = rowNamed(QStringLiteral("Bernd Bäcker"));
            return slot(m_editor->model()->rowAt(row).entry, QVXPhoneBookLabelWork).contains(QVXPhoneBookABLookupKey);
        },
        WaitMs));
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    ASSERT_NE(m_editor->editSession(), nullptr);
    ASSERT_EQ(idsOf(m_editor->editSession()->lookupPersons()), QStringList{QStringLiteral("bernd")});
    // Both numbers of the card are offered, work and mobile, though the match was found through
    // the work number.
    EXPECT_EQ(m_editor->editSession()->lookupNumbers().size(), 2);
    // The mobile menu is enabled as well: the person's numbers can go into a slot other than the
    // one that matched.
    EXPECT_TRUE(bubble()->numberMenuButton(QVXPhoneBookLabelMobile)->isEnabled());
    EXPECT_EQ(bubble()->matchesLabel()->text(), QStringLiteral("In the address book: Bernd Bäcker"));
    // Leaves the entry without saving, so the next one opens in an editing session of its own.
    press(Qt::Key_Escape);

    // Anna Alt's home number is one Anna Alt's, her mobile number Anna Muster's: nobody is both.
    editRow(rowNamed(QStringLiteral("Anna Alt")));
    EXPECT_TRUE(m_editor->editSession()->lookupPersons().isEmpty());
    EXPECT_FALSE(bubble()->numberMenuButton(QVXPhoneBookLabelWork)->isEnabled());
    EXPECT_FALSE(bubble()->matchesLabel()->isVisible());
    press(Qt::Key_Escape);

    // A new entry of that name alone matches both Anna Alts: none offered.
    addByKeyboard();
    type(QStringLiteral("Anna Alt"));
    EXPECT_TRUE(m_editor->editSession()->lookupPersons().isEmpty());
    EXPECT_FALSE(bubble()->numberMenuButton(QVXPhoneBookLabelWork)->isEnabled());
    // Changing the name within the same session must match the people again; from two candidates
    // it goes to exactly one.
    retype(QVXPhoneBookNameKey, QStringLiteral("Otto Anders"));
    ASSERT_EQ(idsOf(m_editor->editSession()->lookupPersons()), QStringList{QStringLiteral("otto-anders-other-only")});
    // Its number, chosen from the work number's menu by keyboard, in national form.
    bubble()->lineEdit(QStringLiteral("work.phoneNumber"))->setFocus();
    // Alt and Down open the menu from the focused number field.
    press(Qt::Key_Down, Qt::AltModifier);
    QMenu *menu = bubble()->numberMenuButton(QVXPhoneBookLabelWork)->menu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().first()->trigger();
    // Triggering the action directly does not close the menu the way a click would, so it is
    // hidden by hand.
    menu->hide();
    EXPECT_EQ(bubble()->lineEdit(QStringLiteral("work.phoneNumber"))->text(), QStringLiteral("0304445556"));
    EXPECT_EQ(bubble()->nameField()->text(), QStringLiteral("Otto Anders")) << "the name typed stays";
    // The field and the session hold the number separately; saving relies on the session, so both
    // are checked.
    EXPECT_EQ(m_editor->editSession()->value(QStringLiteral("work.phoneNumber")).toString(), QStringLiteral("0304445556"));
}

TEST_F(PhoneBookAddressBookTest, TheNameFieldCompletesWithTheCaretAtTheEnd)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    addByKeyboard();
    type(QStringLiteral("Ott"));
    QAbstractItemView *completions = bubble()->nameField()->nameCompleter()->popup();
    ASSERT_TRUE(completions->isVisible());
    ASSERT_GE(completions->model()->rowCount(), 1);
    EXPECT_EQ(completions->model()->index(0, 0).data().toString(), QStringLiteral("Otto Anders"));
    // Down moves into the list of completions and Return chooses there, so Return must not reach
    // the editor as the key that saves.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(bubble()->nameField()->text(), QStringLiteral("Otto Anders"));
    EXPECT_TRUE(m_editor->isEditing()) << "choosing a completion does not save";
    EXPECT_EQ(m_editor->editSession()->value(QVXPhoneBookNameKey).toString(), QStringLiteral("Otto Anders"));
    // With the caret after "Ot" the next letter lands inside the name. Completing there would
    // replace the text behind the caret, so the list must stay closed.
    bubble()->nameField()->setCursorPosition(2);
    type(QStringLiteral("x"));
    EXPECT_FALSE(completions->isVisible());
}

TEST_F(PhoneBookAddressBookTest, DroppedPeopleOnAClassicPhoneBook)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // The number of names before the drops, so that the end of the test can show exactly one was
    // added.
    const qsizetype before = boxNames().size();
    // The same name and one of its numbers: already there.
    EXPECT_TRUE(dropPeople({QStringLiteral("anna-alt-home")}));
    EXPECT_EQ(m_desktop->beeps, 1);
    // Only a number labelled "other": no slot of the three-number format takes it.
    EXPECT_TRUE(dropPeople({QStringLiteral("otto-anders-other-only")}));
    EXPECT_EQ(m_desktop->beeps, 2);
    // There is no signal to wait for when nothing should happen. The short pause gives an unwanted
    // write time to show before the queue and the store are checked.
    QTest::qWait(100);
    EXPECT_EQ(m_phoneBook->pendingOperations(), 0);
    EXPECT_TRUE(store().changes().isEmpty());

    // The same name with other numbers: under a name of its own.
    const int loads = m_didLoad;
    EXPECT_TRUE(dropPeople({QStringLiteral("anna-alt-office")}));
    // Still 2: a person who is added causes no beep.
    EXPECT_EQ(m_desktop->beeps, 2);
    // The new row is in the table before the box has been waited for; the stored names are
    // compared only after settling.
    EXPECT_TRUE(rowNames().contains(QStringLiteral("Anna Alt 1")));
    settleClassic(loads);
    EXPECT_EQ(boxNames().size(), before + 1);
    const int added = boxNames().indexOf(QStringLiteral("Anna Alt 1"));
    ASSERT_GE(added, 0);
    EXPECT_EQ(store().classicEntries().at(added).numbers.first().number, QStringLiteral("0405556666"));

    // Not while the editor is not shown.
    m_editor->deactivate();
    // Bert has not been added before, so it is the inactive editor that refuses him, already at
    // the enter event.
    EXPECT_FALSE(dropPeople({QStringLiteral("bert")}));
}

// The same person was turned away by the three-number format because his only number is labelled
// "other". With one number per entry the label does not matter and that number is taken.
TEST_F(PhoneBookAddressBookTest, TheOneNumberFormatTakesThePrimaryNumberAndKeepsItsLimit)
{
    classicBox(QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"));
    const int loads = m_didLoad;
    EXPECT_TRUE(dropPeople({QStringLiteral("otto-anders-other-only")}));
    EXPECT_EQ(m_desktop->beeps, 0);
    settleClassic(loads);
    const int otto = boxNames().indexOf(QStringLiteral("Otto Anders"));
    ASSERT_GE(otto, 0);
    EXPECT_EQ(store().classicEntries().at(otto).numbers.first().number, QStringLiteral("0304445556"));
    EXPECT_FALSE(store().classicEntries().at(otto).numbers.first().code.isEmpty()) << "the box wants a speed dial";
}

TEST_F(PhoneBookAddressBookTest, AFullOneNumberPhoneBookTakesNobody)
{
    classicBox(QStringLiteral("phonebook-old-full"), QStringLiteral("alt-geheim"));
    // The book holds 100 entries, so 98 leave room for exactly two.
    ASSERT_EQ(m_editor->model()->rowCount(), 98);
    // Three people would make 101. The batch is refused as a whole: the two who would fit are not
    // added either, as the row count of 98 below shows.
    dropPeople({QStringLiteral("bert"), QStringLiteral("meier-company"), QStringLiteral("anna-alt-office")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_editor->message() && m_editor->message()->isVisible(); }, WaitMs));
    EXPECT_EQ(m_editor->message()->windowTitle(), Localized::string(QStringLiteral("PhonebookFullTitle")));
    EXPECT_EQ(m_editor->message()->text(), Localized::string(QStringLiteral("PhonebookFullMsg")));
    EXPECT_EQ(m_editor->model()->rowCount(), 98);
    QTest::qWait(100);
    EXPECT_TRUE(store().changes().isEmpty());
    // Closes the message, so that the one checked at the end can come from Add.
    m_editor->message()->accept();

    // Two fit.
    const int loads = m_didLoad;
    // Calls the import directly, without a drag; the limit is checked on this way too, and 98 and
    // 2 make exactly 100.
    m_editor->importPeople({person(QStringLiteral("bert")), person(QStringLiteral("meier-company"))});
    settleClassic(loads);
    EXPECT_EQ(boxNames().size(), 100);
    // The hundredth is the last: Add says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_editor->model()->rowCount() == 100; }, WaitMs));
    m_editor->action(PhoneBookController::Action::Add)->trigger();
    // Add must refuse before an editing session starts, so no empty row is left behind.
    EXPECT_FALSE(m_editor->isEditing());
    ASSERT_NE(m_editor->message(), nullptr);
    EXPECT_EQ(m_editor->message()->windowTitle(), Localized::string(QStringLiteral("PhonebookFullTitle")));
}

TEST_F(PhoneBookAddressBookTest, ADroppedVCardFileAddsItsEntry)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // The folder lies outside the address book and the card has no UID, so the person can come
    // only from the dropped file itself.
    QTemporaryDir elsewhere;
    writeCard(elsewhere.path(), QStringLiteral("fremd.vcf"),
              "N:Fremd;Frieda;;;\r\nFN:Frieda Fremd\r\nTEL;TYPE=CELL:+49 171 2223334\r\n");
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("fremd.vcf")))});
    // Taken before the drop, so that the load which follows the change can be told from earlier
    // ones.
    const int loads = m_didLoad;
    EXPECT_TRUE(drop(data));
    settleClassic(loads);
    const int frieda = boxNames().indexOf(QStringLiteral("Frieda Fremd"));
    ASSERT_GE(frieda, 0);
    const QList<FakePhoneNumber> numbers = store().classicEntries().at(frieda).numbers;
    // The number is stored in national form: "+49 171 2223334" becomes "01712223334", with 0 for
    // the country code and without spaces. The card's CELL type becomes "mobile".
    EXPECT_TRUE(std::any_of(numbers.cbegin(), numbers.cend(), [](const FakePhoneNumber &number) {
        return number.type == QLatin1String("mobile") && number.number == QLatin1String("01712223334");
    }));

    // Text that is no vCard is not taken.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("Frieda"));
    EXPECT_FALSE(drop(text));
}

// A TR-064 phone book is uploaded as a whole, so several people must be gathered into one upload.
// Names only need to be unique within the book they go to.
TEST_F(PhoneBookAddressBookTest, ImportingIntoATR064PhoneBookUploadsOnceWithNamesOfThatBook)
{
    tr064Box(QStringLiteral("phonebook-tr064-ids"));
    // While all are shown, people go to phone book 0, where "Anna Alt" is taken.
    m_editor->importPeople({person(QStringLiteral("anna-alt-office")), person(QStringLiteral("meier-company")),
                            person(QStringLiteral("bert"))});
    settleUploads();
    // The list holds the book id of an upload, so a single "0" means one upload, to book 0.
    EXPECT_EQ(imports(), QStringList{QStringLiteral("0")}) << "one upload for the three";
    const QStringList names = store().contactNames(QStringLiteral("0"));
    EXPECT_TRUE(names.contains(QStringLiteral("Anna Alt 1")));
    EXPECT_TRUE(names.contains(QStringLiteral("Meier")));
    EXPECT_TRUE(names.contains(QStringLiteral("Bert Beispiel")));
    EXPECT_FALSE(store().contactNames(QStringLiteral("2")).contains(QStringLiteral("Meier")));

    // One phone book shown: into that one, its own names counted ("Praxis" of book 2).
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().contains(QStringLiteral("Meier")); }, WaitMs));
    // The filter decides the target of the next import, not just which rows are visible.
    m_editor->filterContentWithID(2);
    m_editor->importPeople({person(QStringLiteral("anna-alt-office"))});
    settleUploads();
    EXPECT_EQ(imports().last(), QStringLiteral("2"));
    EXPECT_TRUE(store().contactNames(QStringLiteral("2")).contains(QStringLiteral("Anna Alt"))) << "no Anna Alt in book 2";
}

TEST_F(PhoneBookAddressBookTest, ThePickerIsSetUpForTheEditorAndItsChoiceImported)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    m_editor->orderFrontPeoplePicker();
    // The panel is a single shared instance. What the editor sets on it would stay for other users
    // of the panel, so it has to be taken back when the editor is deactivated.
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }, WaitMs));
    EXPECT_EQ(picker->clientWindow(), m_window);
    EXPECT_EQ(picker->message(), Localized::string(QStringLiteral("PhoneBookPickerMessage")));
    EXPECT_TRUE(picker->allowsMultipleSelection());
    EXPECT_TRUE(picker->properties().contains(QVXPeoplePickerPhoneProperty));
    EXPECT_EQ(picker->accessoryView(), m_editor->pickerAccessoryView());

    // Deactivating clears the accessory view and the message; activating puts the view back
    // without opening the picker again.
    m_editor->deactivate();
    EXPECT_EQ(picker->accessoryView(), nullptr);
    EXPECT_TRUE(picker->message().isEmpty());
    m_editor->activate();
    EXPECT_EQ(picker->accessoryView(), m_editor->pickerAccessoryView());

    // Setting the text filters the people at once, so a single row is left to choose.
    picker->searchField()->setText(QStringLiteral("Bert"));
    QAbstractItemView *people = picker->peopleView();
    ASSERT_EQ(people->model()->rowCount(), 1);
    people->setCurrentIndex(people->model()->index(0, 0));
    const int loads = m_didLoad;
    // Passes the picker's current choice to the editor directly instead of pressing a button in
    // the panel.
    m_editor->peopleChosen(*picker);
    settleClassic(loads);
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Bert Beispiel")));
}

} // namespace
