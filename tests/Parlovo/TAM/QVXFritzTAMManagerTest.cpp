// The list of answering-machine messages: playing with a player the test
// works and with Qt's without a sound output, the unheard mark, the machines'
// counts, the files of messages, and both machines of the simulated box.
#include "Parlovo/TAM/QVXFritzTAMManager.h"

#include "tests/Parlovo/TamSync/TamSyncTestSupport.h"
#include "tests/Parlovo/UI/ListView/ListViewTestSupport.h"
#include "tests/support/TestFiles.h"

#include "Parlovo/TAM/QVXDTMFPlayer.h"
#include "Parlovo/TAM/QVXTAMMessageStatusImageTransformer.h"
#include "Parlovo/UI/QVXTemplateButton.h"
#include "Platform/Log.h"

#include <QMimeData>
#include <QSignalSpy>

namespace {

// What the players were asked; each sound ends when the test says so, a
// stopped one reports that it did not play to its end (queued), as Qt's does.
struct PlayerLog
{
    struct Play
    {
        QString sound;
        double volume = 0;
        // Empty once the report is on its way; a set function marks a sound that has not ended.
        std::function<void(bool)> finished;
        // Only compared, to tell whose sound it is, and never followed.
        const void *player = nullptr;
    };
    QList<Play> plays;
    int stops = 0;
    bool output = true;

    // Ends the latest sound that has not ended.
    void end(bool played)
    {
        // Searched from the back, so with two open sounds the newer one ends. Without an open
        // sound nothing happens.
        for (qsizetype i = plays.size() - 1; i >= 0; --i) {
            if (plays[i].finished) {
                report(plays[i], played);
                return;
            }
        }
    }
    static void report(Play &play, bool played)
    {
        // Taking the function out first means that a sound reports only once. The queued call owns
        // it, so clearing plays does not lose the report, and it runs only when the test lets
        // events pass, never inside end() or stop().
        QMetaObject::invokeMethod(QCoreApplication::instance(), [finished = std::exchange(play.finished, {}), played] {
            finished(played);
        }, Qt::QueuedConnection);
    }
    // True as long as one of the sounds still owes its report.
    bool ends() const
    {
        return std::any_of(plays.cbegin(), plays.cend(), [](const Play &play) { return bool(play.finished); });
    }
};

class TestPlayer final : public QVXSoundPlayer
{
public:
    // The log is shared, so the test can read it and end sounds whichever player made them.
    explicit TestPlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}

    void play(const QString &sound, double volume, std::function<void(bool)> finished) override
    {
        // One player has one sound at a time: the earlier one reports that it was cut off before
        // the new one is added. Each play therefore also counts as a stop in the log.
        stop();
        m_log->plays.append({sound, volume, std::move(finished), this});
    }
    void stop() override
    {
        ++m_log->stops;
        for (PlayerLog::Play &play : m_log->plays) {
            // Sounds of other players and those that have already reported are left alone, so
            // stopping twice sends no second report.
            if (play.player == this && play.finished)
                PlayerLog::report(play, false);
        }
    }
    bool hasOutput() const override { return m_log->output; }

private:
    std::shared_ptr<PlayerLog> m_log;
};

// The list of the "basic" box's messages, with messages the test stores and
// the players above.
class TamListTest : public ListViewTest
{
protected:
    void SetUp() override
    {
        ListViewTest::SetUp();
        // Installed before the list is made, so that the list gets its player from here and not
        // Qt's.
        QVXSoundPlayer::installFactory([log = m_sounds] { return std::make_unique<TestPlayer>(log); });
        makeManager();
        m_sync = std::make_unique<QVXTamSynchronisation>(*m_manager);
        m_list = new QVXFritzTAMManager(*m_manager, *m_sync);
    }

    void TearDown() override
    {
        // Taken down in the opposite order of SetUp(), because the list was given references to
        // the manager and the synchronisation.
        delete m_list;
        m_sync.reset();
        QVXSoundPlayer::installFactory({});
        ListViewTest::TearDown();
    }

