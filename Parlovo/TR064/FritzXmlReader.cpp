/*
 * Turns a phone book or calls list from the box into a list of variant maps, one per contact or
 * call. Each convert function builds a Reader for a single document. libxml2 reports tags and text
 * through static callbacks: a start tag is looked up in the vocabulary of the document's kind, its
 * role decides whether text is collected, and the end tag files that text in the open record. The
 * end of a contact or call closes the record and appends it to the result. A foreign document
 * element or a DOCTYPE stops the parse and becomes a wrong-document error, malformed XML a parse
 * error.
 */
#include "Parlovo/TR064/FritzXml.h"

#include "Parlovo/TR064/FritzXmlStringAdditions.h"
#include "Parlovo/TR064/QVXDialCode.h"
#include "Platform/Log.h"

#include <QHash>
#include <QSet>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

// The documents are read with libxml2's SAX2 parser: a full box's calls list
// runs to megabytes, and this reads it several times faster than
// QXmlStreamReader. Documents with a DOCTYPE are refused (the box sends none),
// so no entity of the document's own is ever expanded or loaded.
namespace FritzXml {
namespace {

const QString logTag = QStringLiteral("FritzXml");

// Picks the vocabulary, the accepted document elements and the wording of messages, so that one
// Reader class serves both documents.
enum class Kind { PhoneBook, CallsList };

// What an element means to the reader. Text is kept only for the elements
// that carry a value; every element outside the vocabulary is Unknown.
enum class Role {
    Unknown,
    Ignored,           // known, but nobody needs its text
    Phonebook,
    Contact,
    Category,
    RealName,
    Number,
    ContactValue,      // a contact value kept only when not empty
    Call,
    CallType,
    Called,
    Caller,
    CallValue,         // a call value kept as it stands
    CallName,
};

struct Element
{
    Role role = Role::Unknown;
    QString key;       // the record key of a ContactValue or CallValue
};

// Containers such as Contact and Call are left out, so the white space between their children
// never piles up in the value buffer. The test lists the roles without text, so a newly added role
// collects text by default.
bool keepsText(Role role)
{
    return role != Role::Unknown && role != Role::Ignored && role != Role::Phonebook && role != Role::Contact
        && role != Role::Call;
}

using Vocabulary = QHash<QByteArray, Element>;

// Both tables are built on the first call, whichever kind is asked for, and then stay at fixed
// addresses. Reader relies on that: it holds a reference to its table and pointers to the entries
// of the open elements.
const Vocabulary &vocabulary(Kind kind)
{
    static const Vocabulary phoneBook{
        {QVXXMLPhonebookElementPhonebooks.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLPhonebookElementPhonebook.toUtf8(), {Role::Phonebook, {}}},
        {QVXXMLPhonebookElementContact.toUtf8(), {Role::Contact, {}}},
        {QVXXMLPhonebookElementCategory.toUtf8(), {Role::Category, {}}},
        {QVXXMLPhonebookElementId.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLPhonebookElementPerson.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLPhonebookElementRealName.toUtf8(), {Role::RealName, {}}},
        {QVXXMLPhonebookElementImageURL.toUtf8(), {Role::ContactValue, QVXPhonebookImageURLKey}},
        {QVXXMLPhonebookElementTelephony.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLPhonebookElementServices.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLPhonebookElementEmail.toUtf8(), {Role::ContactValue, QVXPhonebookEmailKey}},
        {QVXXMLPhonebookElementNumber.toUtf8(), {Role::Number, {}}},
        {QVXXMLPhonebookElementSetup.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLPhonebookElementModTime.toUtf8(), {Role::ContactValue, QVXPhonebookModTimeKey}},
        {QVXXMLPhonebookElementRingTone.toUtf8(), {Role::ContactValue, QVXPhonebookRingToneKey}},
        {QVXXMLPhonebookElementRingVolume.toUtf8(), {Role::ContactValue, QVXPhonebookRingVolumeKey}},
        {QVXXMLPhonebookElementUniqueId.toUtf8(), {Role::ContactValue, QVXPhonebookUniqueIdKey}},
    };
    static const Vocabulary callsList{
        {QVXXMLCallsListElementRoot.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLCallsListElementCall.toUtf8(), {Role::Call, {}}},
        {QVXXMLCallsListElementId.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLCallsListElementType.toUtf8(), {Role::CallType, {}}},
        {QVXXMLCallsListElementCalled.toUtf8(), {Role::Called, {}}},
        {QVXXMLCallsListElementCaller.toUtf8(), {Role::Caller, {}}},
        {QVXXMLCallsListElementName.toUtf8(), {Role::CallName, {}}},
        {QVXXMLCallsListElementNumbertype.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLCallsListElementDevice.toUtf8(), {Role::CallValue, QVXCallsListExtensionKey}},
        {QVXXMLCallsListElementDate.toUtf8(), {Role::CallValue, QVXCallsListDateKey}},
        {QVXXMLCallsListElementDuration.toUtf8(), {Role::CallValue, QVXCallsListDurationKey}},
        {QVXXMLCallsListElementCount.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLCallsListElementPort.toUtf8(), {Role::Ignored, {}}},
        {QVXXMLCallsListElementPath.toUtf8(), {Role::Ignored, {}}},
    };
    return kind == Kind::PhoneBook ? phoneBook : callsList;
}

// Borrows the characters instead of copying them, so the result is valid only as long as libxml2's
// text is. The text must be NUL-terminated, and whoever keeps the bytes longer needs a deep copy,
// as logUnknown makes.
QByteArray bytes(const xmlChar *text)
{
    const char *characters = reinterpret_cast<const char *>(text);
    return QByteArray::fromRawData(characters, static_cast<qsizetype>(std::strlen(characters)));
}

// The attributes of one start tag as libxml2 hands them over: five pointers
// each (local name, prefix, URI, value, value end). Without entity
// substitution an "&" in a value arrives as "&#38;".
class Attributes
{
public:
    Attributes(const xmlChar **attributes, int count) : m_attributes(attributes), m_count(count) {}

