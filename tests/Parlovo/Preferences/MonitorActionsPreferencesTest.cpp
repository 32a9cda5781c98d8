// The call scripts' page: settings per script, adding, editing and deleting scripts.
#include "Parlovo/Preferences/QVXMonitorActionsPreferences.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/Preferences/QVXCheckList.h"
#include "Parlovo/Preferences/QVXMonitorActionImport.h"
#include "Parlovo/Preferences/QVXMonitorActionSettings.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/Paths.h"
#include "tests/Parlovo/Preferences/PreferencesTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Checks the page that lists call scripts, from the ticks stored per script path to the files
// copied into and deleted from the user's folder. The list comes from the call monitor, whose
// scripts are replaced by FolderScripts, which reads the folders; a script therefore shows only
// while m_application has a monitor. SetUp prepares the box first, then the numbering and the
// monitor that depend on it. Tests write files and settings before the first call of page(), which
// builds the page. Adding runs through the event loop, so add() waits for its end, answers
// questions on the way and leaves the failures in m_failures.
const QByteArray Hello = "function fritzBoxConnection(from, given) {\n  application.log(\"hello \" + from);\n}\n";

// The call scripts the monitor lists: those of the folders.
class FolderScripts final : public QVXFritzMonitorCallScripts
{
public:
    // Does nothing, since no test here lets a call come in; the page needs just the list.
    void runScriptsForConnection(const QVariantMap &) override {}
    // Reads the folders at each call, so a script copied or deleted during a test appears or
    // vanishes without a new monitor.
    QStringList monitorActionsInstalled() const override { return MonitorActionsFolders::installedScripts(); }
};

// Lets an expected entry be written in place; the parentheses of the call keep its commas from
// splitting the arguments of the test macros.
QVariantMap entryWith(std::initializer_list<std::pair<const QString, QVariant>> values) { return QVariantMap(values); }

TEST(QVXMonitorActionSettings, AnEntryKeepsOnlyWhatIsSetAndWhatItDoesNotKnow)
{
    QVXMonitorAction action;
    action.path = QStringLiteral("/a.js");
    const QVariantMap stored = entryWith({{QStringLiteral("ignoreInbound"), true},
                                          {QStringLiteral("msnsIgnored"), QStringList{"1"}},
                                          {QStringLiteral("custom"), 7}});
    // The action has everything off, so ignoreInbound and msnsIgnored, which the settings know,
    // are dropped, while the unknown custom stays. isEnabled is written even when it is false.
    EXPECT_EQ(QVXMonitorActionSettings::entry(stored, action),
              entryWith({{QStringLiteral("isEnabled"), false}, {QStringLiteral("custom"), 7}}));

    action.enabled = true;
    action.ignoreOutbound = true;
    action.msnsIgnored = {QStringLiteral("0301")};
    action.extensionsIgnored = {QStringLiteral("5")};
    // Starting from an empty entry, ignoreInbound is absent because it is false, not stored as
    // false.
    EXPECT_EQ(QVXMonitorActionSettings::entry({}, action),
              entryWith({{QStringLiteral("isEnabled"), true},
                         {QStringLiteral("ignoreOutbound"), true},
                         {QStringLiteral("msnsIgnored"), QStringList{"0301"}},
                         {QStringLiteral("extensionsIgnored"), QStringList{"5"}}}));

    // Two installed scripts but an entry for the first alone: the order follows the installed
    // paths, and the second one gets defaults.
    const QList<QVXMonitorAction> read = QVXMonitorActionSettings::actions(
        {QStringLiteral("/a.js"), QStringLiteral("/b.js")},
        {{QStringLiteral("/a.js"), QVXMonitorActionSettings::entry({}, action)}});
    // The name is the file name without its ending, and the description is empty. The flags in
    // order are enabled, ignoring inbound and ignoring outbound.
    EXPECT_EQ(read.first(), (QVXMonitorAction{"/a.js", "a", {}, true, false, true, {"0301"}, {"5"}}));
    EXPECT_EQ(read.last(), (QVXMonitorAction{"/b.js", "b", {}, false, false, false, {}, {}})) << "no entry: off";
}

class MonitorActionsPreferencesTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // The tests rely on this stock: two numbers, 0301234567 being the first, and one phone,
        // Kitchen, with device value 0.
        m_application.box = QVXFritzBox::create();
        m_application.box->setAvailableMSN({QVariantMap{{QVXFritzBoxFonMSNValueKey, QStringLiteral("0301234567")}},
                                            QVariantMap{{QVXFritzBoxFonMSNValueKey, QStringLiteral("030555001")}}});
        m_application.box->setAvailablePhonePorts(
            {QVariantMap{{QVXFritzBoxFonPortNameKey, QStringLiteral("Kitchen")}, {QVXFritzBoxDeviceKey, QStringLiteral("0")}}});
        // With CAPI present the list of extensions gets the value 5 after the phone ports.
        m_application.capi = true;
        m_application.numberingRules = m_application.box->telephoneNumbering();
        // Needs the box from above, as the monitor takes its numbering.
        startMonitor();
        // Stands for the folder from which the user picks files. It ends in a slash, so tests
        // append the bare file name.
        m_chosen = m_folder.path() + QStringLiteral("/");
    }

    void TearDown() override
    {
        m_page.reset();
        // Released after the page, which was built on the application that holds this monitor, and
        // before the base fixture.
        m_application.callMonitor.reset();
        PreferencesTest::TearDown();
    }

    void startMonitor()
    {
        std::unique_ptr<QVXFritzMonitor> monitor =
            QVXFritzMonitor::fritzMonitorWithHost(QStringLiteral("127.0.0.1"), m_application.box->telephoneNumbering());
        // A failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(monitor);
        // The scripts are set before the application gets the monitor, so the list is complete
        // when the page hears of it.
        monitor->setCallScripts(std::make_shared<FolderScripts>());
        m_application.setMonitor(std::move(monitor));
    }

    QVXMonitorActionsPreferences &page()
    {
        // Built at first use, so scripts and settings written before are there when the page fills
        // its list.
        if (!m_page) {
            m_page = std::make_unique<QVXMonitorActionsPreferences>(m_application);
            m_page->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        }
        return *m_page;
    }

    static void write(const QString &path, const QByteArray &content)
    {
        // Makes the folder when it is missing, so tests can write into script folders that do not
        // exist yet.
        ASSERT_TRUE(Paths::ensureFolder(QFileInfo(path).absolutePath()).ok());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        // A missing file and an empty one both give an empty result; tests that care check for
        // existence separately.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString installed(const QString &name) const { return MonitorActionsFolders::userFolder() + QLatin1Char('/') + name; }
    // Reads the settings anew at each call, so it shows what is stored and not what the page
    // displays.
    QVariantMap entryOf(const QString &path) const { return settings().dictionaryValue(QVXMonitorActionsKey).value(path).toMap(); }

    // Adds the files and waits until every one is dealt with; questions are answered by `answer`.
    QStringList add(const QStringList &files, const std::function<void(QMessageBox &)> &answer = {})
    {
        // Held by a guarded pointer because the import goes away once it is done, possibly while
        // the loop below still asks for it.
        QPointer<QVXMonitorActionImport> import = page().addFiles(files);
        EXPECT_TRUE(import);
        if (!import)
            return {};
        // Attached after addFiles() has returned, so this counts on the end being reported later,
        // from the event loop.
        QSignalSpy finished(import.get(), &QVXMonitorActionImport::finished);
        // The import is checked first, as the wait may evaluate this after it is gone.
        const auto asking = [&] { return import && import->question() && import->question()->isVisible(); };
        while (finished.isEmpty()) {
            // Each round ends with the import finished or with a question on screen, and waits up
            // to ten seconds for either. Several questions in one import are answered round by
            // round.
            if (!QTest::qWaitFor([&] { return !finished.isEmpty() || asking(); }, 10000))
                break;
            if (finished.isEmpty() && answer)
                answer(*import->question());
            else if (finished.isEmpty())
                break;
        }
        EXPECT_EQ(finished.size(), 1);
        if (finished.isEmpty())
            return {};
        // The signal carries the installed paths first and the failures last. The failures go into
        // the member because the return value is taken by the paths.
        m_failures = finished.first().last().toStringList();
        return finished.first().first().toStringList();
    }

    static void press(QMessageBox &box, const QString &title)
    {
        // Buttons are found by the text they show, so the title must be the exact localized one.
        for (QAbstractButton *button : box.buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        // Marks the test as failed but does not stop it; the box stays open.
        ADD_FAILURE() << "no button " << qPrintable(title);
    }

    QTemporaryDir m_folder;
    QString m_chosen;
    QStringList m_failures;
    std::unique_ptr<QVXMonitorActionsPreferences> m_page;
};

TEST_F(MonitorActionsPreferencesTest, TicksAreSavedAndSettingsOfNumbersNotListedStay)
{
    const QString script = installed(QStringLiteral("Hello.js"));
    write(script, Hello);
    // 0899999 and extension 9: of another box, or not reported this time.
    ASSERT_TRUE(settings().setValue(QVXMonitorActionsKey,
                                    QVariantMap{{script, entryWith({{QStringLiteral("isEnabled"), true},
                                                                    {QStringLiteral("msnsIgnored"), QStringList{"0899999"}},
                                                                    {QStringLiteral("extensionsIgnored"), QStringList{"9"}}})}})
                    .ok());
    page().selectAction(script);
    ASSERT_EQ(page().actions().size(), 1);
    // The tick in the list of scripts is isEnabled; the ticks in the other lists mean the opposite
    // of the stored values, which name what is ignored.
    EXPECT_EQ(page().actionList()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(page().extensionsList()->values(), (QStringList{"0", "5"})) << "Kitchen, then Capi Fax";

    QVXCheckList *numbers = page().numbersList();
    numbers->setFocus();
    numbers->setCurrentRow(0);
    // Row 0 is 0301234567. Space takes its tick away, so it joins the ignored numbers behind
    // 0899999, which has no row but must survive.
    QTest::keyClick(numbers, Qt::Key_Space);
    EXPECT_EQ(entryOf(script).value(QStringLiteral("msnsIgnored")).toStringList(), (QStringList{"0899999", "0301234567"}));
    QTest::keyClick(numbers, Qt::Key_Space);
    // Ticking it again removes just this number; rebuilding the value from the rows alone would
    // have lost 0899999.
    EXPECT_EQ(entryOf(script).value(QStringLiteral("msnsIgnored")).toStringList(), QStringList{"0899999"});

    QVXCheckList *extensions = page().extensionsList();
    extensions->setFocus();
    // Found by its value and not by its row, so the order of the extensions does not matter here.
    extensions->setCurrentItem(extensions->itemWithValue(QStringLiteral("5")));
    QTest::keyClick(extensions, Qt::Key_Space);
    EXPECT_EQ(entryOf(script).value(QStringLiteral("extensionsIgnored")).toStringList(), (QStringList{"9", "5"}));

    QTest::mouseClick(page().ignoreInboundBox(), Qt::LeftButton);
    // Switched on, the key is stored as true; the second click takes the key away, which means the
    // same as false.
    EXPECT_TRUE(entryOf(script).value(QStringLiteral("ignoreInbound")).toBool());
    QTest::mouseClick(page().ignoreInboundBox(), Qt::LeftButton);
    EXPECT_FALSE(entryOf(script).contains(QStringLiteral("ignoreInbound"))) << "removed, not NO";

    // Switched off in the list, with Space.
    page().actionList()->setFocus();
    page().actionList()->setCurrentRow(0);
    QTest::keyClick(page().actionList(), Qt::Key_Space);
    EXPECT_FALSE(entryOf(script).value(QStringLiteral("isEnabled")).toBool());
    // Unlike the ignore flags, isEnabled stays in the entry when it is off, so the key must still
    // be there with false.
    EXPECT_TRUE(entryOf(script).contains(QStringLiteral("isEnabled")));
}

TEST_F(MonitorActionsPreferencesTest, AnEntryWithTheOldKeyShowsItsTicksAndIsRewritten)
{
    const QString script = installed(QStringLiteral("Old.js"));
    write(script, Hello);
    // This path is not installed and so is not listed. All entries share one dictionary, and
    // rewriting one must not drop the others.
    const QString other = QStringLiteral("/gone/Other.js");
    ASSERT_TRUE(settings().setValue(QVXMonitorActionsKey,
                                    QVariantMap{{script, entryWith({{QStringLiteral("isEnabled"), true},
                                                                    {QStringLiteral("QVXExtensionsNotMonitored"), QStringList{"0"}}})},
                                                {other, entryWith({{QStringLiteral("isEnabled"), false}})}})
                    .ok());
    page().selectAction(script);
    // The value under the old key is read as an ignored extension, so Kitchen has no tick.
    EXPECT_FALSE(page().extensionsList()->isTicked(QStringLiteral("0")));
    EXPECT_TRUE(page().extensionsList()->isTicked(QStringLiteral("5")));
    // No tick was touched: showing the script is enough to move the value to the new key, and the
    // old key is gone.
    EXPECT_EQ(entryOf(script), entryWith({{QStringLiteral("isEnabled"), true}, {QStringLiteral("extensionsIgnored"), QStringList{"0"}}}));
    EXPECT_EQ(entryOf(other), entryWith({{QStringLiteral("isEnabled"), false}})) << "other scripts' entries stay";
}

TEST_F(MonitorActionsPreferencesTest, AScriptIsAddedIntoTheUsersFolderWhichIsMadeWhenMissing)
{
    // Makes sure that the folder is really absent, since the import has to create it.
    ASSERT_FALSE(QFileInfo::exists(MonitorActionsFolders::userFolder()));
    write(m_chosen + QStringLiteral("Hello.js"), Hello);
    // The result names the installed copy, not the file that was chosen.
    EXPECT_EQ(add({m_chosen + QStringLiteral("Hello.js")}), QStringList{installed(QStringLiteral("Hello.js"))});
    EXPECT_TRUE(m_failures.isEmpty());
    EXPECT_EQ(contentOf(installed(QStringLiteral("Hello.js"))), Hello);
    ASSERT_EQ(page().actions().size(), 1);
    EXPECT_EQ(page().actions().first().actionName, QStringLiteral("Hello"));
    EXPECT_EQ(page().actions().first().scriptDescription, QString());
    // The script just added becomes the current one.
    EXPECT_EQ(page().actionList()->currentRow(), 0);
    EXPECT_EQ(page().import(), nullptr) << "done";
}

TEST_F(MonitorActionsPreferencesTest, FilesThatCannotBeAddedAreNotAddedAndAllReportedWithTheirLine)
{
    // The error sits in the second line, so the report must count lines as the user sees them in
    // the file.
    write(m_chosen + QStringLiteral("Broken.js"), "function fritzBoxConnection(from, given) {\n  var x = ;\n}\n");
    // This would close an enclosing function and open another, so it parses only when pasted into
    // a wrapper. Taken by itself it begins with a stray brace and must be refused as a syntax
    // error.
    write(m_chosen + QStringLiteral("Wrapper.js"), "}); globalThis.x = 1; (function(){");
    // The content is valid script, so the refusal has to come from something other than its
    // syntax.
    write(m_chosen + QStringLiteral("notes.txt"), "function a() {}\n");
    write(m_chosen + QStringLiteral("Hello.js"), Hello);
    // The good file comes last to show that four failures before it do not stop the import. The
    // failures are expected in the order of the files given.
    const QStringList added = add({m_chosen + QStringLiteral("Broken.js"), m_chosen + QStringLiteral("Wrapper.js"),
                                   m_chosen + QStringLiteral("notes.txt"), m_chosen + QStringLiteral("missing.js"),
                                   m_chosen + QStringLiteral("Hello.js")});
    EXPECT_EQ(added, QStringList{installed(QStringLiteral("Hello.js"))});
    ASSERT_EQ(m_failures.size(), 4) << qPrintable(m_failures.join(u'\n'));
    EXPECT_TRUE(m_failures[0].startsWith(QStringLiteral("Broken.js: syntax error in line 2: "))) << qPrintable(m_failures[0]);
    EXPECT_TRUE(m_failures[1].startsWith(QStringLiteral("Wrapper.js: syntax error"))) << qPrintable(m_failures[1]);
    EXPECT_TRUE(m_failures[2].startsWith(QStringLiteral("notes.txt: "))) << qPrintable(m_failures[2]);
    EXPECT_TRUE(m_failures[3].startsWith(QStringLiteral("missing.js: "))) << qPrintable(m_failures[3]);
    for (const char *name : {"Broken.js", "Wrapper.js", "notes.txt", "missing.js"})
        EXPECT_FALSE(QFileInfo::exists(installed(QString::fromLatin1(name)))) << name;

    // One sheet says it all.
    const QList<QMessageBox *> reports = page().findChildren<QMessageBox *>();
    // Four failures, yet one message box: they are gathered and shown together at the end.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first()->isVisible());
    EXPECT_EQ(reports.first()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(reports.first()->informativeText().contains(QStringLiteral("line 2")));
}

TEST_F(MonitorActionsPreferencesTest, AnInstalledNameIsReplacedOnlyWhenTheUserSaysSo)
{
    write(installed(QStringLiteral("Hello.js")), "// the installed one\n");
    write(m_chosen + QStringLiteral("Hello.js"), Hello);
    QString asked;
    EXPECT_TRUE(add({m_chosen + QStringLiteral("Hello.js")}, [&](QMessageBox &question) {
                    asked = question.text();
                    EXPECT_EQ(question.windowModality(), Qt::WindowModal);
                    // Keeping yields no installed path and leaves the old content as it was.
                    press(question, Localized::string(QStringLiteral("PrefsActionKeep")));
                }).isEmpty());
    EXPECT_TRUE(asked.contains(QStringLiteral("Hello.js")));
    EXPECT_EQ(contentOf(installed(QStringLiteral("Hello.js"))), QByteArray("// the installed one\n"));
    EXPECT_TRUE(m_failures.isEmpty()) << "kept is no failure";

    // The same file is chosen again, so the earlier answer is not remembered and the question
    // comes once more.
    EXPECT_EQ(add({m_chosen + QStringLiteral("Hello.js")},
                  [](QMessageBox &question) { press(question, Localized::string(QStringLiteral("PrefsActionReplace"))); }),
              QStringList{installed(QStringLiteral("Hello.js"))});
    EXPECT_EQ(contentOf(installed(QStringLiteral("Hello.js"))), Hello);

    // Chosen where it is installed: nothing to ask.
    EXPECT_EQ(add({installed(QStringLiteral("Hello.js"))}), QStringList{installed(QStringLiteral("Hello.js"))});
}

TEST_F(MonitorActionsPreferencesTest, DeleteRemovesTheFileAndKeepsItsSettings)
{
    const QString script = installed(QStringLiteral("Hello.js"));
    write(script, Hello);
    ASSERT_TRUE(settings().setValue(QVXMonitorActionsKey, QVariantMap{{script, entryWith({{QStringLiteral("isEnabled"), true}})}}).ok());
    page().selectAction(script);

    page().actionList()->setFocus();
    // The key asks the same question as the button does; nothing is deleted until it is confirmed.
    QTest::keyClick(page().actionList(), Qt::Key_Delete);
    QMessageBox *question = page().deleteQuestion();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->text().contains(QStringLiteral("Hello")));
    // The button carries Qt's own title, so the text is looked up in the translations of
    // QMessageBox.
    press(*question, QMessageBox::tr("Cancel"));
    EXPECT_TRUE(QFileInfo::exists(script));

    QTest::mouseClick(page().deleteButton(), Qt::LeftButton);
    // The cancelled question is finished, and the button has to bring up another one.
    ASSERT_TRUE(page().deleteQuestion());
    press(*page().deleteQuestion(), Localized::string(QStringLiteral("PrefsActionDeleteConfirm")));
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_TRUE(page().actions().isEmpty());
    // Entries go by path, so a script installed again under the same name finds its settings.
    EXPECT_EQ(entryOf(script), entryWith({{QStringLiteral("isEnabled"), true}}));
    EXPECT_TRUE(page().problem()->isHidden());
}

TEST_F(MonitorActionsPreferencesTest, ScriptsOfTheSystemCanBeOpenedButNotDeleted)
{
    // Lies outside the user's folder, and this is what decides about deleting.
    const QString system = MonitorActionsFolders::localFolder() + QStringLiteral("/System.js");
    write(system, Hello);
    page().selectAction(system);
    ASSERT_EQ(page().actions().size(), 1);
    EXPECT_FALSE(page().deleteButton()->isEnabled());
    // Editing hands the file to the desktop, which here notes the address and can be told to
    // refuse.
    QTest::mouseClick(page().editButton(), Qt::LeftButton);
    ASSERT_EQ(m_desktop->openedUrls.size(), 1);
    EXPECT_EQ(m_desktop->openedUrls.first(), QUrl::fromLocalFile(system));
    m_desktop->refuse = true;
    QTest::mouseClick(page().editButton(), Qt::LeftButton);
    EXPECT_FALSE(page().problem()->isHidden());
}

TEST_F(MonitorActionsPreferencesTest, WithoutAMonitorThePageSaysItIsNotRunning)
{
    write(installed(QStringLiteral("Hello.js")), Hello);
    m_application.setMonitor(nullptr);
    // Lets the notice of the missing monitor pass before the page is built by the next line.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page().monitorNote()->isHidden());
    EXPECT_EQ(page().monitorNote()->text(), Localized::string(QStringLiteral("PrefsActionsNoMonitor")));
    // The script is in its folder, but the list comes from the monitor, so without one it is
    // empty.
    EXPECT_EQ(page().actionList()->count(), 0);

    // The page is already open here and has to follow the new monitor without being rebuilt.
    startMonitor();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page().monitorNote()->isHidden());
    EXPECT_EQ(page().actionList()->count(), 1);
}

TEST_F(MonitorActionsPreferencesTest, TheFileChooserIsASheetForCallScripts)
{
    // Opens the chooser and returns; nothing is added until files are selected.
    page().addAction();
    QFileDialog *dialog = page().fileDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(), QStringList{Localized::string(QStringLiteral("PrefsActionFileFilter"))});
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Add"));
    write(m_chosen + QStringLiteral("Hello.js"), Hello);
    // Emitted in place of a user's choice, so the test does not depend on operating the chooser.
    emit dialog->filesSelected({m_chosen + QStringLiteral("Hello.js")});
    // The import runs through the event loop, so the script is not in the list right after the
    // signal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page().actions().size() == 1; }));
    // Closes the chooser so that it is not left open when the page is destroyed.
    dialog->reject();
}

} // namespace