    // A message of that machine with its WAV in the machine's folder.
    EntryHandle message(const QString &name, int tamId, int day, bool unread, const QString &file = QString())
    {
        // Without a given name the file is named after machine and day: machine 0 on day 1 gives
        // 0.1.wav. Two messages of one machine on the same day would share a file.
        const QString localFile = file.isEmpty() ? QStringLiteral("%1.%2.wav").arg(tamId).arg(day) : file;
        // The content is no real recording; the test player only notes the path, and the list only
        // needs a file that can be read.
        TestFiles::write(*m_manager->basePathForReceivedMessages(QString::number(tamId)) + u'/' + localFile, "RIFF wav", 0600);
        QVariantMap values{{ListEntryKey::name, name},
                           {ListEntryKey::tamId, tamId},
                           {ListEntryKey::localFile, localFile},
                           {ListEntryKey::duration, 4},
                           {ListEntryKey::date, QDateTime(QDate(2024, 5, day), QTime(9, 30))}};
        // A heard message has no unread value at all, and unread() reads the missing value as
        // false.
        if (unread)
            values.insert(ListEntryKey::unread, true);
        return insert(StoreEntity::TamListEntry, values);
    }
    QString wavOf(const EntryHandle &entry) const { return m_list->fileOfEntry(entry); }
    bool unread(const EntryHandle &entry) { return context().value(entry, ListEntryKey::unread).toBool(); }

    // Lets the queued reports and calls of the players and the list run.
    static void pass()
    {
        // The first round delivers the players' reports, the second what the list queued in answer
        // to them.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<PlayerLog> m_sounds = std::make_shared<PlayerLog>();
    std::unique_ptr<QVXTamSynchronisation> m_sync;
    QVXFritzTAMManager *m_list = nullptr;
};

TEST_F(TamListTest, TheJinglePlaysAtTheTelephoneVolumeAndThenTheRecording)
{
    struct Case
    {
        QVariant setting;
        double volume;
    };
    // The setting is the one the dial tones use, with the same rule: 0.0 or nothing gives 0.5, and
    // 3.0 is cut to 1.0.
    const QList<Case> cases{{0.8, 0.8}, {0.0, 0.5}, {QVariant(), 0.5}, {3.0, 1.0}};
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    m_list->selectEntries({anna});
    for (const Case &c : cases) {
        UserDefaults::standard()->setValue(QVXDialPhoneSoundValue, c.setting);
        m_sounds->plays.clear();
        m_list->onPlayMessage();
        ASSERT_EQ(m_sounds->plays.size(), 1);
        EXPECT_EQ(m_sounds->plays[0].sound, QVXTAMMessagePlayback::jinglePath());
        EXPECT_DOUBLE_EQ(m_sounds->plays[0].volume, c.volume) << qPrintable(c.setting.toString());
        // Stopped and passed within the case, so that the late report of this jingle does not
        // reach the next play.
        m_list->onStopMessage();
        pass();
    }
    // The jingle's resource is there.
    EXPECT_TRUE(QFile::exists(QVXTAMMessagePlayback::jinglePath()));
}

TEST_F(TamListTest, AMessagePlayedToItsEndIsHeardAndSaved)
{
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    m_list->selectEntries({anna});
    // Expected to hold two signals at the end, one for the start and one for the end; going from
    // jingle to recording is not a change.
    QSignalSpy playing(m_list, &QVXFritzTAMManager::playingChanged);
    m_list->onPlayMessage();
    EXPECT_TRUE(m_list->isPlaying());
    EXPECT_EQ(m_list->messagePlaying(), anna);
    EXPECT_EQ(m_list->buttonImage(), QStringLiteral("StoppTemplate"));
    // Ends the jingle, which is the only open sound; the recording follows when its report
    // arrives.
    m_sounds->end(true);
    pass();
    ASSERT_EQ(m_sounds->plays.size(), 2);
    EXPECT_EQ(m_sounds->plays[1].sound, wavOf(anna));
    // The telephone volume is for the jingle alone, the recording plays at full volume.
    EXPECT_DOUBLE_EQ(m_sounds->plays[1].volume, 1.0);
    // The jingle does not count as hearing the message; the mark goes only after the recording.
    EXPECT_TRUE(unread(anna));
    m_sounds->end(true);
    pass();
    EXPECT_FALSE(m_list->isPlaying());
    EXPECT_EQ(m_list->buttonImage(), QStringLiteral("StartTemplate"));
    EXPECT_FALSE(unread(anna));
    // The change of the mark must already be saved, not wait for some later save.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(m_list->newItems(), 0);
    EXPECT_EQ(playing.size(), 2);
}

TEST_F(TamListTest, AStoppedMessageKeepsItsUnheardMark)
{
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    m_list->selectEntries({anna});
    // Stopped during the jingle, and during the recording.
    for (int sounds : {1, 2}) {
        m_sounds->plays.clear();
        // The first toggle starts the play and the second, below, stops it.
        m_list->onTogglePlay();
        if (sounds == 2) {
            m_sounds->end(true);
            pass();
        }
        ASSERT_EQ(m_sounds->plays.size(), sounds);
        m_list->onTogglePlay();
        EXPECT_FALSE(m_list->isPlaying());
        // The report that the sound was cut off comes only now. It must not start the recording,
        // clear the mark or show a text, as stopping is no failure.
        pass();
        EXPECT_TRUE(unread(anna));
        EXPECT_FALSE(m_sounds->ends());
        EXPECT_TRUE(m_list->statusText().isEmpty());
        EXPECT_EQ(m_sounds->plays.size(), sounds);
    }
}

TEST_F(TamListTest, PlayingAgainDuringTheJinglePlaysTheRecording)
{
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    const EntryHandle bernd = message(QStringLiteral("Bernd"), 0, 2, true);
    m_list->selectEntries({anna});
    m_list->onPlayMessage();
    m_list->selectEntries({bernd});
    // Starts Bernd's jingle while Anna's is still open, so the player cuts off the first one and
    // its report is queued.
    m_list->onPlayMessage();
    // The first jingle's late report that it did not end comes now; it is not the new play's.
    pass();
    EXPECT_TRUE(m_list->isPlaying());
    EXPECT_EQ(m_list->messagePlaying(), bernd);
    m_sounds->end(true);
    pass();
    // Anna's jingle, Bernd's jingle and Bernd's recording; Anna's recording never starts, so she
    // stays unheard.
    ASSERT_EQ(m_sounds->plays.size(), 3);
    EXPECT_EQ(m_sounds->plays[2].sound, wavOf(bernd));
    m_sounds->end(true);
    pass();
    EXPECT_FALSE(unread(bernd));
    EXPECT_TRUE(unread(anna));
}

TEST_F(TamListTest, NextOnTheLastMessagePlaysItAgainFromTheJingle)
{
    // Unheard first, then by date: Carla (unheard), Anna, Bernd.
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, false);
    const EntryHandle bernd = message(QStringLiteral("Bernd"), 0, 2, false);
    const EntryHandle carla = message(QStringLiteral("Carla"), 1, 3, true);
    // The order is checked first, since next and previous go by the rows shown and not by the
    // order of storing.
    ASSERT_EQ(m_list->shownEntries(), (QList<EntryHandle>{carla, anna, bernd}));
    m_list->selectEntries({bernd});
    m_list->onPlayMessage();
    m_sounds->end(true);
    pass();
    ASSERT_EQ(m_sounds->plays.size(), 2);
    // Bernd is in the last row, so there is nothing to go to: the selection stays and the play
    // starts over with a third sound, the jingle.
    m_list->onPlayNext();
    pass();
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{bernd});
    ASSERT_EQ(m_sounds->plays.size(), 3);
    EXPECT_EQ(m_sounds->plays[2].sound, QVXTAMMessagePlayback::jinglePath());
    EXPECT_EQ(m_list->messagePlaying(), bernd);
    // Previous goes up one.
    m_list->onPlayPrevious();
    pass();
    // From the third row to the second. The selection and the message playing move together.
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{anna});
    EXPECT_EQ(m_list->messagePlaying(), anna);
}