    // The raw UTF-8 value of the attribute `name` (without a prefix), if any.
    std::optional<QByteArrayView> raw(const char *name) const
    {
        for (int i = 0; i < m_count; ++i) {
            // The second attribute (i = 1) has its local name at index 5 and its prefix at 6; its
            // value runs from the pointer at 8 up to the one at 9.
            const xmlChar **attribute = m_attributes + 5 * i;
            if (attribute[1] || std::strcmp(reinterpret_cast<const char *>(attribute[0]), name) != 0)
                continue;
            // The value is not NUL-terminated, so its length has to come from the distance between
            // the two pointers.
            const char *begin = reinterpret_cast<const char *>(attribute[3]);
            return QByteArrayView(begin, reinterpret_cast<const char *>(attribute[4]) - begin);
        }
        return std::nullopt;
    }

    // An absent attribute gives no value, a present but empty one an empty string; startNumber
    // stores a key for the second case but not for the first. A raw A&#38;B comes out as A&B.
    std::optional<QString> value(const char *name) const
    {
        const std::optional<QByteArrayView> bytes = raw(name);
        if (!bytes)
            return std::nullopt;
        QString text = QString::fromUtf8(*bytes);
        if (bytes->contains('&'))
            text.replace(QLatin1String("&#38;"), QLatin1String("&"));
        return text;
    }

private:
    const xmlChar **m_attributes;
    int m_count;
};

// Good for one document: the state is not reset between reads, and read moves the records out. The
// parser holds a pointer to this object while read runs.
class Reader
{
public:
    explicit Reader(Kind kind) : m_kind(kind), m_vocabulary(vocabulary(kind)) {}

    // The callbacks fill m_records, m_wrongRoot and m_errorText during the parse, and the checks
    // after it turn these into the records or an error. Records gathered before a failure are
    // dropped, so the caller gets the whole list or none of it.
    Result<QVariantList> read(const QByteArray &document)
    {
        // Several threads may read their first document at the same time, and libxml2's global
        // state must be set up once before that.
        static std::once_flag initialised;
        std::call_once(initialised, [] { xmlInitParser(); });

        xmlSAXHandler handler;
        // Callbacks not set below stay null, so libxml2 builds no document tree. The magic number
        // makes it use the namespace-aware tag callbacks and the structured error callback.
        std::memset(&handler, 0, sizeof handler);
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = &Reader::onStart;
        handler.endElementNs = &Reader::onEnd;
        handler.characters = &Reader::onCharacters;
        handler.internalSubset = &Reader::onDoctype;
        handler.serror = &Reader::onError;

        // xmlCreateMemoryParserCtxt takes the size as an int; a larger size would be mangled by
        // the cast below.
        if (document.size() > std::numeric_limits<int>::max())
            return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorParse,
                            QStringLiteral("The %1 from the box is too large to read.").arg(documentName()));
        // A parser over the document in place: no copy of a megabyte list.
        xmlParserCtxtPtr context = document.isEmpty()
            ? nullptr
            : xmlCreateMemoryParserCtxt(document.constData(), static_cast<int>(document.size()));
        // Stays false for an empty document, which gets no parser and so ends in the parse error
        // below.
        bool wellFormed = false;
        if (context) {
            // The context owns the handler it was created with, so that one is freed before its
            // pointer is overwritten, unless it is libxml2's shared default.
            if (context->sax != reinterpret_cast<xmlSAXHandlerPtr>(&xmlDefaultSAXHandler))
                xmlFree(context->sax);
            context->sax = &handler;
            context->userData = this;
            m_context = context;
            // NONET forbids fetching anything over the network. The other two suppress libxml2's
            // own error and warning output; onError collects the first error instead.
            xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            xmlParseDocument(context);
            wellFormed = context->wellFormed != 0;
            // The handler lives on this stack frame, and xmlFreeParserCtxt would try to free it if
            // the context still pointed to it.
            context->sax = nullptr;
            xmlFreeParserCtxt(context);
            m_context = nullptr;
        }

