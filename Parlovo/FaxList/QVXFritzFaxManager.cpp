/*
 * Shows the stored fax entries as a table and turns the selection into work on their PDFs. The
 * constructor gives the base list view its columns, sort order, menu and a deletion that hands the
 * chosen entries to the synchronisation object. Actions arrive in performAction, which dispatches
 * opening and printing itself and passes the rest to the base class. Preview and printing turn
 * each selected entry into a path through fileOfEntry, which picks the folder by the same
 * one-letter fax type that the filters and the badge counts test.
 */
#include "Parlovo/FaxList/QVXFritzFaxManager.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FaxList/QVXFaxPrinting.h"
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"
#include "Parlovo/UI/ListView/QVXCountProxyModel.h"
#include "Parlovo/UI/ListView/QVXQLTableView.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>

namespace {

const QString received = QStringLiteral("R");
const QString sent = QStringLiteral("S");
const QString unsuccessful = QStringLiteral("U");

// The type is captured by value, so the predicate stays usable after the argument has gone. A row
// without a fax type yields an empty string and matches none of the three letters.
QVXListPredicate faxTypeIs(const QString &type)
{
    return [type](const QVXListRow &row) { return row.value(ListEntryKey::faxType).toString() == type; };
}

// An empty result means an unknown type. The kind column then gives an empty icon and no tooltip
// instead of asking for a template or a localized text that does not exist.
QString kindImage(const QString &type)
{
    if (type == received)
        return QStringLiteral("ReceiveSuccessTemplate");
    if (type == sent)
        return QStringLiteral("SendSuccessTemplate");
    if (type == unsuccessful)
        return QStringLiteral("SendNoSuccessTemplate");
    return QString();
}

} // namespace

QVXFritzFaxManager::QVXFritzFaxManager(QVXFritzDataManager &manager, QVXFaxSynchronisation &faxes, QWidget *parent)
    : QVXListView(manager, StoreEntity::FaxListEntry, parent)
    , m_faxes(faxes)
{
    setSearchKeys({ListEntryKey::name});
    setSortDescriptors({{ListEntryKey::date, false}});
    const QVXListProxyModel::Presenter plain = plainPresenter();
    setColumns({
        {ListEntryKey::faxType, QStringLiteral("FaxColumnKind"), 28,
         [](const QModelIndex &index, int role) -> QVariant {
             const QString type = index.data(Qt::EditRole).toString();
             const QString image = kindImage(type);
             switch (role) {
             case Qt::DecorationRole:
                 return image.isEmpty() ? QIcon() : QVXTemplateIcon::icon(image);
             case Qt::ToolTipRole:
             case Qt::AccessibleTextRole:
                 return image.isEmpty() ? QString() : Localized::string(QStringLiteral("FaxKind") + type);
             case Qt::EditRole:
                 return type;
             // The display role ends here too, so the cell shows its icon and not the bare letter;
             // the letter itself is given out under the edit role alone.
             default:
                 return QVariant();
             }
         }},
        {ListEntryKey::date, QStringLiteral("FaxColumnDate"), 150, datePresenter()},
        {QStringLiteral("displayName"), QStringLiteral("FaxColumnName"), 200, {}},
        {ListEntryKey::remotePhoneNumber, QStringLiteral("FaxColumnNumber"), 130, plain},
        {ListEntryKey::documentName, QStringLiteral("FaxColumnDocument"), 150, plain},
        {ListEntryKey::pageCount, QStringLiteral("FaxColumnPages"), 60,
         [](const QModelIndex &index, int role) -> QVariant {
             if (role == Qt::TextAlignmentRole)
                 return int(Qt::AlignRight | Qt::AlignVCenter);
             return index.data(role);
         }},
    });
    setDeletion(QStringLiteral("DeleteFaxObjectsFilesMessageText"),
                [this](const QList<EntryHandle> &entries) { m_faxes.deleteFax(entries); });
    setDragsFiles(true);
    tableView()->setHandlesPreview(true);

    addAction(QVXListAction::Preview, QStringLiteral("ListPreview"))->setShortcut(Qt::Key_Space);
    addAction(QVXListAction::OpenDocument, QStringLiteral("ListOpen"))->setShortcut(Qt::Key_Return);
    addAction(QVXListAction::PrintDocument, QStringLiteral("ListPrint"))->setShortcut(QKeySequence::Print);
    addAction(QVXListAction::Save, QStringLiteral("ListSaveAs"))->setShortcut(QKeySequence::SaveAs);
    setMenuActions({QVXListAction::Preview, QVXListAction::OpenDocument, QVXListAction::PrintDocument,
                    QVXListAction::Save, QVXListAction::ToggleStatus, QVXListAction::Delete, QVXListAction::Refresh});
}

// Defined here, where QPrinter is a complete type: the header only forward-declares it, and the
// unique_ptr could not delete it there.
QVXFritzFaxManager::~QVXFritzFaxManager() = default;

bool QVXFritzFaxManager::supports(QVXListAction action) const
{
    switch (action) {
    case QVXListAction::Preview:
        // As without the framework: nothing to preview with.
        return quickLookAvailable();
    case QVXListAction::OpenDocument:
    case QVXListAction::PrintDocument:
    case QVXListAction::Save:
        return true;
    default:
        return QVXListView::supports(action);
    }
}