TEST_F(TamListTest, MachineAndFileAreTakenWhenPlayStarts)
{
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    // Read before the entry is removed, as there is nothing to read it from afterwards.
    const QString recording = wavOf(anna);
    m_list->selectEntries({anna});
    m_list->onPlayMessage();
    // A refresh or a deletion meanwhile: the entry is gone.
    context().remove(anna);
    m_sounds->end(true);
    pass();
    ASSERT_EQ(m_sounds->plays.size(), 2);
    EXPECT_EQ(m_sounds->plays[1].sound, recording);
    // The recording ends with no entry left to mark as heard; the list must still return to idle.
    m_sounds->end(true);
    pass();
    EXPECT_FALSE(m_list->isPlaying());
}

TEST_F(TamListTest, ARecordingThatCannotBeReadReturnsToIdle)
{
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    // Only the file goes, the entry stays, so play can start and fails when the recording's turn
    // comes.
    ASSERT_TRUE(QFile::remove(wavOf(anna)));
    m_list->selectEntries({anna});
    m_list->onTogglePlay();
    m_sounds->end(true);
    pass();
    EXPECT_FALSE(m_list->isPlaying());
    EXPECT_EQ(m_list->buttonImage(), QStringLiteral("StartTemplate"));
    EXPECT_EQ(m_list->statusText(), Localized::string(QStringLiteral("TAMRecordingUnreadable")));
    // The jingle is the only sound: an unreadable recording is not handed to the player at all.
    EXPECT_EQ(m_sounds->plays.size(), 1);
    EXPECT_TRUE(unread(anna));
    // The toggle plays again, and the text goes.
    m_list->onTogglePlay();
    EXPECT_TRUE(m_list->isPlaying());
    EXPECT_TRUE(m_list->statusText().isEmpty());
}

