#pragma once

#include "Parlovo/UI/ListView/QVXListView.h"

#include <memory>

class QPrinter;
class QVXFaxSynchronisation;

// The faxes the store keeps, newest first: received from the box ("R") and
// sent through the fax queue ("S", and "U" for a job that did not go through),
// each a PDF: received ones in the box's "Faxes" folder, sent ones (also the
// unsuccessful) in "Sent Faxes". The source list chooses all faxes but the
// unsuccessful (0), the received (1) or the sent (2); the search finds words
// in the names. Faxes are previewed (Space) through the desktop's previewer,
// opened, printed, saved as PDF, dragged out as their files, refreshed from
// the box and deleted.
class QVXFritzFaxManager : public QVXListView
{
    Q_OBJECT

public:
    QVXFritzFaxManager(QVXFritzDataManager &manager, QVXFaxSynchronisation &faxes, QWidget *parent = nullptr);
    ~QVXFritzFaxManager() override;

    bool supports(QVXListAction action) const override;
    void filterContentWithID(int identifier) override;
    void onRefresh() override;
    void onSave() override;
    // Shows the first of the selected faxes' files and marks them all read;
    // nothing without a previewer.
    void onPreview() override;
    void onOpenDocument();
    // One print dialog for the selected faxes: a missing file beeps, a file
    // that is no PDF is named in a message, the others print.
    void onPrintDocument();

    // The new received / sent faxes, for the source list's badges.
    int newReceivedFaxesCount() const;
    int newSentFaxesCount() const;

    QString fileOfEntry(const EntryHandle &entry) const override;
    // The printer the print dialog sets up; kept from one print to the next.
    QPrinter &printer();

protected:
    void performAction(QVXListAction action) override;

private:
    QVXFaxSynchronisation &m_faxes;
    std::unique_ptr<QPrinter> m_printer;
};