        // Checked before well-formedness: a parse stopped on purpose has to be reported as the
        // wrong document, not as broken XML.
        if (m_wrongRoot)
            return wrongDocument(*m_wrongRoot);
        if (!wellFormed || !m_rootSeen) {
            // An empty document never reaches libxml2 and leaves no error text, hence the fixed
            // phrase.
            const QString text = m_errorText.isEmpty() ? QStringLiteral("the document ends before it begins") : m_errorText;
            Log::error(logTag, QStringLiteral("%1 parseError: %2").arg(functionName(), text));
            return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorParse,
                            QStringLiteral("The %1 from the box is not complete XML: %2.").arg(documentName(), text));
        }
        return std::move(m_records);
    }

private:
    // libxml2 hands back userData as self, which read set to this Reader. Prefix and namespace URI
    // are ignored, so elements are matched by their local name alone.
    static void onStart(void *self, const xmlChar *localName, const xmlChar *, const xmlChar *, int, const xmlChar **,
                        int attributeCount, int, const xmlChar **attributes)
    {
        static_cast<Reader *>(self)->startElement(bytes(localName), Attributes(attributes, attributeCount));
    }

    // The name is not needed, because endElement takes the innermost entry of m_open.
    static void onEnd(void *self, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        static_cast<Reader *>(self)->endElement();
    }

    // The text of one element may arrive in several pieces. They are appended as raw bytes and
    // decoded only when the element ends, so a multi-byte character split between two calls stays
    // whole.
    static void onCharacters(void *self, const xmlChar *text, int length)
    {
        auto *reader = static_cast<Reader *>(self);
        if (reader->m_collecting)
            reader->m_value.append(reinterpret_cast<const char *>(text), length);
    }

    // A DOCTYPE comes before the document element, so no record exists yet. The refusal reuses
    // m_wrongRoot, which read turns into the wrong-document error.
    static void onDoctype(void *self, const xmlChar *name, const xmlChar *, const xmlChar *)
    {
        auto *reader = static_cast<Reader *>(self);
        reader->m_wrongRoot = QStringLiteral("DOCTYPE ") + QString::fromUtf8(bytes(name));
        xmlStopParser(reader->m_context);
    }

    // Keeps the first real error, since later ones are often mere consequences of it, and skips
    // warnings. libxml2 puts the column in int2 and ends its messages with a newline, hence the
    // trimming.
    static void onError(void *self, xmlError *error)
    {
        auto *reader = static_cast<Reader *>(self);
        if (!error || error->level < XML_ERR_ERROR || !reader->m_errorText.isEmpty())
            return;
        reader->m_errorText = QStringLiteral("%1 (line %2, column %3)")
                                  .arg(QString::fromUtf8(error->message).trimmed())
                                  .arg(error->line)
                                  .arg(error->int2);
    }

    QString functionName() const
    {
        return m_kind == Kind::PhoneBook ? QStringLiteral("convertPhonebookFromXml") : QStringLiteral("convertCallsListFromXml");
    }

    QString documentName() const
    {
        return m_kind == Kind::PhoneBook ? QStringLiteral("phone book") : QStringLiteral("calls list");
    }

    // A phone book may come inside the outer element or as a bare phonebook element; a calls list
    // has a single accepted root.
    bool isExpectedRoot(const QByteArray &name) const
    {
        if (m_kind == Kind::PhoneBook)
            return name == QVXXMLPhonebookElementPhonebooks.toUtf8() || name == QVXXMLPhonebookElementPhonebook.toUtf8();
        return name == QVXXMLCallsListElementRoot.toUtf8();
    }

