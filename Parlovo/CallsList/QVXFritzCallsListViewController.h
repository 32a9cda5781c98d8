#pragma once

#include "Parlovo/UI/ListView/QVXListView.h"

class QVXCallsListSynchronisation;

// The calls of the box's calls list that the store keeps, newest first: the
// call's kind, date, the other party, the numbers, the extension and the
// duration. The source list chooses all calls (0) or one kind (1 incoming, 2
// outgoing, 3 missed, 4 outgoing that never connected); the search finds
// words in names and numbers. Refreshes from the box, deletes (calls still in
// the box's list come back at its next refresh) and exports the selected
// calls as CSV.
class QVXFritzCallsListViewController : public QVXListView
{
    Q_OBJECT

public:
    QVXFritzCallsListViewController(QVXFritzDataManager &manager, QVXCallsListSynchronisation &calls,
                                    QWidget *parent = nullptr);

    bool supports(QVXListAction action) const override;
    void filterContentWithID(int identifier) override;
    void onRefresh() override;
    // A save panel for a CSV file of the calls selected now.
    void onSave() override;

    // The summed duration in seconds of the calls shown / selected.
    qint64 durationOfShown() const { return sumOfShown(ListEntryKey::duration); }
    qint64 durationOfSelected() const { return sumOfSelected(ListEntryKey::duration); }

    // The name the export proposes ("Untitled.csv" in the user's language).
    static QString proposedExportName();

private:
    QVXCallsListSynchronisation &m_calls;
};
