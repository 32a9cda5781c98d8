#pragma once

#include "Parlovo/TAM/QVXTAMMessagePlayback.h"
#include "Parlovo/UI/ListView/QVXListView.h"

class QVXTamSynchronisation;
class QVXTemplateButton;

// The messages of the box's answering machines that the store keeps, unheard
// first, then by date: the unheard mark, date, caller, number, machine and
// length. The source list chooses all machines (-1) or one (its id); the
// search finds words in the callers' names. A message plays through the
// computer's speakers, the machine's jingle first (Space plays and stops); it
// opens in the default application, is saved as WAV, dragged out as its file,
// refreshed from the box and deleted on it.
class QVXFritzTAMManager : public QVXListView
{
    Q_OBJECT

public:
    QVXFritzTAMManager(QVXFritzDataManager &manager, QVXTamSynchronisation &messages, QWidget *parent = nullptr);
    ~QVXFritzTAMManager() override;

    bool supports(QVXListAction action) const override;
    bool validate(QVXListAction action) const override;
    void filterContentWithID(int identifier) override;
    void onRefresh() override;
    void onSave() override;
    // Plays or stops, as Space does.
    void onPreview() override { onTogglePlay(); }
    void onOpenDocument();

    // --- Playing
    void onPlayMessage();
    void onStopMessage();
    void onTogglePlay();
    void onPlayNext();
    void onPlayPrevious();
    bool isPlaying() const { return m_playback->isPlaying(); }
    EntryHandle messagePlaying() const { return m_playback->messagePlaying(); }
    QVXTAMMessagePlayback &playback() const { return *m_playback; }
    // "StoppTemplate" while a message plays, else "StartTemplate".
    QString buttonImage() const;
    // A button for a window's toolbar that plays and stops, showing buttonImage().
    QVXTemplateButton *createPlayButton(QWidget *parent);

    // The new messages of one answering machine, for its badge.
    int newMessagesForTamId(qint64 tamId) const;
    // The summed length in seconds of the messages shown / selected.
    qint64 durationOfShown() const { return sumOfShown(ListEntryKey::duration); }
    qint64 durationOfSelected() const { return sumOfSelected(ListEntryKey::duration); }

    QString fileOfEntry(const EntryHandle &entry) const override;

signals:
    void playingChanged(bool playing);

protected:
    void performAction(QVXListAction action) override;
    void reportCopyFailure(const QVXError &error) override;

private:
    void heard(const EntryHandle &message);
    void playbackFailed(QVXTAMMessagePlayback::Problem problem);
    // Moves the selection one row down or up (staying at the ends), then plays it.
    void playNeighbour(int step);

    QVXTamSynchronisation &m_messages;
    QVXTAMMessagePlayback *m_playback;
};
