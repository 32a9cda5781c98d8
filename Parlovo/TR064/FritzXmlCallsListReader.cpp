/*
 * Reads a calls list in one pass over the parser's callbacks, building one record per call.
 * startElement() looks up what an element means and pushes it on a stack, characters() gathers the
 * text of elements that carry a value, and endElement() pops the element and stores its text in
 * m_entry. The end of a call turns m_entry into a record in m_records, which read() hands over
 * once the document has been read without error. The two numbers of a call are assigned by the
 * Type read before them, so the order of elements within a call matters.
 */
#include "Parlovo/TR064/FritzXml.h"

#include "Parlovo/TR064/FritzXmlDocumentReader.h"
#include "Parlovo/TR064/FritzXmlStringAdditions.h"

#include <vector>

namespace FritzXml {
namespace {

// What an element of a call means to the reader; text is kept only for the
// elements that carry a value.
enum class Role : quint8 { Unknown, Ignored, Call, Type, Called, Caller, Name, Value };

// A call record's keys by number.
enum Key : quint8 { KeyType, KeyDate, KeyName, KeyLeanName, KeyRemote, KeyExtension, KeyOwn, KeyDuration, KeyCount };

struct Element
{
    Role role = Role::Unknown;
    Key key = KeyCount; // the record key of a Value
};

class CallsListReader final : public FritzXmlDocumentReader
{
public:
    CallsListReader() : FritzXmlDocumentReader(Kind::CallsList) {}

    Result<QVariantList> read(const QByteArray &document)
    {
        // An error drops the records gathered so far, so the caller never gets a partial list.
        if (VoidResult read = readDocument(document); !read.ok())
            return read.error();
        // Moves the records out, so a reader serves for one document.
        return std::move(m_records);
    }

private:
    void startElement(QByteArrayView name, const Attributes &) override
    {
        if (!admitRoot(name))
            return;
        const Element element = m_names(name);
        // Unknown elements are pushed too, as endElement() pops one entry for each end.
        m_open.push_back(element);
        m_value.resize(0); // keeps its capacity for the next element
        m_collecting = element.role != Role::Unknown && element.role != Role::Ignored && element.role != Role::Call;
        if (element.role == Role::Unknown) {
            logUnknown(name);
        } else if (element.role == Role::Call) {
            // Starts empty, so a value that this call lacks is not carried over from the call
            // before.
            m_entry = {};
            m_inCall = true;
            m_outgoing = false; // until its Type says so
        }
    }

    void endElement() override
    {
        // An element that admitRoot() turned away was not pushed, so its end can find the stack
        // empty.
        if (m_open.empty())
            return;
        const Element element = m_open.back();
        m_open.pop_back();
        m_collecting = false; // the text between elements belongs to none of them
        if (element.role == Role::Call) {
            m_records.append(keys().map(m_entry));
            m_inCall = false;
            return;
        }
        // A value element outside a call has no record to go to and is dropped.
        if (!m_inCall)
            return;
        switch (element.role) {
        case Role::Type: {
            const QString type = m_types(m_value);
            // Decides where Called and Caller go from here on: for an outgoing call Called fills
            // KeyRemote and Caller fills KeyOwn, otherwise the reverse.
            m_outgoing = type == QVXCallsListTypeOutgoing;
            m_entry[KeyType] = type;
            break;
        }
        case Role::Called:
            if (m_outgoing)
                m_entry[KeyRemote] = QString::fromUtf8(m_value);
            else
                m_entry[KeyOwn] = m_calledOwnNumbers(m_value);
            break;
        case Role::Caller:
            // The own number of an outgoing call goes through m_ownNumbers, which is given no
            // prefix exchange, unlike m_calledOwnNumbers.
            if (m_outgoing)
                m_entry[KeyOwn] = m_ownNumbers(m_value);
            else
                m_entry[KeyRemote] = QString::fromUtf8(m_value);
            break;
        case Role::Name: {
            const QString name = QString::fromUtf8(m_value);
            m_entry[KeyName] = name;
            m_entry[KeyLeanName] = name;
            break;
        }
        case Role::Value:
            // The key indexes both arrays, so a Value element in the table needs a key below
            // KeyCount; the default KeyCount would reach past their end.
            m_entry[element.key] = m_values[element.key](m_value);
            break;
        default:
            break;
        }
    }