TEST_F(TamListTest, WithoutASoundOutputThePlayEndsWithAWord)
{
    m_sounds->output = false;
    m_list->selectEntries({message(QStringLiteral("Anna"), 0, 1, true)});
    m_list->onPlayMessage();
    // Here the sound ends unplayed without having been stopped, and the player has no output.
    // Together these give the text, while a stop by the user leaves it empty.
    m_sounds->end(false);
    pass();
    EXPECT_FALSE(m_list->isPlaying());
    EXPECT_EQ(m_list->statusText(), Localized::string(QStringLiteral("TAMNoSoundOutput")));
}

TEST_F(TamListTest, TheRealPlayerWithoutADeviceReturnsToIdle)
{
    // No sound server to be found, whatever the machine runs.
    m_temporary.set("PULSE_SERVER", "unix:/nonexistent/parlovo-test");
    QVXSoundPlayer::installFactory({});
    // A list of its own, made after the factory was cleared; m_list from SetUp() was made while
    // the test players were installed.
    QVXFritzTAMManager list(*m_manager, *m_sync);
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    list.selectEntries({anna});
    list.onPlayMessage();
    // The jingle cannot play without a device, so the play must end by itself. The wait is long
    // because the real player takes real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.isPlaying(); }, 10000));
    EXPECT_EQ(list.statusText(), Localized::string(QStringLiteral("TAMNoSoundOutput")));
    EXPECT_TRUE(unread(anna));
}

TEST_F(TamListTest, MachinesFiltersSearchAndCounts)
{
    message(QStringLiteral("Anna Müller"), 0, 1, true);
    message(QStringLiteral("Bernd"), 0, 2, false);
    message(QStringLiteral("Carla"), 1, 3, true);
    message(QStringLiteral("Dora Müller"), 1, 4, true);
    // One unheard message on machine 0 and two on machine 1; Bernd's is heard and not counted.
    EXPECT_EQ(m_list->newItems(), 3);
    EXPECT_EQ(m_list->newMessagesForTamId(0), 1);
    EXPECT_EQ(m_list->newMessagesForTamId(1), 2);
    EXPECT_EQ(m_list->newMessagesForTamId(2), 0);
    m_list->filterContentWithID(1);
    EXPECT_EQ(m_list->shownEntries().size(), 2);
    // The search finds Müller without the umlaut and in small letters. The filter for machine 1
    // still holds, so only Dora is left.
    m_list->onSearch(QStringLiteral("muller"));
    EXPECT_EQ(m_list->shownEntries().size(), 1);
    // -1 lifts the filter by machine but not the search, so both Müllers are shown. Each message
    // has the duration 4, hence 8 in the next check.
    m_list->filterContentWithID(-1);
    EXPECT_EQ(m_list->shownEntries().size(), 2);
    EXPECT_EQ(m_list->durationOfShown(), 8);

    // The unheard mark.
    EXPECT_FALSE(QVXTAMMessageStatusImageTransformer(true).isNull());
    EXPECT_TRUE(QVXTAMMessageStatusImageTransformer(false).isNull());
    // An entry without the mark gives an empty value, which must look like a heard message.
    EXPECT_TRUE(QVXTAMMessageStatusImageTransformer(QVariant()).isNull());
}

TEST_F(TamListTest, OpenedSavedAndDraggedAsTheirWavFiles)
{
    showInWindow(m_list);
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    const EntryHandle gone = message(QStringLiteral("Gone"), 1, 2, true);
    ASSERT_TRUE(QFile::remove(wavOf(gone)));
    m_list->selectEntries({anna, gone});
    // With two selected, the one that has its file is opened and marked as heard; the missing one
    // costs a beep and keeps its mark.
    m_list->perform(QVXListAction::OpenDocument);
    EXPECT_EQ(m_desktop->openedUrls, QList<QUrl>{QUrl::fromLocalFile(wavOf(anna))});
    EXPECT_EQ(m_desktop->beeps, 1);
    EXPECT_FALSE(unread(anna));
    EXPECT_TRUE(unread(gone));

    // The caller owns the drag data, hence the unique_ptr. The message without a file is left out
    // of the URLs.
    const std::unique_ptr<QMimeData> dragged(m_list->dragData({anna, gone}));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(wavOf(anna))});

    QTemporaryDir folder;
    m_list->selectEntries({anna});
    m_list->perform(QVXListAction::Save);
    ASSERT_TRUE(waitForFileDialog());
    // The suggested name is the stored file name, here machine 0 and day 1.
    EXPECT_TRUE(fileDialog()->selectedFiles().value(0).endsWith(QStringLiteral("0.1.wav")));
    EXPECT_EQ(fileDialog()->defaultSuffix(), QStringLiteral("wav"));
    choose(folder.filePath(QStringLiteral("Anna.wav")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("Anna.wav"))); }));

    // A failed copy is shown and logged.
    Log::Capture log;
    m_list->selectEntries({gone});
    // The target can be written; it is the source that is missing, so the dialog still opens and
    // the failure comes from the copying.
    m_list->perform(QVXListAction::Save);
    ASSERT_TRUE(waitForFileDialog());
    choose(folder.filePath(QStringLiteral("Gone.wav")));
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("ERROR <QVXFritzTAMManager> copying message file failed:")));
}

