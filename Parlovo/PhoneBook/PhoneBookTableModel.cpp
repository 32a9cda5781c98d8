/*
 * Presents a list of phone-book rows to table views, read-only and replaced as a whole. Roles for
 * the entry, its identity and its book are answered alike in all columns, so a delegate or the
 * selection's owner can get the full entry from any cell; the other roles depend on the column.
 * The number columns take their text from PhoneBookNumberTransformer, which the delegate uses as
 * well.
 */
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/PhoneBook/PhoneBookNumberTransformer.h"
#include "Parlovo/PhoneBook/PhoneBookValueTransformers.h"
#include "Platform/Localized.h"

using namespace QVXFritzBoxPhoneBookEntry;

PhoneBookTableModel::PhoneBookTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void PhoneBookTableModel::setRows(QList<PhoneBookRow> rows)
{
    // The reset makes views drop their indexes and selection. To return to an entry afterwards,
    // look its row up again by identity with rowOfUID.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PhoneBookTableModel::rowOfUID(quint64 id) const
{
    // Zero counts as no identity, so it finds no row even if an entry reports 0.
    if (id == 0)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (uid(m_rows.at(i).entry) == id)
            return i;
    }
    return -1;
}

int PhoneBookTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PhoneBookTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PhoneBookTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const PhoneBookRow &row = m_rows.at(index.row());
    switch (role) {
    case EntryRole:
        return row.entry;
    case UIDRole:
        return uid(row.entry);
    case BookIdValueRole:
        // An invalid QVariant keeps the classic phone book apart from a TR-064 book whose id is 0.
        return row.bookIdValue ? QVariant(*row.bookIdValue) : QVariant();
    default:
        break;
    }
    const bool important = isImportant(row.entry);
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return row.entry.value(QVXPhoneBookNameKey).toString();
        break;
    case ImportantColumn:
        // The image is asked for in both states, while the text below is given just for important
        // entries, so a screen reader has nothing to say for the rest.
        if (role == Qt::DecorationRole)
            return QVXIsImportantImage(important);
        if ((role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) && important)
            return Localized::string(QStringLiteral("PhoneBookImportantMark"));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        break;
    case NumbersColumn:
    case VanityColumn:
    case SpeedDialColumn:
        // The delegate paints the lines; this text is for accessibility and copying.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            // Labels go with the numbers alone; vanity and speed dial show the bare values, line
            // by line beside them.
            const QString attribute = index.column() == NumbersColumn ? QVXPhoneBookPhoneNumberKey
                                      : index.column() == VanityColumn ? QVXPhoneBookVanityKey
                                                                        : QVXPhoneBookSpeedDialKey;
            return PhoneBookNumberTransformer::text(
                PhoneBookNumberTransformer::lines(row.entry, attribute, index.column() == NumbersColumn));
        }
        break;
    case PhonebookColumn:
        if (role == Qt::DisplayRole)
            return row.bookName;
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant PhoneBookTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The narrow column of the mark shows the mark itself.
    if (section == ImportantColumn && role == Qt::DecorationRole)
        return QVXIsImportantImage(true);
    // An empty title leaves the header to the image; the column's name is still given as tool tip
    // and accessible text below.
    if (section == ImportantColumn && role == Qt::DisplayRole)
        return QString();
    // From here on these two roles are treated as a request for the title. This must stay behind
    // the check above, or the important column would have an empty tool tip.
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        role = Qt::DisplayRole;
    else if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by column, so the order must follow the Column enum; a new column needs its key at
    // the same place, as a missing one would leave a null pointer.
    static const char *const keys[ColumnCount] = {"PhoneBookColumnName",  "PhoneBookColumnImportant",
                                                  "PhoneBookColumnNumbers", "PhoneBookColumnVanity",
                                                  "PhoneBookColumnSpeedDial", "PhoneBookColumnPhonebook"};
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    return Localized::string(QString::fromLatin1(keys[section]));
}
