/*
 * Shows the stored answering-machine messages as a list and plays, opens, saves and deletes them.
 * Actions come in through performAction(), which handles opening and playing itself and leaves the
 * rest to QVXListView. Playing runs through m_playback, whose signals come back here to refresh
 * the actions, mark a message as heard or show a failure. Whether something is playing is asked of
 * m_playback each time, so the toggle action, the toolbar button and validate() follow one state.
 */
#include "Parlovo/TAM/QVXFritzTAMManager.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/TAM/QVXTAMMessageStatusImageTransformer.h"
#include "Parlovo/TamSync/QVXTamSynchronisation.h"
#include "Parlovo/UI/ListView/QVXCountProxyModel.h"
#include "Parlovo/UI/ListView/QVXQLTableView.h"
#include "Parlovo/UI/QVXTemplateButton.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QAction>
#include <QTimer>

namespace {

const QString LogTag = QStringLiteral("QVXFritzTAMManager");

} // namespace

QVXFritzTAMManager::QVXFritzTAMManager(QVXFritzDataManager &manager, QVXTamSynchronisation &messages, QWidget *parent)
    : QVXListView(manager, StoreEntity::TamListEntry, parent)
    , m_messages(messages)
    , m_playback(new QVXTAMMessagePlayback(this))
{
    setSearchKeys({ListEntryKey::name});
    // Unheard messages first, then the oldest.
    setSortDescriptors({{ListEntryKey::unread, false}, {ListEntryKey::date, true}});
    const QVXListProxyModel::Presenter plain = plainPresenter();
    setColumns({
        {ListEntryKey::unread, QStringLiteral("TAMColumnUnheard"), 24,
         [](const QModelIndex &index, int role) -> QVariant {
             // The column is drawn as an image, so the display role falls to the default and gives
             // no text. The tool tip and the accessible text put the mark into words, and are
             // empty for a heard message.
             const QVariant unread = index.data(Qt::EditRole);
             switch (role) {
             case Qt::DecorationRole:
                 return QVXTAMMessageStatusImageTransformer(unread);
             case Qt::ToolTipRole:
             case Qt::AccessibleTextRole:
                 return unread.toBool() ? Localized::string(QStringLiteral("TAMUnheard")) : QString();
             case Qt::EditRole:
                 return unread;
             default:
                 return QVariant();
             }
         }},
        {ListEntryKey::date, QStringLiteral("TAMColumnDate"), 150,
         datePresenter()},
        {QStringLiteral("displayName"), QStringLiteral("TAMColumnName"), 180, {}},
        {ListEntryKey::remotePhoneNumber, QStringLiteral("TAMColumnNumber"), 120, plain},
        {ListEntryKey::title, QStringLiteral("TAMColumnMachine"), 130, plain},
        {ListEntryKey::duration, QStringLiteral("TAMColumnDuration"), 80,
         durationPresenter()},
    });
    // The view does not remove the entries itself: it hands them to the synchronisation.
    setDeletion(QStringLiteral("DeleteTAMObjectsFilesMessageText"),
                [this](const QList<EntryHandle> &entries) { m_messages.deleteMessages(entries); });
    setDragsFiles(true);
    tableView()->setHandlesPreview(true);

    // The shortcut belongs to the toggle, so one key both starts and stops. PlayMessage and
    // StopMessage are registered as well but left out of the menu below, where the toggle covers
    // both.
    addAction(QVXListAction::TogglePlay, QStringLiteral("TAMPlay"))->setShortcut(Qt::Key_Space);
    addAction(QVXListAction::PlayMessage, QStringLiteral("TAMPlayMessage"));
    addAction(QVXListAction::StopMessage, QStringLiteral("TAMStopMessage"));
    addAction(QVXListAction::PlayNext, QStringLiteral("TAMPlayNext"));
    addAction(QVXListAction::PlayPrevious, QStringLiteral("TAMPlayPrevious"));
    addAction(QVXListAction::OpenDocument, QStringLiteral("ListOpen"))->setShortcut(Qt::Key_Return);
    addAction(QVXListAction::Save, QStringLiteral("ListSaveAs"))->setShortcut(QKeySequence::SaveAs);
    setMenuActions({QVXListAction::TogglePlay, QVXListAction::PlayNext, QVXListAction::PlayPrevious,
                    QVXListAction::OpenDocument, QVXListAction::Save, QVXListAction::ToggleStatus, QVXListAction::Delete,
                    QVXListAction::Refresh});

    // The toggle's text and the enabled actions depend on the playing state, so they are brought
    // up to date before the signal is passed on; its listeners, such as the buttons from
    // createPlayButton(), then find the actions current.
    connect(m_playback, &QVXTAMMessagePlayback::playingChanged, this, [this](bool playing) {
        if (QAction *toggle = action(QVXListAction::TogglePlay))
            toggle->setText(Localized::string(playing ? QStringLiteral("TAMStop") : QStringLiteral("TAMPlay")));
        updateActions();
        emit playingChanged(playing);
    });
    connect(m_playback, &QVXTAMMessagePlayback::heard, this, &QVXFritzTAMManager::heard);
    connect(m_playback, &QVXTAMMessagePlayback::failed, this, &QVXFritzTAMManager::playbackFailed);
}