TEST_F(TamListTest, WorkedByKeyboardAlone)
{
    showInWindow(m_list);
    const EntryHandle anna = message(QStringLiteral("Anna"), 0, 1, true);
    QVXQLTableView *table = m_list->tableView();
    QVXTemplateButton *button = m_list->createPlayButton(m_window.get());
    // Nothing is selected yet, so there is nothing to play; the button follows the selection made
    // by keyboard below.
    EXPECT_FALSE(button->isEnabled());
    m_field->setFocus();
    QTest::keyClick(m_field, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{anna});
    EXPECT_TRUE(button->isEnabled());
    // Space plays and stops.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_TRUE(m_list->isPlaying());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(m_list->action(QVXListAction::TogglePlay)->text(), Localized::string(QStringLiteral("TAMStop")));
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(m_list->isPlaying());
    EXPECT_FALSE(button->isChecked());
    // Return opens.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(m_desktop->openedUrls.size(), 1);
    // The Menu key: play from the menu.
    QTest::keyClick(table, Qt::Key_Menu);
    // The menu opens only once events are handled, and keys sent to it before that would be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->contextMenu()->isVisible(); }));
    // Down goes to the first entry of the menu, which has to be the one that plays.
    QTest::keyClick(m_list->contextMenu(), Qt::Key_Down);
    QTest::keyClick(m_list->contextMenu(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_list->isPlaying(); }));
    // Stopped so that the rest of the test does not run during a play.
    m_list->onStopMessage();
    // Delete asks.
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_EQ(messageBox()->text(), Localized::string(QStringLiteral("DeleteTAMObjectsFilesMessageText")));
    // Escape declines, and the box is waited for because the keys that follow are meant for the
    // table.
    QTest::keyClick(messageBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBox() == nullptr; }));
    table->setFocus();
    // Tab must lead out of the table and not from cell to cell, or a user without a mouse would be
    // caught in it.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
}

// The answering machines of the simulated box with two machines.
class TamListBoxTest : public TamSyncTest, public ListTestWindow
{
};
// The parameter names the simulated box to be used, here the one with two machines.
INSTANTIATE_TEST_SUITE_P(AnsweringMachines, TamListBoxTest, ::testing::Values("answering-machines"));

TEST_P(TamListBoxTest, BothMachinesOfTheBoxWithTheirCounts)
{
    QVXTamSynchronisation &sync = makeSync();
    QVXFritzTAMManager list(*m_manager, sync);
    // The machines are offered by hand, with the ids 0 and 1 under which the messages are then
    // counted.
    offerMachines({{0, QStringLiteral("Anrufbeantworter")}, {1, QStringLiteral("Büro")}});
    settle();
    // Two messages for each machine; the counts below cover only the unheard ones.
    ASSERT_EQ(list.shownEntries().size(), 4);
    EXPECT_EQ(list.newMessagesForTamId(0), 1);
    EXPECT_EQ(list.newMessagesForTamId(1), 2);
    EXPECT_EQ(list.newItems(), 3);
    list.filterContentWithID(1);
    ASSERT_EQ(list.shownEntries().size(), 2);
    for (const EntryHandle &entry : list.shownEntries())
        EXPECT_TRUE(QFileInfo(list.fileOfEntry(entry)).isFile()) << qPrintable(list.fileOfEntry(entry));

    // Machine 0's new message heard: it has none left.
    list.filterContentWithID(0);
    // Copied, because hearing a message can change the order shown. Unheard messages come first,
    // so the first entry is the new one.
    const QList<EntryHandle> machine0 = list.shownEntries();
    ASSERT_EQ(machine0.size(), 2);
    list.selectEntries({machine0.first()});
    list.onToggleStatus();
    EXPECT_EQ(list.newMessagesForTamId(0), 0);
    // The other machine's count must not change when a message on machine 0 is marked.
    EXPECT_EQ(list.newMessagesForTamId(1), 2);
}

} // namespace
