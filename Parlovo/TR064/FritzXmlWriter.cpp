#include "Parlovo/TR064/FritzXml.h"

#include "Parlovo/TR064/QVXDialCode.h"
#include "Platform/Log.h"
#include "Platform/XmlText.h"

#include <QXmlStreamWriter>

namespace FritzXml {
namespace {

const QString logTag = QStringLiteral("FritzXml");

// A value the record holds as text; absent and empty values count as missing.
QString text(const QVariantMap &record, const QString &key)
{
    return record.value(key).toString();
}

bool has(const QVariantMap &record, const QString &key)
{
    return !text(record, key).isEmpty();
}

// A flag stored as a bool, a number or text ("1", "YES", "true").
bool truthValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value.toBool();
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar first = trimmed.front();
    return first == u'Y' || first == u'y' || first == u'T' || first == u't' || trimmed.toInt() != 0;
}

// The box keeps speed dials and vanities without their prefix.
QString codeOf(const QVariantMap &slot, const QString &key, QVXDialCode::Kind kind)
{
    return QVXDialCode::parse(kind, text(slot, key)).code();
}

// Empty elements are written compact, as <name/>.
void writeTextElement(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    if (value.isEmpty()) {
        writer.writeEmptyElement(name);
        return;
    }
    XmlText::writeTextElement(writer, name, value);
}

void writeContact(QXmlStreamWriter &writer, const QVariantMap &entry)
{
    writer.writeStartElement(QVXXMLPhonebookElementContact);
    writeTextElement(writer, QVXXMLPhonebookElementCategory,
                     truthValue(entry.value(QVXPhoneBookImportantKey)) ? QStringLiteral("1") : QStringLiteral("0"));

    writer.writeStartElement(QVXXMLPhonebookElementPerson);
    writeTextElement(writer, QVXXMLPhonebookElementRealName, text(entry, QVXPhoneBookNameKey));
    if (has(entry, QVXPhonebookImageURLKey))
        writeTextElement(writer, QVXXMLPhonebookElementImageURL, text(entry, QVXPhonebookImageURLKey));
    writer.writeEndElement();

    writer.writeStartElement(QVXXMLPhonebookElementTelephony);
    for (const QString &type : {QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile, QVXPhoneBookLabelHome}) {
        const QVariant slot = entry.value(type);
        if (slot.typeId() == QMetaType::QVariantMap)
            nodeForNumber(writer, slot.toMap(), type, true);
    }
    writer.writeEndElement();

    writer.writeStartElement(QVXXMLPhonebookElementServices);
    if (has(entry, QVXPhonebookEmailKey))
        writeTextElement(writer, QVXXMLPhonebookElementEmail, text(entry, QVXPhonebookEmailKey));
    writer.writeEndElement();

    writer.writeStartElement(QVXXMLPhonebookElementSetup);
    if (has(entry, QVXPhonebookRingToneKey) || has(entry, QVXPhonebookRingVolumeKey)) {
        writeTextElement(writer, QVXXMLPhonebookElementRingTone, text(entry, QVXPhonebookRingToneKey));
        writeTextElement(writer, QVXXMLPhonebookElementRingVolume, text(entry, QVXPhonebookRingVolumeKey));
    }
    writer.writeEndElement();

    if (has(entry, QVXPhonebookModTimeKey))
        writeTextElement(writer, QVXXMLPhonebookElementModTime, text(entry, QVXPhonebookModTimeKey));
    writeTextElement(writer, QVXXMLPhonebookElementUniqueId, text(entry, QVXPhonebookUniqueIdKey));
    writer.writeEndElement();
}

// ISO 8859-1 bytes; every other character becomes a character reference, so
// nothing is dropped or replaced (the text is already escaped markup).
QByteArray latin1WithCharacterReferences(const QString &markup)
{
    QByteArray bytes;
    bytes.reserve(markup.size());
    for (qsizetype i = 0; i < markup.size(); ++i) {
        char32_t c = markup[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < markup.size() && markup[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(markup[i].unicode(), markup[i + 1].unicode());
            ++i;
        }
        if (c < 0x100)
            bytes.append(static_cast<char>(c));
        else
            bytes.append("&#" + QByteArray::number(static_cast<uint>(c)) + ';');
    }
    return bytes;
}

QVXError notWritable(const QString &what)
{
    Log::error(logTag, QStringLiteral("validate nein error %1").arg(what));
    return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorNotWritable,
                    QStringLiteral("%1 holds a character that the phone book cannot store.").arg(what));
}

} // namespace

void nodeForNumber(QXmlStreamWriter &writer, const QVariantMap &slot, const QString &type, bool isPrimary)
{
    writer.writeStartElement(QVXXMLPhonebookElementNumber);
    writer.writeAttribute(QVXXMLPhonebookNumberAttributeType, type);
    writer.writeAttribute(QVXXMLPhonebookNumberAttributePrio,
                          slot.contains(QVXPhoneBookPrioKey) ? text(slot, QVXPhoneBookPrioKey) : QStringLiteral("0"));
    if (isPrimary) {
        writer.writeAttribute(QVXXMLPhonebookNumberAttributeQuickdial,
                              codeOf(slot, QVXPhoneBookSpeedDialKey, QVXDialCode::Kind::SpeedDial));
        writer.writeAttribute(QVXXMLPhonebookNumberAttributeVanity,
                              codeOf(slot, QVXPhoneBookVanityKey, QVXDialCode::Kind::Vanity));
    }
    if (has(slot, QVXPhoneBookPhoneNumberKey))
        XmlText::writeCharacters(writer, text(slot, QVXPhoneBookPhoneNumberKey));
    writer.writeEndElement();
}

Result<QByteArray> convertPhonebookFromArray(const QVariantList &entries, const QString &phonebookId,
                                             const QString &phonebookName)
{
    QString markup;
    QXmlStreamWriter writer(&markup);
    writer.writeStartElement(QVXXMLPhonebookElementPhonebooks);
    writer.writeStartElement(QVXXMLPhonebookElementPhonebook);
    writer.writeAttribute(QVXXMLPhonebookAttributeOwner, phonebookId);
    writer.writeAttribute(QVXXMLPhonebookAttributeName, phonebookName);
    // The writer drops some characters XML cannot carry and lets others through; either would lose data.
    if (writer.hasError() || !XmlText::allowed(phonebookId) || !XmlText::allowed(phonebookName))
        return notWritable(QStringLiteral("The phone book's id or name"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries[i].toMap();
        const qsizetype start = markup.size();
        writeContact(writer, entry);
        if (writer.hasError() || !XmlText::allowed(QStringView(markup).mid(start)))
            // By its position: the error is logged, and a contact's name never is.
            return notWritable(QStringLiteral("The entry %1 of %2").arg(i + 1).arg(entries.size()));
    }
    writer.writeEndElement();
    writer.writeEndElement();

    QByteArray document = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n";
    document += latin1WithCharacterReferences(markup);
    return document;
}

} // namespace FritzXml