QVXFritzTAMManager::~QVXFritzTAMManager()
{
    // As a child object, m_playback is deleted only by the QObject base, after this class's part
    // is gone. Stopping here ends the playing while the view is still whole.
    m_playback->stop();
}

// Tells which actions this list knows at all; whether one can be used at the moment is for
// validate() to say.
bool QVXFritzTAMManager::supports(QVXListAction action) const
{
    switch (action) {
    case QVXListAction::Preview:
    case QVXListAction::OpenDocument:
    case QVXListAction::Save:
    case QVXListAction::PlayMessage:
    case QVXListAction::StopMessage:
    case QVXListAction::TogglePlay:
    case QVXListAction::PlayNext:
    case QVXListAction::PlayPrevious:
        return true;
    default:
        return QVXListView::supports(action);
    }
}

bool QVXFritzTAMManager::validate(QVXListAction action) const
{
    switch (action) {
    case QVXListAction::StopMessage:
        return isPlaying();
    case QVXListAction::TogglePlay:
    case QVXListAction::Preview:
        // While a message plays, the toggle must stay available even with nothing selected, or the
        // playing could not be stopped with it.
        return isPlaying() || hasSelection();
    default:
        return QVXListView::validate(action);
    }
}

void QVXFritzTAMManager::performAction(QVXListAction action)
{
    switch (action) {
    case QVXListAction::OpenDocument:
        onOpenDocument();
        break;
    case QVXListAction::PlayMessage:
        onPlayMessage();
        break;
    case QVXListAction::StopMessage:
        onStopMessage();
        break;
    case QVXListAction::TogglePlay:
        onTogglePlay();
        break;
    case QVXListAction::PlayNext:
        onPlayNext();
        break;
    case QVXListAction::PlayPrevious:
        onPlayPrevious();
        break;
    // Preview and Save are supported but have no case here, so they reach the base class like the
    // general list actions.
    default:
        QVXListView::performAction(action);
        break;
    }
}

void QVXFritzTAMManager::filterContentWithID(int identifier)
{
    // -1 removes the filter, so all machines are shown. Otherwise the identifier is captured by
    // value, because the filter is still used after this call has returned.
    if (identifier == -1)
        setListTypeFilter({});
    else
        setListTypeFilter([identifier](const QVXListRow &row) { return row.value(ListEntryKey::tamId).toLongLong() == identifier; });
}

void QVXFritzTAMManager::onRefresh()
{
    dataManager().refreshMessages();
}

void QVXFritzTAMManager::onSave()
{
    saveSelectedFiles(QStringLiteral("wav"), QStringLiteral("TAMSaveFilter"));
}

void QVXFritzTAMManager::onOpenDocument()
{
    openSelectedFiles();
}

// Builds the path from the machine's folder and the stored file name. The result is empty if the
// entry has no file name or no machine, or if the machine has no folder.
QString QVXFritzTAMManager::fileOfEntry(const EntryHandle &entry) const
{
    StoreContext &context = dataManager().managedObjectContext();
    const QString localFile = context.value(entry, ListEntryKey::localFile).toString();
    const QVariant tamId = context.value(entry, ListEntryKey::tamId);
    // The machine is tested with isValid() and not against zero, so a machine with the id 0 still
    // gets its path.
    if (localFile.isEmpty() || !tamId.isValid())
        return QString();
    const std::optional<QString> folder = dataManager().basePathForReceivedMessages(QString::number(tamId.toLongLong()));
    return folder ? *folder + QLatin1Char('/') + localFile : QString();
}

void QVXFritzTAMManager::reportCopyFailure(const QVXError &error)
{
    Log::error(LogTag, QStringLiteral("copying message file failed: %1").arg(error.localizedDescription()));
}

int QVXFritzTAMManager::newMessagesForTamId(qint64 tamId) const
{
    // The condition tests only the machine; which rows are there to be counted is decided by
    // countModel().
    return countModel()->count([tamId](const QVXListRow &row) { return row.value(ListEntryKey::tamId).toLongLong() == tamId; });
}

QString QVXFritzTAMManager::buttonImage() const
{
    return isPlaying() ? QStringLiteral("StoppTemplate") : QStringLiteral("StartTemplate");
}

