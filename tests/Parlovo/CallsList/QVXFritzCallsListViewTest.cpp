// The calls list: its kinds, its search, the icons, the export, refreshing
// from the simulated box and deleting, worked by mouse and by keyboard.
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"

#include "tests/Parlovo/UI/ListView/ListViewTestSupport.h"
#include "tests/support/TestFiles.h"

#include "Library/TalvorenTools/CSV/CsvText.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/CallsList/CallsListImageTransformer.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/Store/StoreTableModel.h"
#include "Parlovo/UI/ListView/QVXDisplayNameDelegate.h"
#include "Platform/Localized.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using namespace WidgetTesting;

class CallsListTest : public ListViewTest
{
protected:
    // The list refers to the synchronisation and the manager, so it goes first, with its window if
    // it was shown. Running tasks may still use the synchronisation, so they are waited for before
    // it is destroyed. The manager is tested for null because a test need not call makeList().
    void TearDown() override
    {
        m_window.reset();
        m_ownedList.reset();
        if (m_manager)
            m_manager->waitForTasks(20000);
        m_calls.reset();
        ListViewTest::TearDown();
    }

    // The data manager for the box, the calls synchronisation without lookups, and the list.
    void makeList(const QString &fixture = QStringLiteral("webcalls"))
    {
        makeManager(fixture);
        m_model->setAnalysisDue(false);
        m_calls = std::make_unique<QVXCallsListSynchronisation>(*m_manager);
        // A starter that does nothing keeps new calls from setting off number lookups, which would
        // add tasks and could change the names under test.
        m_calls->setLookupStarter([](StoreContext &, const QList<EntryHandle> &, const QString &) {});
        m_ownedList = std::make_unique<QVXFritzCallsListViewController>(*m_manager, *m_calls);
        // A plain pointer that stays usable after show() has given the ownership away.
        m_list = m_ownedList.get();
    }
    void show()
    {
        // The window takes over the list and m_ownedList is empty afterwards, so show() can be
        // called once for each list made.
        showInWindow(m_ownedList.release());
    }

    // Inserts a call of 1 May 2024 at 10:minute. The minute decides the place in the list, since
    // newer calls come first, and has to lie between 0 and 59. The named arguments overwrite the
    // same keys in the additional values.
    EntryHandle call(const QString &type, const QString &name, const QString &number, int minute,
                     const QVariantMap &more = {})
    {
        QVariantMap values = more;
        values.insert(ListEntryKey::type, type);
        values.insert(ListEntryKey::name, name);
        values.insert(ListEntryKey::remotePhoneNumber, number);
        values.insert(ListEntryKey::date, QDateTime(QDate(2024, 5, 1), QTime(10, minute)));
        // Built from type, name and number without the minute, so two calls that agree in these
        // three would share an ID. Passing the three to one arg() call keeps a % in a name from
        // being taken for a placeholder.
        values.insert(ListEntryKey::uniqueId, QStringLiteral("%1;%2;%3").arg(type, name, number));
        return insert(StoreEntity::CallsListEntry, values);
    }

    // The values of one attribute in the order of the rows; a missing value becomes an empty
    // string.
    QStringList shown(const QString &key) const
    {
        QStringList values;
        for (const EntryHandle &entry : m_list->shownEntries())
            values.append(m_manager->managedObjectContext().value(entry, key).toString());
        return values;
    }

    bool settle()
    {
        // Asks with a zero timeout again and again instead of blocking, so the event loop keeps
        // running and results meant for this thread can arrive. The extra round of events
        // afterwards handles what the last task posted.
        const bool ended = QTest::qWaitFor([&] { return m_manager->waitForTasks(0); }, 20000);
        QCoreApplication::processEvents();
        return ended;
    }

    std::unique_ptr<QVXCallsListSynchronisation> m_calls;
    std::unique_ptr<QVXFritzCallsListViewController> m_ownedList;
    QVXFritzCallsListViewController *m_list = nullptr;
};

