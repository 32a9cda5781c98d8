/*
 * Lets a test drive the phone-book editor by keyboard against a simulated box, wait for the result
 * and read it back. classicBox or tr064Box comes first: either makes the model, the phone book and
 * the window that the editor helpers then use. Input goes through the table or the edit bubble
 * into the phone book and on to the box while events are processed, so a test settles before it
 * compares the rows with the box's store. m_didLoad counts finished loads, which tells a new load
 * from an earlier one.
 */
#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/PhoneBook/PhoneBookBubbleOverlay.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"
#include "Parlovo/PhoneBook/PhoneBookEditBubble.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"
#include "Parlovo/TR064/TR064.h"
#include "Parlovo/UI/QVXWindowAnimation.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/Localized.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/PhoneBookTestSupport.h"
#include "tests/Library/TalvorenTools/FritzBox/PhoneBook/XhtmlPhoneBookPageLoader.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/VCardFixtures.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

// The editor in a window of its own, on a model of a simulated box, with the
// test address book and the desktop's effects recorded.
class PhoneBookEditorTest : public FritzBoxTest
{
protected:
    // An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so the full 20
    // seconds pass only when a wait fails.
    static constexpr int WaitMs = 20000;

    // The base fixture is set up first and torn down last, so everything set here lies within its
    // lifetime. Language, country and area code are fixed so that texts and numbers do not depend
    // on the machine's settings.
    void SetUp() override
    {
        FritzBoxTest::SetUp();
        Localized::setLanguage(QStringLiteral("en"));
        UserDefaults::standard()->setValue(QStringLiteral("QVXTelephoneCountry"), QStringLiteral("DE"));
        UserDefaults::standard()->setValue(QStringLiteral("QVXTelephoneAreaCode"), QStringLiteral("30"));
        // If the copy fails, SetUp ends here and googletest skips the test body but still runs
        // TearDown, which therefore has to cope with a window and a phone book that were never
        // made.
        ASSERT_TRUE(VCardFixtures::copyInto(m_cards.path()));
        AddressBook::shared()->setFolder(m_cards.path());
        DesktopServices::install(m_desktop);
    }

    // Goes from the outside in: input state, picker, window, deferred deletions, phone book,
    // subscriptions. The editor works on the phone book, so it has to be gone before the fixture
    // lets go of that.
    void TearDown() override
    {
        // A key sent with Shift leaves the application thinking it is held.
        if (m_window)
            QTest::keyRelease(m_window->windowHandle(), Qt::Key_Shift);
        // The panel is shared by the whole process and would stay open into the next test. Asking
        // whether it exists first avoids fetching one just to close it.
        if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
            QVXPeoplePickerPanel::sharedPeoplePickerPanel()->reject();
        // The editor is a child of the window and goes with it, so m_editor must not be used after
        // this. Deleting a null window does nothing.
        delete m_window;
        m_window = nullptr;
        // Objects given to deleteLater() wait for an event loop to take them. They are deleted
        // here by hand, while the phone book and the recorded desktop services are still there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_phoneBook.reset();
        m_subscriptions.clear();
        DesktopServices::install(nullptr);
        Localized::setLanguage(QString());
        FritzBoxTest::TearDown();
    }

    // A box analysed through its web pages, its classic page read by the XHTML loader.
    void classicBox(const QString &fixture, const QString &password)
    {
        // An ASSERT in a helper leaves only that helper. The test goes on unless it checks
        // HasFatalFailure() or wraps the call in ASSERT_NO_FATAL_FAILURE.
        m_model = modelFor(fixture);
        ASSERT_TRUE(m_model);
        storeBoxPassword(m_model, password);
        numberingOfBerlin();
        m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
        m_model->setStorageAnalyzed(true);
        makePhoneBook();
        // Has to be in place before the editor opens, because opening it starts the load that is
        // waited for below.
        m_phoneBook->setPageLoaderFactory([] { return std::make_unique<XhtmlPhoneBookPageLoader>(); });
        openEditorAndWaitForTheLoad();
    }

