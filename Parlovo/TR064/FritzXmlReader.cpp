#include "Parlovo/TR064/FritzXml.h"

#include "Parlovo/TR064/FritzXmlStringAdditions.h"
#include "Platform/Log.h"

#include <QSet>
#include <QXmlStreamReader>

namespace FritzXml {
namespace {

const QString logTag = QStringLiteral("FritzXml");
const QString speedDialPrefix = QStringLiteral("**7");
const QString vanityPrefix = QStringLiteral("**8");

enum class Kind { PhoneBook, CallsList };

// Per kind of document: the elements whose text is kept, and the known
// elements whose text nobody needs; every other element is unknown.
struct Vocabulary
{
    QSet<QString> collected;
    QSet<QString> ignored;
};

const Vocabulary &vocabulary(Kind kind)
{
    static const Vocabulary phoneBook{
        {QVXXMLPhonebookElementCategory, QVXXMLPhonebookElementId, QVXXMLPhonebookElementRealName,
         QVXXMLPhonebookElementImageURL, QVXXMLPhonebookElementEmail, QVXXMLPhonebookElementModTime,
         QVXXMLPhonebookElementRingTone, QVXXMLPhonebookElementRingVolume, QVXXMLPhonebookElementUniqueId,
         QVXXMLPhonebookElementNumber},
        {QVXXMLPhonebookElementPhonebooks, QVXXMLPhonebookElementPhonebook, QVXXMLPhonebookElementContact,
         QVXXMLPhonebookElementPerson, QVXXMLPhonebookElementTelephony, QVXXMLPhonebookElementServices,
         QVXXMLPhonebookElementSetup},
    };
    static const Vocabulary callsList{
        {QVXXMLCallsListElementType, QVXXMLCallsListElementCalled, QVXXMLCallsListElementCaller,
         QVXXMLCallsListElementName, QVXXMLCallsListElementDevice, QVXXMLCallsListElementDate,
         QVXXMLCallsListElementDuration},
        {QVXXMLCallsListElementRoot, QVXXMLCallsListElementCall, QVXXMLCallsListElementId,
         QVXXMLCallsListElementNumbertype, QVXXMLCallsListElementCount, QVXXMLCallsListElementPort,
         QVXXMLCallsListElementPath},
    };
    return kind == Kind::PhoneBook ? phoneBook : callsList;
}

// The optional values of a contact, kept only when not empty.
const QSet<QString> &optionalContactValues()
{
    static const QSet<QString> elements{
        QVXXMLPhonebookElementImageURL, QVXXMLPhonebookElementEmail,      QVXXMLPhonebookElementModTime,
        QVXXMLPhonebookElementRingTone, QVXXMLPhonebookElementRingVolume, QVXXMLPhonebookElementUniqueId,
    };
    return elements;
}

// "**8" + code, once, for any number of leading "**8"; empty when nothing else remains.
QString withSinglePrefix(const QString &attribute, const QString &prefix)
{
    const QString code = FritzXmlStringAdditions::stringByRemovingPrefix(attribute, prefix);
    return code.isEmpty() ? QString() : prefix + code;
}

class Reader
{
public:
    explicit Reader(Kind kind) : m_kind(kind), m_vocabulary(vocabulary(kind)) {}

    Result<QVariantList> read(const QByteArray &document)
    {
        QXmlStreamReader reader(document);
        bool rootSeen = false;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!rootSeen) {
                    rootSeen = true;
                    if (!isExpectedRoot(reader.name()))
                        return wrongDocument(reader.name().toString());
                }
                startElement(reader);
                break;
            case QXmlStreamReader::EndElement:
                endElement(reader.name());
                break;
            case QXmlStreamReader::Characters:
                if (m_collecting)
                    m_value += reader.text();
                break;
            default:
                break;
            }
        }
        if (reader.hasError()) {
            const QString text = QStringLiteral("%1 (line %2, column %3)")
                                     .arg(reader.errorString())
                                     .arg(reader.lineNumber())
                                     .arg(reader.columnNumber());
            Log::error(logTag, QStringLiteral("%1 parseError: %2").arg(functionName(), text));
            return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorParse,
                            QStringLiteral("The %1 from the box is not complete XML: %2.").arg(documentName(), text));
        }
        return std::move(m_records);
    }