TEST_F(CallsListTest, EachKindOfTheSourceListShowsItsCalls)
{
    makeList();
    call(QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("0301111"), 1);
    call(QStringLiteral("2"), QStringLiteral("Bernd"), QStringLiteral("0302222"), 2);
    call(QStringLiteral("3"), QStringLiteral("Carla"), QStringLiteral("0303333"), 3);
    call(QStringLiteral("4"), QStringLiteral("Dora"), QStringLiteral("0304444"), 4);
    struct Case
    {
        int identifier;
        QStringList types; // newest first
    };
    // The identifiers of the source list are not the call types: 2 shows type 3, and 3 shows type
    // 2. Identifier 0 and an unknown one such as 9 show everything.
    const QList<Case> cases{
        {0, {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}},
        {1, {QStringLiteral("1")}},
        {2, {QStringLiteral("3")}},
        {3, {QStringLiteral("2")}},
        {4, {QStringLiteral("4")}},
        {9, {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}},
    };
    for (const Case &c : cases) {
        m_list->filterContentWithID(c.identifier);
        EXPECT_EQ(shown(ListEntryKey::type), c.types) << c.identifier;
    }
    // A kind and a search together.
    m_list->filterContentWithID(3);
    m_list->onSearch(QStringLiteral("anna"));
    EXPECT_TRUE(shown(ListEntryKey::type).isEmpty());
    m_list->filterContentWithID(0);
    EXPECT_EQ(shown(ListEntryKey::name), QStringList{QStringLiteral("Anna")});
}

TEST_F(CallsListTest, TheSearchFindsNamesAndNumbers)
{
    makeList();
    call(QStringLiteral("1"), QStringLiteral("Jürgen Müller"), QStringLiteral("01712345678"), 1);
    call(QStringLiteral("2"), QStringLiteral("Bäckerei"), QStringLiteral("0301234567"), 2);
    call(QStringLiteral("3"), QString(), QStringLiteral("004903012345"), 3);
    call(QStringLiteral("3"), QString(), QStringLiteral("08930123"), 4);
    // Matches anywhere in the number: 004903012345 contains 0301 after its country code, while
    // 08930123 has 9301 and is left out.
    m_list->onSearch(QStringLiteral("0301"));
    EXPECT_EQ(shown(ListEntryKey::remotePhoneNumber), (QStringList{QStringLiteral("004903012345"), QStringLiteral("0301234567")}));
    // Neither case nor umlauts matter, so MULLER finds Müller.
    m_list->onSearch(QStringLiteral("MULLER"));
    EXPECT_EQ(shown(ListEntryKey::name), QStringList{QStringLiteral("Jürgen Müller")});
    // The words are looked for separately and may match different columns, here the name and the
    // number.
    m_list->onSearch(QStringLiteral("jurgen 0171"));
    EXPECT_EQ(shown(ListEntryKey::name), QStringList{QStringLiteral("Jürgen Müller")});
    // Both words must match the same call. Other calls contain 0301, but not Jürgen's.
    m_list->onSearch(QStringLiteral("jurgen 0301"));
    EXPECT_TRUE(shown(ListEntryKey::name).isEmpty());
}

TEST_F(CallsListTest, EachKindHasItsIconAndOthersNone)
{
    // The type has to be text: the number 3 gets no icon although the string 3 does, and neither
    // does an empty value.
    const QList<std::pair<QVariant, QString>> cases{
        {QStringLiteral("1"), QStringLiteral("ReceiveSuccessTemplate")},
        {QStringLiteral("2"), QStringLiteral("ReceiveNoSuccessTemplate")},
        {QStringLiteral("3"), QStringLiteral("SendSuccessTemplate")},
        {QStringLiteral("4"), QStringLiteral("SendNoSuccessTemplate")},
        {QStringLiteral("9"), QString()},
        {QStringLiteral("x"), QString()},
        {3, QString()},
        {QVariant(), QString()},
    };
    for (const auto &[type, image] : cases) {
        EXPECT_EQ(CallsListImageName(type), image) << qPrintable(type.toString());
        EXPECT_EQ(CallsListImageTransformer(type).isNull(), image.isEmpty()) << qPrintable(type.toString());
    }

    // In the table: the icon, and its kind as text for tool tips and screen readers.
    makeList();
    // The later minute puts this call in row 0 and the one of unknown kind in row 1.
    call(QStringLiteral("2"), QStringLiteral("Bernd"), QStringLiteral("0302222"), 2, {{ListEntryKey::duration, 0}});
    call(QStringLiteral("9"), QStringLiteral("Nine"), QStringLiteral("0309999"), 1);
    const QVXListProxyModel *model = m_list->listModel();
    const int kind = model->store().column(ListEntryKey::type);
    EXPECT_FALSE(qvariant_cast<QIcon>(model->index(0, kind).data(Qt::DecorationRole)).isNull());
    EXPECT_EQ(model->index(0, kind).data(Qt::AccessibleTextRole).toString(), Localized::string(QStringLiteral("CallsKind2")));
    // The cell offers no display text, so the raw type code does not appear next to the icon.
    EXPECT_FALSE(model->index(0, kind).data(Qt::DisplayRole).isValid());
    EXPECT_TRUE(qvariant_cast<QIcon>(model->index(1, kind).data(Qt::DecorationRole)).isNull());
    // A duration of zero is written out in full and does not leave the cell empty.
    EXPECT_EQ(model->index(0, model->store().column(ListEntryKey::duration)).data(), QStringLiteral("00:00:00"));
}

