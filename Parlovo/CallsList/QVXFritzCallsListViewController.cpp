/*
 * Presents the stored calls as a table that can be searched, filtered by kind, deleted from and
 * exported to CSV, by configuring the general list view it derives from. The constructor sets up
 * columns, search, sorting and actions once; the other methods carry out single actions.
 * Refreshing goes to the data manager, while deleting and exporting go to the synchronisation
 * object, which is held by reference and must outlive this view.
 */
#include "Parlovo/CallsList/QVXFritzCallsListViewController.h"

#include "Parlovo/CallsList/CallsListImageTransformer.h"
#include "Parlovo/CallsSync/QVXCallsListSynchronisation.h"
#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/UI/ListView/QVXSavePanels.h"
#include "Platform/Localized.h"

#include <QPointer>

namespace {

// The stored type of each kind the source list offers.
QString typeOfFilter(int identifier)
{
    // The identifiers are not the stored types: 2 and 3 change places, so identifier 2 selects "3"
    // and identifier 3 selects "2". Other identifiers give an empty string, which
    // filterContentWithID takes as no filter.
    switch (identifier) {
    case 1:
        return QStringLiteral("1");
    case 2:
        return QStringLiteral("3");
    case 3:
        return QStringLiteral("2");
    case 4:
        return QStringLiteral("4");
    default:
        return QString();
    }
}

QString kindText(const QVariant &type)
{
    // Having an image is the test for a known type, so a text key such as "CallsKind3" is built
    // just for types the image switch accepts.
    const QString image = CallsListImageName(type);
    return image.isEmpty() ? QString() : Localized::string(QStringLiteral("CallsKind") + type.toString());
}

} // namespace

QVXFritzCallsListViewController::QVXFritzCallsListViewController(QVXFritzDataManager &manager,
                                                                 QVXCallsListSynchronisation &calls, QWidget *parent)
    : QVXListView(manager, StoreEntity::CallsListEntry, parent)
    , m_calls(calls)
{
    setSearchKeys({ListEntryKey::name, ListEntryKey::remotePhoneNumber});
    setSortDescriptors({{ListEntryKey::date, false}});
    const QVXListProxyModel::Presenter plain = plainPresenter();
    setColumns({
        {ListEntryKey::type, QStringLiteral("CallsColumnKind"), 28,
         [](const QModelIndex &index, int role) -> QVariant {
             const QVariant type = index.data(Qt::EditRole);
             // There is no case for the display role: the column shows the icon alone, and the
             // kind in words is left to the tool tip and accessibility.
             switch (role) {
             case Qt::DecorationRole:
                 return CallsListImageTransformer(type);
             case Qt::ToolTipRole:
             case Qt::AccessibleTextRole:
                 return kindText(type);
             case Qt::EditRole:
                 return type;
             default:
                 return QVariant();
             }
         }},
        {ListEntryKey::date, QStringLiteral("CallsColumnDate"), 150,
         datePresenter()},
        {QStringLiteral("displayName"), QStringLiteral("CallsColumnName"), 180, {}},
        {ListEntryKey::remotePhoneNumber, QStringLiteral("CallsColumnNumber"), 120, plain},
        {ListEntryKey::localPhoneNumber, QStringLiteral("CallsColumnOwnNumber"), 100, plain},
        {ListEntryKey::extension, QStringLiteral("CallsColumnExtension"), 90, plain},
        {ListEntryKey::duration, QStringLiteral("CallsColumnDuration"), 80,
         durationPresenter()},
    });
    setDeletion(QStringLiteral("DeleteCallsObjectsFilesMessageText"),
                [this](const QList<EntryHandle> &entries) { m_calls.deleteCalls(entries); });
    addAction(QVXListAction::Save, QStringLiteral("CallsExport"))->setShortcut(QKeySequence::SaveAs);
    setMenuActions({QVXListAction::Save, QVXListAction::ToggleStatus, QVXListAction::Delete, QVXListAction::Refresh});
}

bool QVXFritzCallsListViewController::supports(QVXListAction action) const
{
    return action == QVXListAction::Save || QVXListView::supports(action);
}

void QVXFritzCallsListViewController::filterContentWithID(int identifier)
{
    const QString type = typeOfFilter(identifier);
    // The predicate holds its own copy of the type, as it is used after this call has returned.
    if (type.isEmpty())
        setListTypeFilter({});
    else
        setListTypeFilter([type](const QVXListRow &row) { return row.value(ListEntryKey::type).toString() == type; });
}

void QVXFritzCallsListViewController::onRefresh()
{
    dataManager().refreshCalls();
}

QString QVXFritzCallsListViewController::proposedExportName()
{
    return Localized::string(QStringLiteral("CallsExportName"));
}

void QVXFritzCallsListViewController::onSave()
{
    // Taken before the save panel opens, so the export covers the calls selected at that moment
    // even if the selection changes meanwhile.
    const QList<EntryHandle> calls = selectedEntries();
    if (calls.isEmpty())
        return;
    QVXSavePanels::run(window(), QStringLiteral("csv"), Localized::string(QStringLiteral("CallsExportFilter")),
                       {{proposedExportName(), [guard = QPointer<QVXFritzCallsListViewController>(this), calls](const QString &path) {
                             // The panel may answer after this view is gone; then nothing is
                             // written.
                             if (!guard)
                                 return;
                             // The result may come late as well, so the guard is tested again;
                             // success is not announced.
                             guard->m_calls.saveCalls(calls, path, [guard](const VoidResult &written) {
                                 if (guard && !written.ok())
                                     guard->showError(written.error().localizedDescription());
                             });
                         }}});
}