    // A TR-064 box with the phone books the box's TR-064 service lists, or, for
    // the phonebook-tr064 fixture, 0 "Telefonbuch" and 1 "Geschäftlich"; all read
    // before this returns.
    void tr064Box(const QString &fixture = QStringLiteral("phonebook-tr064"))
    {
        m_model = modelFor(fixture);
        ASSERT_TRUE(m_model);
        storeBoxPassword(m_model, QStringLiteral("geheim"));
        numberingOfBerlin();
        makePhoneBook();
        m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
        const QVariantList records = fixture == QLatin1String("phonebook-tr064")
                                         ? QVariantList{record(0, QStringLiteral("Telefonbuch")), record(1, QStringLiteral("Geschäftlich"))}
                                         : phoneBookListOfTheBox();
        m_model->setAvailablePhonebooks(records);
        // The editor's first load reads them all, and it shows all of them.
        openEditor();
        // Both sides have to be complete: the model holds a list for each record, and the table
        // shows the sum of their entries. With books of 2 and 3 entries this waits for 5 rows;
        // counting books alone could return before the table had caught up.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QMap<QString, QVariantList> books = m_model->tr064Phonebook();
                qsizetype entries = 0;
                for (const QVariantList &book : books)
                    entries += book.size();
                return books.size() == records.size() && m_editor->model()->rowCount() == entries;
            },
            WaitMs));
    }

    // The phone-book list as the box's TR-064 service answers it.
    QVariantList phoneBookListOfTheBox() const
    {
        // The same password that tr064Box stores for the model, so both log in alike.
        TR064 client(m_box->address().toString(), m_box->port(NetworkTargets::Port::TR064), QStringLiteral("geheim"));
        const Result<QVariantList> books = client.contactGetPhonebookList();
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. After a failure the caller goes on with an empty list.
        EXPECT_TRUE(books.ok()) << (books.ok() ? "" : qPrintable(books.error().toString()));
        return books.ok() ? *books : QVariantList();
    }

    // The id goes in twice, as text and as a number: record(1, name) holds "1" under one key and 1
    // under the other.
    static QVariantMap record(int id, const QString &name)
    {
        return {{QVXContactPhonebookID, QString::number(id)}, {QVXContactPhonebookIDValue, id}, {QVXContactPhonebookName, name}};
    }

    void numberingOfBerlin()
    {
        m_model->telephoneNumbering()->setTwoLetterCountryCode(QStringLiteral("DE"));
        m_model->telephoneNumbering()->setTelephoneAreaCode(QStringLiteral("30"));
    }

    // Needs m_model. The observer is registered for this model and captures the fixture, so
    // TearDown drops the subscription before the fixture goes.
    void makePhoneBook()
    {
        m_phoneBook = QVXFritzBoxPhoneBook::create(m_model);
        NotificationCenter &center = NotificationCenter::defaultCenter();
        m_subscriptions.push_back(center.addObserver(QVXFritzBoxPhoneBookDidLoadNotification, m_model.get(),
                                                     [this](const Notification &) { ++m_didLoad; }));
    }

    // Needs m_phoneBook. Key events go to the widget with the focus in the active window, so the
    // window has to be active before the editor is activated and the table takes the focus.
    void openEditor()
    {
        m_window = new QWidget;
        m_window->resize(900, 640);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_editor = new PhoneBookController(m_phoneBook, m_window);
        layout->addWidget(m_editor);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
        m_editor->activate();
        m_editor->table()->setFocus();
    }

    void openEditorAndWaitForTheLoad()
    {
        // Read before the editor opens, so that a load finishing inside openEditor() still counts
        // as new.
        const int before = m_didLoad;
        openEditor();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_didLoad > before && !m_phoneBook->isClassicLoadRunning(); }, WaitMs));
        QCoreApplication::processEvents();
    }

    // Waits until the queued classic changes are done and the phone book was read again.
    void settleClassic(int loadsBefore)
    {
        // loadsBefore is m_didLoad as read before the change. If it was 1, the count has to reach
        // 2; an empty queue alone would also be true before the new load has begun.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_phoneBook->pendingOperations() == 0 && m_didLoad > loadsBefore && !m_phoneBook->isClassicLoadRunning(); },
            WaitMs));
        QCoreApplication::processEvents();
    }

    // Waits until the uploads are done and the phone books read again.
    void settleUploads()
    {
        // An editor that is not busy satisfies this at once, so the upload has to be under way
        // before the call.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_editor->isBusy(); }, WaitMs));
        QCoreApplication::processEvents();
    }

    PhoneBookStore &store() const { return *m_box->service<WebInterfaceService>()->phoneBooks(); }
    QStringList boxNames() const { return classicNamesOf(store()); }

    // Uploads the box took, by phone-book id.
    QStringList imports() const
    {
        QStringList ids;
        for (const FirmwareCfgRequest &request : store().firmwareCfgRequests()) {
            // Uploads with another outcome are left out. A book uploaded twice appears twice, in
            // the order of the requests.
            if (request.outcome == FirmwareCfgRequest::Outcome::Imported)
                ids.append(request.fields.value(QStringLiteral("PhonebookId")));
        }
        return ids;
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (const PhoneBookRow &row : m_editor->model()->rows())
            names.append(row.entry.value(QVXPhoneBookNameKey).toString());
        return names;
    }

    // Gives the first match from the top; pass the book id when a name occurs in more than one
    // book. A missing row is recorded as a failure without ending the test, and the -1 returned is
    // no usable row.
    int rowNamed(const QString &name, std::optional<int> book = std::nullopt) const
    {
        const QList<PhoneBookRow> &rows = m_editor->model()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).entry.value(QVXPhoneBookNameKey).toString() == name && (!book || rows.at(i).bookIdValue == book))
                return i;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }

    void selectRow(int row)
    {
        m_editor->table()->setFocus();
        m_editor->table()->selectRow(row);
    }

    // Qt counts a row here only if it is selected in all its columns, and promises no order, so
    // sort before comparing several rows.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : m_editor->table()->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }

    // Null while no bubble is open. Ask again after each step instead of keeping the pointer.
    PhoneBookEditBubble *bubble() const { return m_editor->editBubble(); }

    // Waits for the bubble to have grown and taken the focus.
    bool waitForBubble()
    {
        return QTest::qWaitFor([&] { return bubble() && bubble()->isVisible() && bubble()->nameField()->hasFocus(); }, WaitMs);
    }

    // Opens the bubble of a row by keyboard: the row selected, Return.
    void editRow(int row)
    {
        selectRow(row);
        QTest::keyClick(m_editor->table(), Qt::Key_Return);
        ASSERT_TRUE(waitForBubble());
    }

    void addByKeyboard()
    {
        m_editor->table()->setFocus();
        QTest::keySequence(m_editor->table(), QKeySequence::New);
        ASSERT_TRUE(waitForBubble());
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { WidgetTesting::press(key, modifiers); }
    static void type(const QString &text) { WidgetTesting::type(text); }

    // Puts the focus into a field of the bubble and replaces its text as typed.
    void retype(const QString &keyPath, const QString &text)
    {
        // The bubble has to be open already, as it is after editRow() or addByKeyboard().
        QLineEdit *field = bubble()->lineEdit(keyPath);
        ASSERT_NE(field, nullptr) << keyPath.toStdString();
        field->setFocus();
        field->selectAll();
        // Typing an empty text would send no key at all and leave the old text standing. Backspace
        // removes the selection as a user would.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            type(text);
    }

    QString messageText() const
    {
        return m_editor->message() ? m_editor->message()->text() : QString();
    }

    // Members go in reverse order, so this folder of copied cards is removed after the members
    // declared below it.
    QTemporaryDir m_cards;
    TemporaryEnvironment m_environment;
    // Shared with DesktopServices from SetUp to TearDown, so a test can read here what the editor
    // asked of the desktop.
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<QVXFritzBox> m_model;
    std::shared_ptr<QVXFritzBoxPhoneBook> m_phoneBook;
    std::vector<Subscription> m_subscriptions;
    std::atomic<int> m_didLoad{0};
    QWidget *m_window = nullptr;
    // Owned by m_window through its parent; never delete it directly.
    PhoneBookController *m_editor = nullptr;
};