TEST_F(CallsListTest, TheExportWritesTheSelectedCallsAsTheyStand)
{
    makeList();
    show();
    // The name holds the separator and a line break, so it survives only if the export quotes the
    // field and the reader puts it together again.
    const EntryHandle semicolon = call(QStringLiteral("1"), QStringLiteral("Müller; Söhne\nGmbH"), QStringLiteral("0301"), 1,
                                       {{ListEntryKey::duration, 65}});
    call(QStringLiteral("3"), QStringLiteral("Not selected"), QStringLiteral("0302"), 2);
    m_list->selectEntries({semicolon});
    QTemporaryDir folder;

    // Cancelled: nothing is written.
    m_list->onSave();
    ASSERT_TRUE(waitForFileDialog());
    EXPECT_TRUE(fileDialog()->selectedFiles().value(0).endsWith(QStringLiteral("Untitled.csv")));
    dismissFileDialog();
    ASSERT_TRUE(settle());
    // Checked after settling, so that a write started in spite of the cancelled dialog would have
    // had time to leave a file.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    m_list->onSave();
    ASSERT_TRUE(waitForFileDialog());
    const QString path = folder.filePath(QStringLiteral("Anrufe.csv"));
    choose(path);
    // The export does not finish within choose(). The file can appear before its content is
    // complete, so the tasks are waited for as well before it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }));
    ASSERT_TRUE(settle());
    const Result<QList<QStringList>> records = CsvText::readRecords(QString::fromUtf8(TestFiles::read(path)), u';');
    ASSERT_TRUE(records.ok());
    // One record comes before the selected call, and the call that was not selected is missing. A
    // line break taken for the end of a record would raise the count.
    ASSERT_EQ(records->size(), 2);
    EXPECT_EQ(records->at(1).value(2), QStringLiteral("Müller; Söhne\nGmbH"));
    // The duration is exported as plain seconds, not as the 00:01:05 of the table.
    EXPECT_EQ(records->at(1).value(6), QStringLiteral("65"));
    EXPECT_EQ(messageBox(), nullptr);
}

TEST_F(CallsListTest, AFailedExportIsShown)
{
    makeList();
    show();
    m_list->selectEntries({call(QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("0301"), 1)});
    QTemporaryDir folder;
    m_list->onSave();
    ASSERT_TRUE(waitForFileDialog());
    // The folder gone was never created, so the file cannot be written although the dialog
    // accepted the name.
    choose(folder.filePath(QStringLiteral("gone/Anrufe.csv")));
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_TRUE(messageBox()->text().contains(QStringLiteral("Anrufe.csv"))) << qPrintable(messageBox()->text());
    // Shown by the list, not handed to the manager's delegate as well.
    EXPECT_TRUE(m_presented->errors.isEmpty());
}

TEST_F(CallsListTest, TheProposedNameIsInTheUsersLanguage)
{
    // The name is looked up at each call, so a change of language takes effect without a new list.
    Localized::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(QVXFritzCallsListViewController::proposedExportName(), QStringLiteral("Ohne Titel.csv"));
    Localized::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(QVXFritzCallsListViewController::proposedExportName(), QStringLiteral("Untitled.csv"));
    Localized::setLanguage(QString());
}

TEST_F(CallsListTest, ARefreshShowsTheBoxsCallsNewestFirst)
{
    makeList(QStringLiteral("webcalls"));
    storeBoxPassword(m_model, QStringLiteral("geheim"));
    // Has to be watching before the analysis type is set, because that already starts loading the
    // calls.
    QSignalSpy shownChanges(m_list, &QVXListView::shownEntriesChanged);
    m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
    // Lets the posted start of the loading run first; otherwise settle() could find no task yet
    // and return too early.
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle());
    // The empty name in the middle is a call for which the box knows just the number.
    EXPECT_EQ(shown(ListEntryKey::name),
              (QStringList{QStringLiteral("Anonym"), QString(), QStringLiteral("Bäckerei Müller")}));
    EXPECT_FALSE(shownChanges.isEmpty());

    // The refresh the list asks for adds what the box lists meanwhile.
    QByteArray csv = m_box->fixture().read(QStringLiteral("calls/FRITZ!Box_Anrufliste.csv")).value_or(QByteArray());
    // The new line stands at the end of the file and still comes out on top, so the order follows
    // the date and not the position in the file. Its 0:01 counts as one minute.
    csv.append("1;17.06.10 08:00;Neu;0301999;Fon 1;987654;0:01\r\n");
    // This changes just what the box will answer; the list does not learn of it until the refresh.
    m_box->service<WebInterfaceService>()->callsListFile()->setContent(csv, "text/csv");
    m_list->perform(QVXListAction::Refresh);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown(ListEntryKey::name).value(0), QStringLiteral("Neu"));
    // Two, five and one minutes, in seconds: 120 + 300 + 60 = 480.
    EXPECT_EQ(m_list->durationOfShown(), 2 * 60 + 5 * 60 + 60);
}

