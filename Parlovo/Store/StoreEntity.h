#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The kinds of entries the store keeps, each in a table of its own that repeats
// the attributes every list entry has.
enum class StoreEntity { CallsListEntry, FaxListEntry, TamListEntry };

enum class StoreAttributeType { Text, Flag, Integer, Date };

struct StoreAttribute
{
    QString name;
    StoreAttributeType type;
};

// Attribute names, shared by the entry classes, the queries and the table model.
namespace ListEntryKey {
inline const QString name = QStringLiteral("name");
inline const QString area = QStringLiteral("area");
inline const QString addressbookLabel = QStringLiteral("addressbookLabel");
inline const QString addressbookURI = QStringLiteral("addressbookURI");
inline const QString isResolved = QStringLiteral("isResolved");
inline const QString remotePhoneNumber = QStringLiteral("remotePhoneNumber");
inline const QString normalizedRemotePhoneNumber = QStringLiteral("normalizedRemotePhoneNumber");
inline const QString date = QStringLiteral("date");
inline const QString unread = QStringLiteral("unread");
inline const QString notInBox = QStringLiteral("notInBox");
// Calls
inline const QString type = QStringLiteral("type");
inline const QString duration = QStringLiteral("duration");
inline const QString extension = QStringLiteral("extension");
inline const QString localPhoneNumber = QStringLiteral("localPhoneNumber");
inline const QString uniqueId = QStringLiteral("uniqueId");
// Faxes
inline const QString faxType = QStringLiteral("faxType");
inline const QString fileName = QStringLiteral("fileName");
inline const QString jobId = QStringLiteral("jobId");
inline const QString userName = QStringLiteral("userName");
inline const QString documentName = QStringLiteral("documentName");
inline const QString pageCount = QStringLiteral("pageCount");
// Answering-machine messages
inline const QString tamId = QStringLiteral("tamId");
inline const QString messageId = QStringLiteral("messageId");
inline const QString title = QStringLiteral("title");
inline const QString size = QStringLiteral("size");
inline const QString isNewInternal = QStringLiteral("isNewInternal");
inline const QString localFile = QStringLiteral("localFile");
} // namespace ListEntryKey

namespace StoreEntities {

const QList<StoreEntity> &all();
// The table's name, which is also the entity's name ("CallsListEntry").
QString name(StoreEntity entity);
// The attributes in column order: the list-entry ones first, then the entity's own.
const QList<StoreAttribute> &attributes(StoreEntity entity);
// The attribute's position in attributes(), or -1.
int attributeIndex(StoreEntity entity, const QString &key);
// What makes an entry the same entry in another store: uniqueId for calls,
// fileName for faxes, tamId and uniqueId for messages.
const QStringList &identityKeys(StoreEntity entity);

} // namespace StoreEntities

Q_DECLARE_METATYPE(StoreEntity)