// Opening and printing are not declared as overrides of the base class, so they are called from
// here. Preview and Save fall to the default branch and go on to the base class.
void QVXFritzFaxManager::performAction(QVXListAction action)
{
    switch (action) {
    case QVXListAction::OpenDocument:
        onOpenDocument();
        break;
    case QVXListAction::PrintDocument:
        onPrintDocument();
        break;
    default:
        QVXListView::performAction(action);
        break;
    }
}

void QVXFritzFaxManager::filterContentWithID(int identifier)
{
    switch (identifier) {
    case 0:
        // Only "U" is excluded, so a row with an empty or unknown type is still listed under 0,
        // while 1 and 2 demand an exact letter.
        setListTypeFilter([](const QVXListRow &row) { return row.value(ListEntryKey::faxType).toString() != unsuccessful; });
        break;
    case 1:
        setListTypeFilter(faxTypeIs(received));
        break;
    case 2:
        setListTypeFilter(faxTypeIs(sent));
        break;
    default:
        setListTypeFilter({});
        break;
    }
}

void QVXFritzFaxManager::onRefresh()
{
    dataManager().refreshFax();
}

void QVXFritzFaxManager::onSave()
{
    saveSelectedFiles(QStringLiteral("pdf"), QStringLiteral("FaxSaveFilter"));
}

void QVXFritzFaxManager::onOpenDocument()
{
    openSelectedFiles();
}

// The predicate looks at the type alone; which rows count as new is up to the model that
// countModel() returns.
int QVXFritzFaxManager::newReceivedFaxesCount() const
{
    return countModel()->count(faxTypeIs(received));
}

int QVXFritzFaxManager::newSentFaxesCount() const
{
    return countModel()->count(faxTypeIs(sent));
}

// Builds the path from stored values without looking whether the file exists; callers check that
// themselves. A "U" fax named "a.pdf" is looked for in the sent folder, and a type other than "S"
// or "U" in the received one. An empty result means that the name or the folder is not known.
QString QVXFritzFaxManager::fileOfEntry(const EntryHandle &entry) const
{
    StoreContext &context = dataManager().managedObjectContext();
    const QString fileName = context.value(entry, ListEntryKey::fileName).toString();
    // Without this test the result would be the folder's own path with a slash at its end.
    if (fileName.isEmpty())
        return QString();
    // The unsuccessful sent faxes lie with the successful ones.
    const QString type = context.value(entry, ListEntryKey::faxType).toString();
    const std::optional<QString> folder = type == sent || type == unsuccessful ? QVXFritzDataManager::basePathForSentFaxes()
                                                                               : dataManager().basePathForReceivedFaxes();
    return folder ? *folder + QLatin1Char('/') + fileName : QString();
}

void QVXFritzFaxManager::onPreview()
{
    if (!quickLookAvailable())
        return;
    StoreContext &context = dataManager().managedObjectContext();
    QStringList paths;
    for (const EntryHandle &entry : selectedEntries()) {
        const QString path = fileOfEntry(entry);
        // A fax whose file is missing is passed over before the unread step, so it stays unread.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        paths.append(path);
        // Read is stored as a null value; the test spares entries that are already null a write.
        if (context.value(entry, ListEntryKey::unread).isValid())
            context.setValue(entry, ListEntryKey::unread, QVariant());
    }
    saveChanges();
    setQuickViewItems(paths);
    openQuickLookPanel();
}

QPrinter &QVXFritzFaxManager::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void QVXFritzFaxManager::onPrintDocument()
{
    QStringList files;
    // Paths are collected unfiltered, empty ones included, because check() sorts them and the
    // beeps are counted from its answer. Of four faxes with one missing and one unreadable, there
    // is one beep, one file named in the message, and a dialog for the other two.
    for (const EntryHandle &entry : selectedEntries())
        files.append(fileOfEntry(entry));
    const QVXFaxPrinting::Outcome checked = QVXFaxPrinting::check(files);
    for (qsizetype i = 0; i < checked.missing.size(); ++i)
        DesktopServices::current()->beep();
    QStringList unreadable;
    for (const QString &file : checked.unreadable)
        unreadable.append(QFileInfo(file).fileName());
    const QString notPrintable =
        unreadable.isEmpty() ? QString() : Localized::format(QStringLiteral("FaxNotPrintable"), {unreadable.join(QStringLiteral(", "))});
    // With nothing left to print no dialog opens, so the message has to be shown right here.
    if (checked.printed.isEmpty()) {
        if (!notPrintable.isEmpty())
            showError(notPrintable);
        return;
    }
    // What cannot be printed is said once the dialog is over, not on top of it.
    QVXFaxPrinting::printWithDialog(window(), printer(), checked.printed,
                                    [guard = QPointer<QVXFritzFaxManager>(this), notPrintable](const QVXFaxPrinting::Outcome &outcome) {
                                        // The view may be destroyed while the dialog is open; the
                                        // QPointer is null then.
                                        if (!guard)
                                            return;
                                        // One message at most is shown: a printer failure takes
                                        // precedence over the list of files that cannot be
                                        // printed.
                                        if (outcome.failed)
                                            guard->showError(Localized::string(QStringLiteral("FaxPrinterFailed")));
                                        else if (!notPrintable.isEmpty())
                                            guard->showError(notPrintable);
                                    });
}