TEST_F(CallsListTest, TheBoxsTR064ListIsShownToo)
{
    makeList(QStringLiteral("tr064"));
    storeBoxPassword(m_model, QStringLiteral("tr064-geheim"));
    m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeTR064);
    // The simulated box listens on a port of its own, so the model has to be told which one before
    // the refresh.
    m_model->setTr064Port(m_box->port(NetworkTargets::Port::TR064));
    m_model->setBoxType(84);
    m_model->setMajorVersion(5);
    m_model->setMinorVersion(50);
    m_list->perform(QVXListAction::Refresh);
    ASSERT_TRUE(settle());
    ASSERT_EQ(m_list->shownEntries().size(), 5);
    m_list->filterContentWithID(3);
    EXPECT_EQ(shown(ListEntryKey::name), QStringList{QStringLiteral("Café „Zur Post“ €")});
    // The kind has to be set back first, or the search would be limited to the calls of identifier
    // 3.
    m_list->filterContentWithID(0);
    m_list->onSearch(QStringLiteral("jurgen"));
    EXPECT_EQ(m_list->shownEntries().size(), 2);
}

TEST_F(CallsListTest, DeletingSaysThatTheBoxsCallsComeBack)
{
    makeList();
    show();
    const EntryHandle anna = call(QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("0301"), 1);
    const EntryHandle bernd = call(QStringLiteral("2"), QStringLiteral("Bernd"), QStringLiteral("0302"), 2);
    m_list->selectEntries({anna});
    m_list->onDelete();
    ASSERT_TRUE(waitForMessageBox());
    // Compared before the language is switched, because the box was filled with the text of the
    // language in force when it opened.
    EXPECT_EQ(messageBox()->text(), Localized::string(QStringLiteral("DeleteCallsObjectsFilesMessageText")));
    Localized::setLanguage(QStringLiteral("en"));
    EXPECT_TRUE(Localized::string(QStringLiteral("DeleteCallsObjectsFilesMessageText")).contains(QStringLiteral("come back")));
    Localized::setLanguage(QString());
    // The default button is the one that confirms, so a click deletes the selected call.
    messageBox()->defaultButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(context().isAlive(anna));
    EXPECT_TRUE(context().isAlive(bernd));
    // No pending changes means the deletion has been saved and not merely made in memory.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(CallsListTest, DurationsOfTheCallsShownAndSelected)
{
    makeList();
    const EntryHandle anna = call(QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("0301"), 1, {{ListEntryKey::duration, 65}});
    call(QStringLiteral("2"), QStringLiteral("Bernd"), QStringLiteral("0302"), 2, {{ListEntryKey::duration, 0}});
    const EntryHandle carla = call(QStringLiteral("3"), QStringLiteral("Carla"), QStringLiteral("0303"), 3, {{ListEntryKey::duration, 3600}});
    // 65 + 0 + 3600 seconds.
    EXPECT_EQ(m_list->durationOfShown(), 3665);
    m_list->selectEntries({anna, carla});
    // The same sum as for the whole list, since the call left out lasted zero seconds.
    EXPECT_EQ(m_list->durationOfSelected(), 3665);
    // The total follows the rows shown, so the search leaves Anna's 65 seconds.
    m_list->onSearch(QStringLiteral("anna"));
    EXPECT_EQ(m_list->durationOfShown(), 65);
}

TEST_F(CallsListTest, UnreadNamesAreBoldAndLabelsInThePlaceholderColour)
{
    makeList();
    call(QStringLiteral("2"), QStringLiteral("Anna"), QStringLiteral("0301"), 1,
         {{ListEntryKey::addressbookLabel, QStringLiteral("mobile")}, {ListEntryKey::unread, true}});
    QVXListProxyModel *model = m_list->listModel();
    const QModelIndex name = model->index(0, model->store().displayNameColumn());
    const DisplayName shownName = qvariant_cast<DisplayName>(name.data(StoreTableModel::DisplayNameRole));
    // The name is one run and the address book label the other. The ASSERT protects the two
    // accesses by index below.
    ASSERT_EQ(shownName.runs().size(), 2);
    EXPECT_TRUE(shownName.runs().at(0).bold);
    EXPECT_TRUE(shownName.runs().at(1).grey);

    // As drawn: the label's letters in the placeholder colour, the name's in the text colour.
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        QVXDisplayNameDelegate delegate;
        QImage image(300, 24, QImage::Format_ARGB32_Premultiplied);
        // The ground is painted in the base colour first, so whatever differs from it afterwards
        // is text.
        image.fill(palette.color(QPalette::Base));
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = palette;
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        option.font = QApplication::font();
        delegate.paint(&painter, option, name);
        // Painting has to be finished before the pixels are read from the image.
        painter.end();
        // The width of the name in bold plus a few pixels for the margin, as an estimate of where
        // the name ends and the label begins.
        const int split = QFontMetrics([] { QFont bold = QApplication::font(); bold.setBold(true); return bold; }())
                              .horizontalAdvance(QStringLiteral("Anna")) + 4;
        // Finds the pixel in a range of columns whose lightness is furthest from the ground.
        // Smoothed edges mix text and ground, so the furthest pixel comes closest to the real text
        // colour. The distance is absolute, so this also works in the dark palette, where the text
        // is lighter than the ground.
        auto darkestInk = [&](int from, int to) {
            QColor ink = palette.color(QPalette::Base);
            int strongest = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = from; x < to; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    const int distance = std::abs(pixel.lightness() - palette.color(QPalette::Base).lightness());
                    if (distance > strongest) {
                        strongest = distance;
                        ink = pixel;
                    }
                }
            }
            return ink;
        };
        EXPECT_TRUE(near(darkestInk(0, split), palette.color(QPalette::Text), 40));
        // The placeholder colour may be see-through (Fusion's): as it shows on the ground.
        const QColor placeholder = palette.color(QPalette::PlaceholderText);
        // Mixes the colour with the ground by its alpha: at 0.5, a channel of 0 over a ground of 1
        // shows as 0.5.
        const QColor ground = palette.color(QPalette::Base);
        const qreal alpha = placeholder.alphaF();
        const QColor shown = QColor::fromRgbF(placeholder.redF() * alpha + ground.redF() * (1 - alpha),
                                              placeholder.greenF() * alpha + ground.greenF() * (1 - alpha),
                                              placeholder.blueF() * alpha + ground.blueF() * (1 - alpha));
        // Starts a little after the split so that no pixel of the bold name is counted as part of
        // the label.
        EXPECT_TRUE(near(darkestInk(split + 4, 200), shown, 40));
    }
}