    // Serves both a foreign root and a DOCTYPE. The name found goes only to the log; the returned
    // error just says which kind was expected.
    QVXError wrongDocument(const QString &root) const
    {
        Log::error(logTag, QStringLiteral("%1 unexpected document element %2").arg(functionName(), Log::excerpt(root, 40)));
        return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorWrongDocument,
                        QStringLiteral("The document from the box is not a %1.").arg(documentName()));
    }

    QString value() const { return QString::fromUtf8(m_value); }

    void startElement(const QByteArray &name, const Attributes &attributes)
    {
        // Only the first start tag is the document element. A rejected one is never pushed on
        // m_open.
        if (!m_rootSeen) {
            m_rootSeen = true;
            if (!isExpectedRoot(name)) {
                m_wrongRoot = QString::fromUtf8(name);
                xmlStopParser(m_context);
                return;
            }
        }
        // Static, because m_open keeps a pointer to it after this call has returned.
        static const Element unknown;
        const auto found = m_vocabulary.constFind(name);
        const Element &element = found == m_vocabulary.constEnd() ? unknown : *found;
        m_open.push_back(&element);
        // Text already gathered for an enclosing element is discarded when a child starts.
        m_value.resize(0);  // keeps its capacity for the next element
        m_collecting = keepsText(element.role);

        switch (element.role) {
        case Role::Unknown:
            logUnknown(name);
            break;
        case Role::Phonebook:
            // Numbering restarts with each phone book, so contacts of two books in one document
            // can both have the id 0; the book's name, where it has one, is stored with the
            // contact too.
            m_counter = 0;
            m_phonebookName = attributes.value("name").value_or(QString());
            break;
        case Role::Contact:
            startContact();
            break;
        case Role::Number:
            startNumber(attributes);
            break;
        case Role::Call:
            m_entry.clear();
            m_inEntry = true;
            m_outgoing = false;  // until its Type says so
            break;
        default:
            break;
        }
    }

    // Begins the record with the values that come from no child element: the first contact of a
    // book gets the id 0, the next one 1. The number maps are cleared because the previous contact
    // moved them out, which leaves their content unspecified.
    void startContact()
    {
        m_entry.clear();
        m_entry.insert_or_assign(QVXPhoneBookFritzIDKey, QString::number(m_counter++));
        m_entry.insert_or_assign(QVXPhoneBookHasLabelsKey, true);
        if (!m_phonebookName.isEmpty())
            m_entry.insert_or_assign(QVXPhonebookPhonebookNameKey, m_phonebookName);
        m_work.clear();
        m_mobile.clear();
        m_home.clear();
        m_inEntry = true;
    }

    // Chooses the map for this number and stores its attributes; the number itself is the
    // element's text and follows in endElement through m_slot. A second number of the same type
    // shares the map, so its values replace those of the first.
    void startNumber(const Attributes &attributes)
    {
        const QByteArrayView type = attributes.raw("type").value_or(QByteArrayView());
        m_slot = type == "work" ? &m_work : type == "mobile" ? &m_mobile : type == "home" ? &m_home : nullptr;
        // A missing or different type, or a number outside a contact, leaves no slot, and
        // endElement then drops the text.
        if (!m_slot || !m_inEntry) {
            m_slot = nullptr;
            return;
        }
        if (const std::optional<QString> vanity = attributes.value("vanity"))
            m_slot->insert_or_assign(QVXPhoneBookVanityKey, QVXDialCode::vanity(*vanity).stored());
        if (const std::optional<QString> quickdial = attributes.value("quickdial"))
            m_slot->insert_or_assign(QVXPhoneBookSpeedDialKey, QVXDialCode::speedDial(*quickdial).stored());
        if (const std::optional<QString> prio = attributes.value("prio"))
            m_slot->insert_or_assign(QVXPhoneBookPrioKey, *prio);
    }

    // Pops the element and files its text by role. Contact and Call come first because they close
    // the record; the other roles need an open one to write to.
    void endElement()
    {
        if (m_open.empty())
            return;
        const Element &element = *m_open.back();
        m_open.pop_back();
        m_collecting = false;  // the text between elements belongs to none of them
        if (element.role == Role::Contact) {
            // All three labels are stored even without a matching number, so a finished contact
            // has a map, possibly an empty one, under each.
            m_entry.insert_or_assign(QVXPhoneBookLabelWork, QVariantMap(std::move(m_work)));
            m_entry.insert_or_assign(QVXPhoneBookLabelMobile, QVariantMap(std::move(m_mobile)));
            m_entry.insert_or_assign(QVXPhoneBookLabelHome, QVariantMap(std::move(m_home)));
            finishEntry();
            return;
        }
        if (element.role == Role::Call) {
            finishEntry();
            return;
        }
        // A value element outside a contact or call has no record to go to and is ignored.
        if (!m_inEntry)
            return;
        switch (element.role) {
        case Role::Category: {
            const QString text = value().trimmed();
            // toInt gives 0 for text that is no number, the same as for an empty category.
            m_entry.insert_or_assign(QVXPhoneBookImportantKey, text.isEmpty() ? 0 : text.toInt());
            break;
        }
        case Role::RealName:
            m_entry.insert_or_assign(QVXPhoneBookNameKey, value());
            break;
        case Role::Number:
            if (m_slot)
                m_slot->insert_or_assign(QVXPhoneBookPhoneNumberKey, value());
            m_slot = nullptr;
            break;
        case Role::ContactValue:
            // An empty element leaves its key out and does not erase a value stored earlier.
            if (!m_value.isEmpty())
                m_entry.insert_or_assign(element.key, value());
            break;
        case Role::CallType: {
            const QString type = value();
            // Called and Caller depend on this flag, so Type has to precede them within the call;
            // until it does, they are filed as for a call that is not outgoing.
            m_outgoing = type == QVXCallsListTypeOutgoing;
            m_entry.insert_or_assign(QVXCallsListTypeKey, type);
            break;
        }
        case Role::Called:
            // With Called 123 and Caller 456, an outgoing call gets 123 as the phone number and
            // 456 as the own number; any other type gets the reverse.
            if (m_outgoing)
                m_entry.insert_or_assign(QVXCallsListPhoneNumberKey, value());
            else
                m_entry.insert_or_assign(QVXCallsListOwnPhoneNumberKey,
                               FritzXmlStringAdditions::stringByExchangingPrefix(value(), QStringLiteral("SIP:"),
                                                                                 QStringLiteral("Internet:")));
            break;
        case Role::Caller:
            m_entry.insert_or_assign(m_outgoing ? QVXCallsListOwnPhoneNumberKey : QVXCallsListPhoneNumberKey, value());
            break;
        case Role::CallName: {
            const QString text = value();
            m_entry.insert_or_assign(QVXCallsListNameKey, text);
            m_entry.insert_or_assign(QVXCallsListLeanNameKey, text);
            break;
        }
        case Role::CallValue:
            m_entry.insert_or_assign(element.key, value());
            break;
        default:
            break;
        }
    }

    // An end tag without an open record appends nothing. Clearing after the move puts the map back
    // into a known state.
    void finishEntry()
    {
        if (m_inEntry)
            m_records.append(QVariantMap(std::move(m_entry)));
        m_entry.clear();
        m_inEntry = false;
    }

    // Once per name: a calls list repeats its elements for every call.
    void logUnknown(const QByteArray &name)
    {
        if (m_loggedUnknown.contains(name))
            return;
        // A deep copy, because name only borrows the parser's memory and the set outlives it.
        m_loggedUnknown.insert(QByteArray(name.constData(), name.size()));
        Log::info(logTag, QStringLiteral("unknown element: %1 %2")
                              .arg(Log::excerpt(QString::fromUtf8(name), 60),
                                   m_kind == Kind::PhoneBook ? QStringLiteral("Phonebook") : QStringLiteral("CallsList")));
    }

    const Kind m_kind;
    const Vocabulary &m_vocabulary;
    // Set only while read is parsing; the callbacks need it to stop the parser.
    xmlParserCtxt *m_context = nullptr;
    bool m_rootSeen = false;
    std::vector<const Element *> m_open;  // the elements open at this point, innermost last
    std::optional<QString> m_wrongRoot;
    QString m_errorText;
    QVariantList m_records;
    // Filled as std::maps and handed over whole: QVariantMap adopts them without copying.
    using Fields = std::map<QString, QVariant>;
    Fields m_entry;
    // True from the start to the end of a contact or call; endElement files no value without it.
    bool m_inEntry = false;
    bool m_outgoing = false;
    Fields m_work;
    Fields m_mobile;
    Fields m_home;
    // Points to one of the three maps above while a number with a known type is open, otherwise
    // null.
    Fields *m_slot = nullptr;
    QByteArray m_value;
    bool m_collecting = false;
    QString m_phonebookName;
    quint32 m_counter = 0;
    QSet<QByteArray> m_loggedUnknown;
};

} // namespace

// The contacts of all phone books in the document come back as one flat list, in document order.
Result<QVariantList> convertPhonebookFromXml(const QByteArray &document)
{
    return Reader(Kind::PhoneBook).read(document);
}

// The calls keep the order of the document; nothing is sorted or filtered here.
Result<QVariantList> convertCallsListFromXml(const QByteArray &document)
{
    return Reader(Kind::CallsList).read(document);
}

} // namespace FritzXml