private:
    QString functionName() const
    {
        return m_kind == Kind::PhoneBook ? QStringLiteral("convertPhonebookFromXml") : QStringLiteral("convertCallsListFromXml");
    }

    QString documentName() const
    {
        return m_kind == Kind::PhoneBook ? QStringLiteral("phone book") : QStringLiteral("calls list");
    }

    bool isExpectedRoot(QStringView name) const
    {
        if (m_kind == Kind::PhoneBook)
            return name == QVXXMLPhonebookElementPhonebooks || name == QVXXMLPhonebookElementPhonebook;
        return name == QVXXMLCallsListElementRoot;
    }

    QVXError wrongDocument(const QString &root) const
    {
        Log::error(logTag, QStringLiteral("%1 unexpected document element %2").arg(functionName(), Log::excerpt(root, 40)));
        return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorWrongDocument,
                        QStringLiteral("The document from the box is not a %1.").arg(documentName()));
    }

    void startElement(const QXmlStreamReader &reader)
    {
        const QString name = reader.name().toString();
        m_value.clear();
        m_collecting = m_vocabulary.collected.contains(name);
        if (!m_collecting && !m_vocabulary.ignored.contains(name)) {
            logUnknown(name);
            return;
        }
        if (m_kind == Kind::CallsList) {
            if (name == QVXXMLCallsListElementCall) {
                m_entry.clear();
                m_inEntry = true;
            }
            return;
        }
        if (name == QVXXMLPhonebookElementPhonebook) {
            m_counter = 0;
            m_phonebookName = reader.attributes().value(QVXXMLPhonebookAttributeName).toString();
        } else if (name == QVXXMLPhonebookElementContact) {
            startContact();
        } else if (name == QVXXMLPhonebookElementNumber) {
            startNumber(reader.attributes());
        }
    }

    void startContact()
    {
        m_entry = QVariantMap{{QVXPhoneBookFritzIDKey, QString::number(m_counter++)}, {QVXPhoneBookHasLabelsKey, true}};
        if (!m_phonebookName.isEmpty())
            m_entry.insert(QVXPhonebookPhonebookNameKey, m_phonebookName);
        m_work.clear();
        m_mobile.clear();
        m_home.clear();
        m_inEntry = true;
    }

    void startNumber(const QXmlStreamAttributes &attributes)
    {
        const QStringView type = attributes.value(QVXXMLPhonebookNumberAttributeType);
        m_slot = type == QVXXMLPhonebookNumberTypeWork     ? &m_work
                 : type == QVXXMLPhonebookNumberTypeMobile ? &m_mobile
                 : type == QVXXMLPhonebookNumberTypeHome   ? &m_home
                                                           : nullptr;
        if (!m_slot || !m_inEntry) {
            m_slot = nullptr;
            return;
        }
        if (attributes.hasAttribute(QVXXMLPhonebookNumberAttributeVanity))
            m_slot->insert(QVXPhoneBookVanityKey,
                           withSinglePrefix(attributes.value(QVXXMLPhonebookNumberAttributeVanity).toString(), vanityPrefix));
        if (attributes.hasAttribute(QVXXMLPhonebookNumberAttributeQuickdial))
            m_slot->insert(QVXPhoneBookSpeedDialKey,
                           withSinglePrefix(attributes.value(QVXXMLPhonebookNumberAttributeQuickdial).toString(),
                                            speedDialPrefix));
        if (attributes.hasAttribute(QVXXMLPhonebookNumberAttributePrio))
            m_slot->insert(QVXPhoneBookPrioKey, attributes.value(QVXXMLPhonebookNumberAttributePrio).toString());
    }

    void endElement(QStringView name)
    {
        if (m_kind == Kind::CallsList)
            endCallElement(name);
        else
            endPhoneBookElement(name);
    }

    void endPhoneBookElement(QStringView name)
    {
        if (name == QVXXMLPhonebookElementContact) {
            m_entry.insert(QVXPhoneBookLabelWork, m_work);
            m_entry.insert(QVXPhoneBookLabelMobile, m_mobile);
            m_entry.insert(QVXPhoneBookLabelHome, m_home);
            finishEntry();
        } else if (!m_inEntry) {
            return;
        } else if (name == QVXXMLPhonebookElementCategory) {
            const QString text = m_value.trimmed();
            m_entry.insert(QVXPhoneBookImportantKey, text.isEmpty() ? 0 : text.toInt());
        } else if (name == QVXXMLPhonebookElementRealName) {
            m_entry.insert(QVXPhoneBookNameKey, m_value);
        } else if (name == QVXXMLPhonebookElementNumber) {
            if (m_slot)
                m_slot->insert(QVXPhoneBookPhoneNumberKey, m_value);
            m_slot = nullptr;
        } else if (optionalContactValues().contains(name.toString())) {
            if (!m_value.isEmpty())
                m_entry.insert(name.toString(), m_value);
        }
    }

    void endCallElement(QStringView name)
    {
        if (name == QVXXMLCallsListElementCall) {
            finishEntry();
            return;
        }
        if (!m_inEntry)
            return;
        const bool outgoing = m_entry.value(QVXCallsListTypeKey).toString() == QVXCallsListTypeOutgoing;
        if (name == QVXXMLCallsListElementType) {
            m_entry.insert(QVXCallsListTypeKey, m_value);
        } else if (name == QVXXMLCallsListElementCalled) {
            if (outgoing)
                m_entry.insert(QVXCallsListPhoneNumberKey, m_value);
            else
                m_entry.insert(QVXCallsListOwnPhoneNumberKey,
                               FritzXmlStringAdditions::stringByExchangingPrefix(m_value, QStringLiteral("SIP:"),
                                                                                 QStringLiteral("Internet:")));
        } else if (name == QVXXMLCallsListElementCaller) {
            m_entry.insert(outgoing ? QVXCallsListOwnPhoneNumberKey : QVXCallsListPhoneNumberKey, m_value);
        } else if (name == QVXXMLCallsListElementName) {
            m_entry.insert(QVXCallsListNameKey, m_value);
            m_entry.insert(QVXCallsListLeanNameKey, m_value);
        } else if (name == QVXXMLCallsListElementDevice) {
            m_entry.insert(QVXCallsListExtensionKey, m_value);
        } else if (name == QVXXMLCallsListElementDate) {
            m_entry.insert(QVXCallsListDateKey, m_value);
        } else if (name == QVXXMLCallsListElementDuration) {
            m_entry.insert(QVXCallsListDurationKey, m_value);
        }
    }

    void finishEntry()
    {
        if (m_inEntry)
            m_records.append(m_entry);
        m_entry.clear();
        m_inEntry = false;
    }

    // Once per name: a calls list repeats its elements for every call.
    void logUnknown(const QString &name)
    {
        if (m_loggedUnknown.contains(name))
            return;
        m_loggedUnknown.insert(name);
        Log::info(logTag, QStringLiteral("unknown element: %1 %2")
                              .arg(Log::excerpt(name, 60),
                                   m_kind == Kind::PhoneBook ? QStringLiteral("Phonebook") : QStringLiteral("CallsList")));
    }

    const Kind m_kind;
    const Vocabulary &m_vocabulary;
    QVariantList m_records;
    QVariantMap m_entry;
    bool m_inEntry = false;
    QVariantMap m_work;
    QVariantMap m_mobile;
    QVariantMap m_home;
    QVariantMap *m_slot = nullptr;
    QString m_value;
    bool m_collecting = false;
    QString m_phonebookName;
    quint32 m_counter = 0;
    QSet<QString> m_loggedUnknown;
};

} // namespace

Result<QVariantList> convertPhonebookFromXml(const QByteArray &document)
{
    return Reader(Kind::PhoneBook).read(document);
}

Result<QVariantList> convertCallsListFromXml(const QByteArray &document)
{
    return Reader(Kind::CallsList).read(document);
}

} // namespace FritzXml