TEST_F(CallsListTest, WorkedByKeyboardAlone)
{
    makeList();
    show();
    const EntryHandle anna = call(QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("0301"), 1);
    QVXQLTableView *table = m_list->tableView();
    m_field->setFocus();
    // The test starts in the search field, and a single Tab has to lead to the table.
    QTest::keyClick(m_field, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    // Nothing is selected yet, so Down lands on the only call.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{anna});
    // Space and Return do nothing a call list has: no preview, nothing to open.
    QTest::keyClick(table, Qt::Key_Space);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(m_desktop->openedUrls.isEmpty());
    EXPECT_EQ(messageBox(), nullptr);
    // The Menu key: export from the menu by keyboard.
    QTest::keyClick(table, Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->contextMenu()->isVisible(); }));
    // Save has to be the first entry, because one Down and Return below are meant to hit it.
    EXPECT_EQ(m_list->contextMenu()->actions().value(0), m_list->action(QVXListAction::Save));
    QTest::keyClick(m_list->contextMenu(), Qt::Key_Down);
    QTest::keyClick(m_list->contextMenu(), Qt::Key_Return);
    ASSERT_TRUE(waitForFileDialog());
    QTest::keyClick(fileDialog(), Qt::Key_Escape);
    // The next key goes to the table, so the dialog has to be gone before it is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileDialog() == nullptr; }));
    // Delete asks; Return deletes.
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(waitForMessageBox());
    QTest::keyClick(messageBox(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(context().isAlive(anna));
    // The message box took the focus away. With it back in the table, Tab has to move on to the
    // next widget and not from cell to cell, or a keyboard user could not leave.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
}

} // namespace