// The parent owns the button. It is set up once from the current state and afterwards follows the
// playing state and the selection through the two connections at the end.
QVXTemplateButton *QVXFritzTAMManager::createPlayButton(QWidget *parent)
{
    auto *button = new QVXTemplateButton(parent);
    button->setCheckable(true);
    button->setImages(QStringLiteral("StartTemplate"), QStringLiteral("StoppTemplate"));
    button->setDescription(Localized::string(QStringLiteral("TAMPlay")));
    button->setEnabled(validate(QVXListAction::TogglePlay));
    // The button shows the state; a click asks for the toggle.
    connect(button, &QToolButton::clicked, this, [this, button] {
        // A click has already flipped the checked state of a checkable button. It is set back
        // first, so the image changes only when playing really starts or stops, and stays right if
        // no message can be played.
        button->setChecked(isPlaying());
        perform(QVXListAction::TogglePlay);
    });
    const auto update = [this, button] {
        button->setChecked(isPlaying());
        button->setDescription(Localized::string(isPlaying() ? QStringLiteral("TAMStop") : QStringLiteral("TAMPlay")));
        button->setEnabled(validate(QVXListAction::TogglePlay));
    };
    // The button is the context of both connections, so they end with it and the captured pointer
    // is not used after its deletion.
    connect(this, &QVXFritzTAMManager::playingChanged, button, update);
    connect(this, &QVXListView::selectedEntriesChanged, button, update);
    return button;
}

// --- Playing

void QVXFritzTAMManager::onPlayMessage()
{
    // Of several selected messages only the first is played. An empty selection is logged and
    // answered with a beep.
    const QList<EntryHandle> selected = selectedEntries();
    if (selected.isEmpty()) {
        Log::error(LogTag, QStringLiteral("No message to play"));
        DesktopServices::current()->beep();
        return;
    }
    // Removes the text that playbackFailed() may have left from an earlier attempt.
    setStatusText(QString());
    // The machine and the file as they are now.
    m_playback->play(selected.constFirst(), fileOfEntry(selected.constFirst()));
}

void QVXFritzTAMManager::onStopMessage()
{
    m_playback->stop();
}

void QVXFritzTAMManager::onTogglePlay()
{
    if (isPlaying())
        onStopMessage();
    else
        onPlayMessage();
}

void QVXFritzTAMManager::onPlayNext()
{
    playNeighbour(1);
}

void QVXFritzTAMManager::onPlayPrevious()
{
    playNeighbour(-1);
}

void QVXFritzTAMManager::playNeighbour(int step)
{
    // Stopped first, so the old message falls silent even when the list is empty and nothing
    // follows.
    onStopMessage();
    const QList<EntryHandle> shown = shownEntries();
    if (shown.isEmpty())
        return;
    const QList<EntryHandle> selected = selectedEntries();
    // The position is -1 without a selection, and also when the first selected entry is not among
    // those shown.
    const int at = selected.isEmpty() ? -1 : int(shown.indexOf(selected.constFirst()));
    // With five rows, a step of 1 from row 4 gives 5, which is bound to 4, so the last message
    // plays again; a step of -1 from row 0 stays at 0. Without a position, both directions begin
    // at row 0.
    const int next = at < 0 ? 0 : qBound(0, at + step, int(shown.size()) - 1);
    // Narrows a multiple selection to this one row; onPlayMessage() then reads the selection anew
    // to find its message.
    selectEntries({shown.at(next)});
    // The selection has settled before the message plays.
    QTimer::singleShot(0, this, &QVXFritzTAMManager::onPlayMessage);
}

void QVXFritzTAMManager::heard(const EntryHandle &message)
{
    StoreContext &context = dataManager().managedObjectContext();
    // The message may have been deleted from the store while it played. One that carries no unread
    // value needs no change, which spares a save each time a heard message is played again.
    if (context.isAlive(message) && context.value(message, ListEntryKey::unread).isValid()) {
        // An invalid value clears the mark instead of storing false, matching the isValid() test
        // above.
        context.setValue(message, ListEntryKey::unread, QVariant());
        saveChanges();
    }
}

void QVXFritzTAMManager::playbackFailed(QVXTAMMessagePlayback::Problem problem)
{
    // Each problem has its own case and there is no default, so compilers that check switches over
    // enums can point out a newly added one. The text stays until the next onPlayMessage() with a
    // selection clears it.
    switch (problem) {
    case QVXTAMMessagePlayback::Problem::NoSoundOutput:
        setStatusText(Localized::string(QStringLiteral("TAMNoSoundOutput")));
        break;
    case QVXTAMMessagePlayback::Problem::RecordingUnreadable:
        setStatusText(Localized::string(QStringLiteral("TAMRecordingUnreadable")));
        break;
    case QVXTAMMessagePlayback::Problem::JingleMissing:
    case QVXTAMMessagePlayback::Problem::PlaybackFailed:
        setStatusText(Localized::string(QStringLiteral("TAMPlaybackFailed")));
        break;
    }
}
