/*
 * Describes the tables of the store as data: for each entity its name, its typed attributes in
 * column order, its identity keys and an index from attribute name to position. describe() joins
 * the shared attributes with the entity's own and derives the index, and description() keeps the
 * three results for the life of the program. The StoreEntities functions read from there. The
 * database builds its CREATE TABLE and INSERT statements from the same lists, so their order fixes
 * the order of columns and bound values alike.
 */
#include "Parlovo/Store/StoreEntity.h"

#include <QHash>

namespace {

using Type = StoreAttributeType;

// These take positions 0 to 9 in each entity, so date is 7 everywhere and an entity's own
// attributes begin at 10. A file already at the current schema version is opened without comparing
// its columns, so a changed list no longer fits tables made before.
QList<StoreAttribute> listEntryAttributes()
{
    return {
        {ListEntryKey::name, Type::Text},
        {ListEntryKey::area, Type::Text},
        {ListEntryKey::addressbookLabel, Type::Text},
        {ListEntryKey::addressbookURI, Type::Text},
        {ListEntryKey::isResolved, Type::Flag},
        {ListEntryKey::remotePhoneNumber, Type::Text},
        {ListEntryKey::normalizedRemotePhoneNumber, Type::Text},
        {ListEntryKey::date, Type::Date},
        {ListEntryKey::unread, Type::Flag},
        {ListEntryKey::notInBox, Type::Flag},
    };
}

// describe() fills this by position, so the order of the fields matters.
struct EntityDescription
{
    QString name;
    QList<StoreAttribute> attributes;
    QStringList identity;
    // Position in attributes by name, which spares a search through the list on each lookup.
    QHash<QString, int> index;
};

// The index is built from the joined list, so its numbers count the shared attributes too. Names
// must be unique within an entity: a repeated one would leave the index pointing at the last.
EntityDescription describe(QString name, const QList<StoreAttribute> &own, QStringList identity)
{
    EntityDescription description{std::move(name), listEntryAttributes() + own, std::move(identity), {}};
    for (int i = 0; i < description.attributes.size(); ++i)
        description.index.insert(description.attributes.at(i).name, i);
    return description;
}

// The first call builds all three descriptions, whichever entity is asked for. They are never
// changed afterwards, so references into them stay valid.
const EntityDescription &description(StoreEntity entity)
{
    static const EntityDescription calls = describe(QStringLiteral("CallsListEntry"),
                                                    {
                                                        {ListEntryKey::type, Type::Text},
                                                        {ListEntryKey::duration, Type::Integer},
                                                        {ListEntryKey::extension, Type::Text},
                                                        {ListEntryKey::localPhoneNumber, Type::Text},
                                                        {ListEntryKey::uniqueId, Type::Text},
                                                    },
                                                    {ListEntryKey::uniqueId});
    static const EntityDescription fax = describe(QStringLiteral("FaxListEntry"),
                                                  {
                                                      {ListEntryKey::faxType, Type::Text},
                                                      {ListEntryKey::fileName, Type::Text},
                                                      {ListEntryKey::jobId, Type::Text},
                                                      {ListEntryKey::userName, Type::Text},
                                                      {ListEntryKey::documentName, Type::Text},
                                                      {ListEntryKey::pageCount, Type::Integer},
                                                  },
                                                  {ListEntryKey::fileName});
    // Identity takes both keys together, so the same uniqueId under two different tamId values
    // means two entries.
    static const EntityDescription tam = describe(QStringLiteral("TamListEntry"),
                                                  {
                                                      {ListEntryKey::tamId, Type::Integer},
                                                      {ListEntryKey::uniqueId, Type::Text},
                                                      {ListEntryKey::messageId, Type::Integer},
                                                      {ListEntryKey::title, Type::Text},
                                                      {ListEntryKey::size, Type::Integer},
                                                      {ListEntryKey::duration, Type::Integer},
                                                      {ListEntryKey::isNewInternal, Type::Flag},
                                                      {ListEntryKey::localPhoneNumber, Type::Text},
                                                      {ListEntryKey::localFile, Type::Text},
                                                  },
                                                  {ListEntryKey::tamId, ListEntryKey::uniqueId});
    switch (entity) {
    case StoreEntity::CallsListEntry:
        return calls;
    case StoreEntity::FaxListEntry:
        return fax;
    case StoreEntity::TamListEntry:
        // Leaves the switch for the return below it, which gives the function a result on each
        // path.
        break;
    }
    return tam;
}

} // namespace

namespace StoreEntities {

// This order is also the order in which the tables are created.
const QList<StoreEntity> &all()
{
    static const QList<StoreEntity> entities{StoreEntity::CallsListEntry, StoreEntity::FaxListEntry,
                                             StoreEntity::TamListEntry};
    return entities;
}

QString name(StoreEntity entity)
{
    return description(entity).name;
}

const QList<StoreAttribute> &attributes(StoreEntity entity)
{
    return description(entity).attributes;
}

// The position counts attributes, not table columns: the table has its id in front, so uniqueId of
// a call is 14 here but the column at 15, counted from 0.
int attributeIndex(StoreEntity entity, const QString &key)
{
    return description(entity).index.value(key, -1);
}

const QStringList &identityKeys(StoreEntity entity)
{
    return description(entity).identity;
}

} // namespace StoreEntities