    static const RecordKeys<KeyCount> &keys()
    {
        // The order must match the Key enum, since position is the only link between them: KeyName
        // is 2, so QVXCallsListNameKey stands third. A swapped pair would still compile and file
        // values under the wrong keys.
        static const RecordKeys<KeyCount> keys({&QVXCallsListTypeKey, &QVXCallsListDateKey, &QVXCallsListNameKey,
                                                &QVXCallsListLeanNameKey, &QVXCallsListPhoneNumberKey,
                                                &QVXCallsListExtensionKey, &QVXCallsListOwnPhoneNumberKey,
                                                &QVXCallsListDurationKey});
        return keys;
    }

    void characters(const char *text, int length) override
    {
        // The parser may deliver one text in several pieces, for example around a character
        // reference, so each piece is appended.
        if (m_collecting)
            m_value.append(text, length);
    }

    // Maps element names, as UTF-8 bytes like those startElement() receives, to their roles.
    // Listing a name as Ignored keeps it from being logged as unknown. A new value element needs
    // its own key here, in the Key enum and in keys().
    Names<Element> m_names{{
                               {QVXXMLCallsListElementRoot.toUtf8(), {Role::Ignored}},
                               {QVXXMLCallsListElementCall.toUtf8(), {Role::Call}},
                               {QVXXMLCallsListElementId.toUtf8(), {Role::Ignored}},
                               {QVXXMLCallsListElementType.toUtf8(), {Role::Type}},
                               {QVXXMLCallsListElementCalled.toUtf8(), {Role::Called}},
                               {QVXXMLCallsListElementCaller.toUtf8(), {Role::Caller}},
                               {QVXXMLCallsListElementName.toUtf8(), {Role::Name}},
                               {QVXXMLCallsListElementNumbertype.toUtf8(), {Role::Ignored}},
                               {QVXXMLCallsListElementDevice.toUtf8(), {Role::Value, KeyExtension}},
                               {QVXXMLCallsListElementDate.toUtf8(), {Role::Value, KeyDate}},
                               {QVXXMLCallsListElementDuration.toUtf8(), {Role::Value, KeyDuration}},
                               {QVXXMLCallsListElementCount.toUtf8(), {Role::Ignored}},
                               {QVXXMLCallsListElementPort.toUtf8(), {Role::Ignored}},
                               {QVXXMLCallsListElementPath.toUtf8(), {Role::Ignored}},
                           },
                           Element{}};
    std::vector<Element> m_open; // the elements open at this point, innermost last
    QVariantList m_records;
    std::array<QVariant, KeyCount> m_entry;
    RepeatedText m_types;
    RepeatedText m_ownNumbers;
    // An own number called over the internet is shown as such.
    RepeatedText m_calledOwnNumbers{[](const QString &number) {
        // For example, "SIP:620" is shown as "Internet:620".
        return FritzXmlStringAdditions::stringByExchangingPrefix(number, QStringLiteral("SIP:"), QStringLiteral("Internet:"));
    }};
    // Indexed by Key, though only the keys of Value elements are used: extension, date and
    // duration.
    std::array<RepeatedText, KeyCount> m_values;
    bool m_inCall = false;
    bool m_outgoing = false;
    // The text of the current element, shared by all of them, so endElement() must use it before
    // the next element starts.
    QByteArray m_value;
    bool m_collecting = false;
};

} // namespace

Result<QVariantList> convertCallsListFromXml(const QByteArray &document)
{
    // A new reader for each document, so no open element or record carries over from an earlier
    // one.
    return CallsListReader().read(document);
}

} // namespace FritzXml
