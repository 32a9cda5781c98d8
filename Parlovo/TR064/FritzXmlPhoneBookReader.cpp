/*
 * Reads the box's phone-book document into one record per contact and notes where each value
 * stands in the UTF-8 text, so that a contact can be written back with only its edited parts
 * changed. The parser's callbacks drive it: an element start finds the role of the name and pushes
 * an entry on a stack, text is gathered in one buffer, and the matching end pops the entry and
 * stores the text. The end of a contact turns the gathered state into a record. After the parse,
 * read adds the frame around the contacts. A reader object serves one document.
 */
#include "Parlovo/TR064/FritzXml.h"

#include "Parlovo/TR064/FritzXmlDocumentReader.h"
#include "Parlovo/TR064/QVXDialCode.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace FritzXml {
namespace {

using Source = FritzXmlContactSource;

// What an element's name means to the reader. Ignored names are known and raise no log line,
// Unknown ones are logged once; both still get an entry on the stack.
enum class Role : quint8 { Unknown, Ignored, Phonebook, Contact, Field, Container, Number };

struct Element
{
    Role role = Role::Unknown;
    quint8 index = 0; // the field or container
};

// A record's keys by number.
enum Key : quint8 {
    // recordKeys lists the key names in this same order, so the two must change together.
    KeyFritzId, KeyHasLabels, KeyPhonebookName, KeyName, KeyImportant, KeyImageURL, KeyEmail, KeyModTime,
    KeyRingTone, KeyRingVolume, KeyUniqueId, KeyWork, KeyMobile, KeyHome, KeySource, KeyCount
};
// Paired in the same way with the list in slotKeys.
enum SlotKey : quint8 { SlotNumber, SlotSpeedDial, SlotVanity, SlotPrio, SlotKeyCount };

// The record key of each text field, from "imageURL" on: those are kept only when not empty.
constexpr std::array<Key, Source::FieldCount> fieldKeys{KeyImportant, KeyName,     KeyImageURL,     KeyEmail,
                                                        KeyModTime,   KeyRingTone, KeyRingVolume, KeyUniqueId};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The "<" at or before `from`, or -1.
qsizetype tagOpening(const QByteArray &text, qsizetype from)
{
    // Well-formed XML has no raw "<" inside an attribute value, so the nearest one to the left of
    // a tag's end is the tag's own opening.
    const char *data = text.constData();
    for (qsizetype at = from; at >= 0; --at) {
        if (data[at] == '<')
            return at;
    }
    return -1;
}

// One contact is read at a time: m_contact is set by startContact and given away by finishContact,
// and fields, containers and numbers count only while it is set.
class PhoneBookReader final : public FritzXmlDocumentReader
{
public:
    PhoneBookReader() : FritzXmlDocumentReader(Kind::PhoneBook) {}

    Result<PhoneBookDocument> read(const QByteArray &document)
    {
        if (VoidResult read = readDocument(document); !read.ok())
            return read.error();
        PhoneBookDocument result;
        result.entries = std::move(m_records);
        // A frame is made only for a single phone book whose end tag was found and with no contact
        // noted as nested. In other cases the entries are returned without one.
        if (m_phonebooks == 1 && m_phonebookEnd && !m_nestedContacts) {
            // In a phone book without contacts the head reaches up to the phone book's end tag.
            const quint32 headEnd = m_firstContact.value_or(*m_phonebookEnd);
            const quint32 tailBegin = m_lastContactEnd.value_or(*m_phonebookEnd);
            result.frame = FritzXmlPhoneBookFrame(m_document, quint32(contentStart(utf8())), headEnd, tailBegin);
        }
        return result;
    }

private:
    // Made once at first use, so the names are sorted only once. A name's position is its Key
    // number: KeyName is 3, and QVXPhoneBookNameKey stands fourth.
    static const RecordKeys<KeyCount> &recordKeys()
    {
        static const RecordKeys<KeyCount> keys(
            {&QVXPhoneBookFritzIDKey, &QVXPhoneBookHasLabelsKey, &QVXPhonebookPhonebookNameKey, &QVXPhoneBookNameKey,
             &QVXPhoneBookImportantKey, &QVXPhonebookImageURLKey, &QVXPhonebookEmailKey, &QVXPhonebookModTimeKey,
             &QVXPhonebookRingToneKey, &QVXPhonebookRingVolumeKey, &QVXPhonebookUniqueIdKey, &QVXPhoneBookLabelWork,
             &QVXPhoneBookLabelMobile, &QVXPhoneBookLabelHome, &QVXPhonebookContactSourceKey});
        return keys;
    }

    static const RecordKeys<SlotKeyCount> &slotKeys()
    {
        static const RecordKeys<SlotKeyCount> keys(
            {&QVXPhoneBookPhoneNumberKey, &QVXPhoneBookSpeedDialKey, &QVXPhoneBookVanityKey, &QVXPhoneBookPrioKey});
        return keys;
    }

    // What remains to be done when the element ends. Nothing stands for unknown and ignored
    // elements, for repeated fields and containers, and for numbers that get no slot.
    enum class Open : quint8 { Nothing, Field, Container, Number, Contact, Phonebook };
    struct OpenElement
    {
        Open what = Open::Nothing;
        quint8 index = 0;
        bool selfClosed = false;
    };

    // Every admitted element pushes exactly one entry, even when it is not read or its place could
    // not be found, so that the pops in endElement stay in step.
    void startElement(QByteArrayView name, const Attributes &attributes) override
    {
        if (!admitRoot(name))
            return;
        // QByteArray shares its bytes on copying, so this does not double the document, and
        // offsets measured in utf8() hold for it as well.
        if (!m_document)
            m_document = std::make_shared<const QByteArray>(utf8());
        const Element element = m_names(name);
        OpenElement open;
        // A child element ends the gathering of its parent's text; endElement does not switch it
        // on again, so text after the child is not taken.
        m_collecting = false;
        switch (element.role) {
        case Role::Unknown:
            logUnknown(name);
            break;
        case Role::Phonebook:
            open = startPhonebook(attributes);
            break;
        case Role::Contact:
            // A contact inside a contact gets no record of its own.
            if (!m_contact)
                open = startContact();
            break;
        case Role::Field:
            // The first element of a name wins; later ones stay in the markup unread.
            if (m_contact && !m_contact->fields[element.index].present)
                open = startField(element.index);
            break;
        case Role::Container:
            if (m_contact && !m_contact->containers[element.index].present)
                open = startContainer(element.index);
            break;
        case Role::Number:
            if (m_contact)
                open = startNumber(attributes);
            break;
        default:
            break;
        }
        m_open.push_back(open);
    }

    void endElement() override
    {
        // A refused root has pushed nothing.
        if (m_open.empty())
            return;
        const OpenElement open = m_open.back();
        m_open.pop_back();
        m_collecting = false; // the text between elements belongs to none of them
        if (m_lastContactEnd && m_open.size() < m_lastContactDepth)
            m_lastContactEnd.reset(); // the contacts' element ended
        if (open.what == Open::Nothing)
            return;
        // A self-closed element has no end tag to look for; its end stays equal to its begin. For
        // other elements a missing end tag has already failed the parse.
        const std::optional<quint32> endTag = open.selfClosed ? std::nullopt : endTagStart();
        if (!open.selfClosed && !endTag)
            return;
        switch (open.what) {
        case Open::Field: {
            Source::ElementPlace &place = m_contact->fields[open.index];
            place.end = endTag.value_or(place.begin);
            m_contact->values[open.index] = fieldText(Source::Field(open.index));
            break;
        }
        case Open::Container:
            m_contact->containers[open.index].end = endTag.value_or(m_contact->containers[open.index].begin);
            break;
        case Open::Number:
            m_contact->numbers[open.index].element.end = endTag.value_or(m_contact->numbers[open.index].element.begin);
            // Replaces the empty string that startNumber put there; the buffer was cleared at the
            // start tag, so an empty element gives an empty number.
            m_slots[open.index][SlotNumber] = QString::fromUtf8(m_value.data(), qsizetype(m_value.size()));
            break;
        case Open::Contact:
            m_contact->containers[Source::Contact].end = endTag.value_or(m_contact->containers[Source::Contact].begin);
            finishContact();
            break;
        case Open::Phonebook:
            // A self-closed phone book has no end tag before which contacts could stand, so
            // m_phonebookEnd stays unset and read gives no frame.
            if (endTag && m_phonebooks == 1)
                m_phonebookEnd = *endTag;
            break;
        case Open::Nothing:
            break;
        }
    }

    // Names, image URLs, e-mail addresses and unique ids are decoded afresh for each contact.
    // Category, time, ring tone and volume go through a RepeatedText, which hands back its last
    // string when the bytes are the same.
    QString fieldText(Source::Field field)
    {
        const QByteArrayView text(m_value.data(), qsizetype(m_value.size()));
        switch (field) {
        case Source::RealName:
        case Source::ImageURL:
        case Source::Email:
        case Source::UniqueId:
            return QString::fromUtf8(text); // the contact's own
        default:
            return m_repeated[field](text);
        }
    }

    // The parser may deliver one element's text in several pieces, so they are appended.
    void characters(const char *text, int length) override
    {
        if (m_collecting)
            m_value.append(text, std::size_t(length));
    }

    // --- Places in the document

    // Where the start tag just read stands; nothing (and the parse fails) when
    // the parser's position is not where a start tag ends.
    std::optional<Source::ElementPlace> startPlace()
    {
        const QByteArray &text = utf8();
        // At a start the parser stands on the closing ">" or, for a self-closed element, on the
        // "/". A start tag of the name email with its "<" at byte 100 has the ">" at 106, which
        // gives tag 100 and begin 107; the self-closed form has its "/" at 106 and gives begin
        // 106.
        const qsizetype at = position();
        const bool closes = at > 0 && at < text.size() && text[at] == '>';
        const bool selfCloses = at > 0 && at + 1 < text.size() && text[at] == '/' && text[at + 1] == '>';
        const qsizetype tag = at > 0 && at < text.size() ? tagOpening(text, at) : -1;
        // Places are stored in 32 bits, so a position beyond that range ends the parse instead of
        // wrapping round to a wrong place.
        if ((!closes && !selfCloses) || tag < 0 || at > qsizetype(std::numeric_limits<quint32>::max())) {
            fail(QStringLiteral("the parser's position is not where a start tag ends"));
            return std::nullopt;
        }
        Source::ElementPlace place;
        place.present = true;
        place.selfClosed = selfCloses;
        place.tag = quint32(tag);
        place.begin = quint32(selfCloses ? at : at + 1);
        place.end = place.begin;
        return place;
    }

    std::optional<quint32> endTagStart()
    {
        const QByteArray &text = utf8();
        // Unlike at a start tag, the parser's position is expected just after the closing ">". The
        // search goes left from there, and the "/" behind the "<" found shows that it belongs to
        // an end tag.
        const qsizetype after = position();
        const qsizetype tag = after >= 3 && after <= text.size() && text[after - 1] == '>' ? tagOpening(text, after - 1) : -1;
        if (tag < 0 || text[tag + 1] != '/') {
            fail(QStringLiteral("the parser's position is not where an end tag ends"));
            return std::nullopt;
        }
        return quint32(tag);
    }

    // The places of the values of a number's quickdial, vanity and prio in its
    // start tag; a missing one goes in at the tag's end.
    void attributePlaces(const Source::ElementPlace &element, Source::NumberPlace &number)
    {
        const QByteArray &text = utf8();
        // The place of the tag's closing ">" or "/", which the scan must not pass.
        const qsizetype end = element.selfClosed ? element.begin : element.begin - 1;
        for (Source::ValuePlace &value : number.attributes)
            value = {false, quint32(end), quint32(end)};
        // Steps over the element's name. With "<" at byte 0 and the text number type="home"
        // prio="1" after it, the name ends at 7, type is read and passed over, and prio gets begin
        // 26 and end 27, the bytes between its quotes.
        qsizetype at = element.tag + 1;
        while (at < end && !isBlank(text[at]))
            ++at;
        while (at < end) {
            while (at < end && isBlank(text[at]))
                ++at;
            const qsizetype nameBegin = at;
            while (at < end && text[at] != '=' && !isBlank(text[at]))
                ++at;
            const QByteArrayView name(text.constData() + nameBegin, at - nameBegin);
            while (at < end && isBlank(text[at]))
                ++at;
            // Each break leaves the values not yet reached marked as missing. startNumber compares
            // that with what the parser reported and fails the parse when they differ.
            if (at >= end || text[at] != '=')
                break;
            ++at;
            while (at < end && isBlank(text[at]))
                ++at;
            if (at >= end || (text[at] != '"' && text[at] != '\''))
                break;
            const qsizetype valueBegin = at + 1;
            // Looks for the same kind of quote that opened the value, since the other kind may
            // stand inside it.
            const qsizetype valueEnd = text.indexOf(text[at], valueBegin);
            if (valueEnd < 0 || valueEnd >= end)
                break;
            at = valueEnd + 1;
            std::optional<Source::Attribute> which;
            if (name == "quickdial")
                which = Source::Quickdial;
            else if (name == "vanity")
                which = Source::Vanity;
            else if (name == "prio")
                which = Source::Prio;
            if (which)
                number.attributes[*which] = {true, quint32(valueBegin), quint32(valueEnd)};
        }
    }

    // --- Elements

    OpenElement startPhonebook(const Attributes &attributes)
    {
        ++m_phonebooks;
        // Counting starts again for each phone book, so a record's id is unique only within its
        // own book.
        m_counter = 0;
        m_lastContactEnd.reset();
        // The phone book itself is not on the stack yet. Inside phonebooks this is 1, and a
        // contact directly in the phone book then finds a stack of 2, which is what startContact
        // compares.
        m_phonebookDepth = m_open.size();
        m_phonebookName = attributes.value("name").value_or(QString());
        const std::optional<Source::ElementPlace> place = startPlace();
        if (!place)
            return {};
        return {Open::Phonebook, 0, place->selfClosed};
    }

    OpenElement startContact()
    {
        const std::optional<Source::ElementPlace> place = startPlace();
        if (!place)
            return {};
        m_contact = std::make_shared<Source::Data>();
        m_contact->document = m_document;
        m_contact->containers[Source::Contact] = *place;
        // What stood between it and the contact before (in the same element) goes with it.
        const bool sibling = m_lastContactEnd && m_lastContactDepth == m_open.size();
        // A first contact begins at its own tag, since what stands before it belongs to the
        // frame's head.
        m_contact->markupBegin = sibling ? *m_lastContactEnd : place->tag;
        if (m_open.size() != m_phonebookDepth + 1)
            m_nestedContacts = true;
        // Kept for the first phone book only; it marks where the frame's head ends.
        if (m_phonebooks == 1 && !m_firstContact)
            m_firstContact = place->tag;
        // A contact writes only the slots it has numbers for, so values of the contact before must
        // not remain.
        m_slots = {};
        return {Open::Contact, 0, place->selfClosed};
    }

    OpenElement startField(quint8 field)
    {
        const std::optional<Source::ElementPlace> place = startPlace();
        if (!place)
            return {};
        m_contact->fields[field] = *place;
        m_value.clear(); // keeps its capacity for the next element
        // A self-closed element has no text; its value stays the empty buffer.
        m_collecting = !place->selfClosed;
        return {Open::Field, field, place->selfClosed};
    }

    OpenElement startContainer(quint8 container)
    {
        const std::optional<Source::ElementPlace> place = startPlace();
        if (!place)
            return {};
        m_contact->containers[container] = *place;
        return {Open::Container, container, place->selfClosed};
    }

    // The first number of each of the types work, mobile and home fills its
    // slot; every other number stays in the contact's markup as it came.
    OpenElement startNumber(const Attributes &attributes)
    {
        // A number without a type gets slot -1 and is treated like one of another type.
        const QByteArrayView type = attributes.raw("type").value_or(QByteArrayView());
        const int slot = type == "work" ? 0 : type == "mobile" ? 1 : type == "home" ? 2 : -1;
        if (slot < 0 || m_contact->numbers[slot].element.present) {
            // The number is not read into the record, but its codes are still taken on the box and
            // have to be noted.
            keepCodes(attributes);
            return {};
        }
        const std::optional<Source::ElementPlace> place = startPlace();
        if (!place)
            return {};
        Source::NumberPlace &number = m_contact->numbers[slot];
        number.element = *place;
        attributePlaces(*place, number);
        // A value the tag holds is replaced where it stands, never added a second time.
        if (number.attributes[Source::Quickdial].present != attributes.raw("quickdial").has_value() ||
            number.attributes[Source::Vanity].present != attributes.raw("vanity").has_value() ||
            number.attributes[Source::Prio].present != attributes.raw("prio").has_value()) {
            fail(QStringLiteral("a number's attributes are not where the parser found them"));
            return {};
        }
        std::array<QVariant, SlotKeyCount> &values = m_slots[slot];
        values[SlotNumber] = QString();
        // An attribute missing from the tag leaves its variant invalid, and the slot's map then
        // has no such key. One that is present but empty still gives the key.
        if (const std::optional<QByteArrayView> quickdial = attributes.raw("quickdial"))
            values[SlotSpeedDial] = m_speedDials(*quickdial);
        if (const std::optional<QByteArrayView> vanity = attributes.raw("vanity"))
            values[SlotVanity] = m_vanities(*vanity);
        if (const std::optional<QByteArrayView> prio = attributes.raw("prio"))
            values[SlotPrio] = m_prios(*prio, true);
        m_value.clear();
        m_collecting = !place->selfClosed;
        return {Open::Number, quint8(slot), place->selfClosed};
    }

    // Notes the codes in the same stored form that the slots use, so that the two can be compared.
    // A code whose stored form is empty takes up nothing and is left out.
    void keepCodes(const Attributes &attributes)
    {
        if (const std::optional<QByteArrayView> quickdial = attributes.raw("quickdial")) {
            if (QString stored = m_speedDials(*quickdial); !stored.isEmpty())
                m_contact->keptSpeedDials.append(std::move(stored));
        }
        if (const std::optional<QByteArrayView> vanity = attributes.raw("vanity")) {
            if (QString stored = m_vanities(*vanity); !stored.isEmpty())
                m_contact->keptVanities.append(std::move(stored));
        }
    }

    void finishContact()
    {
        const qsizetype after = position();
        Source::Data &contact = *m_contact;
        contact.markupEnd = quint32(after);
        m_lastContactEnd = quint32(after);
        // The contact's own entry is already popped, so this is the stack size that a following
        // sibling finds at its start.
        m_lastContactDepth = m_open.size();

        std::array<QVariant, KeyCount> fields;
        // Ids count from 0 in the order in which the contacts end.
        fields[KeyFritzId] = QString::number(m_counter++);
        fields[KeyHasLabels] = true;
        if (!m_phonebookName.isEmpty())
            fields[KeyPhonebookName] = m_phonebookName;
        // Without the element the record has no such key and important stays 0 in the source. A
        // text of "1" with blanks around it gives 1.
        if (contact.fields[Source::Category].present) {
            const QString text = contact.values[Source::Category].trimmed();
            contact.important = text.isEmpty() ? 0 : text.toInt();
            fields[KeyImportant] = contact.important;
        }
        if (contact.fields[Source::RealName].present)
            fields[KeyName] = contact.values[Source::RealName];
        // Empty values from here on leave no key in the record, whereas the name above is kept
        // even when empty.
        for (int field = Source::ImageURL; field < Source::FieldCount; ++field) {
            if (!contact.values[field].isEmpty())
                fields[fieldKeys[field]] = contact.values[field];
        }
        static const std::array<Key, Source::SlotCount> slotKeyOf{KeyWork, KeyMobile, KeyHome};
        // A slot without a number gives an empty map, still stored under its key, so each record
        // has work, mobile and home.
        for (int slot = 0; slot < Source::SlotCount; ++slot) {
            contact.slotMaps[slot] = slotKeys().map(m_slots[slot]);
            fields[slotKeyOf[slot]] = contact.slotMaps[slot];
        }
        // Has to come after the last change to the contact, which is shared as const from here on.
        // The move also leaves m_contact null, and only then can startElement open the next
        // contact.
        fields[KeySource] = QVariant::fromValue(FritzXmlContactSource(std::move(m_contact)));
        m_records.append(recordKeys().map(fields));
    }

    // A code's stored form, made once for the same attribute text: a book has
    // at most a hundred speed dials.
    class Codes
    {
    public:
        explicit Codes(QVXDialCode::Kind kind) : m_kind(kind) {}
        QString operator()(QByteArrayView attribute)
        {
            // fromRawData lets the lookup use the attribute's bytes without copying them; the
            // insert below makes the copy that lasts.
            const auto known = m_stored.constFind(QByteArray::fromRawData(attribute.data(), attribute.size()));
            if (known != m_stored.constEnd())
                return *known;
            // Bounds the memory for a document with very many different codes. Clearing changes no
            // result, since a code is simply parsed again.
            if (m_stored.size() > 1000)
                m_stored.clear();
            const QString stored = QVXDialCode::parse(m_kind, Attributes::text(attribute)).stored();
            m_stored.insert(attribute.toByteArray(), stored);
            return stored;
        }

    private:
        QVXDialCode::Kind m_kind;
        QHash<QByteArray, QString> m_stored;
    };

    // Gives each known element name its role and, for fields and containers, the index of its
    // place in the contact. A name not listed gets the default Element and is logged. The contact
    // needs no index here, since startContact fills its container place itself.
    Names<Element> m_names{{
                               {QVXXMLPhonebookElementPhonebooks.toUtf8(), {Role::Ignored}},
                               {QVXXMLPhonebookElementPhonebook.toUtf8(), {Role::Phonebook}},
                               {QVXXMLPhonebookElementContact.toUtf8(), {Role::Contact}},
                               {QVXXMLPhonebookElementCategory.toUtf8(), {Role::Field, Source::Category}},
                               {QVXXMLPhonebookElementId.toUtf8(), {Role::Ignored}},
                               {QVXXMLPhonebookElementPerson.toUtf8(), {Role::Container, Source::Person}},
                               {QVXXMLPhonebookElementRealName.toUtf8(), {Role::Field, Source::RealName}},
                               {QVXXMLPhonebookElementImageURL.toUtf8(), {Role::Field, Source::ImageURL}},
                               {QVXXMLPhonebookElementTelephony.toUtf8(), {Role::Container, Source::Telephony}},
                               {QVXXMLPhonebookElementServices.toUtf8(), {Role::Container, Source::Services}},
                               {QVXXMLPhonebookElementEmail.toUtf8(), {Role::Field, Source::Email}},
                               {QVXXMLPhonebookElementNumber.toUtf8(), {Role::Number}},
                               {QVXXMLPhonebookElementSetup.toUtf8(), {Role::Container, Source::Setup}},
                               {QVXXMLPhonebookElementModTime.toUtf8(), {Role::Field, Source::ModTime}},
                               {QVXXMLPhonebookElementRingTone.toUtf8(), {Role::Field, Source::RingTone}},
                               {QVXXMLPhonebookElementRingVolume.toUtf8(), {Role::Field, Source::RingVolume}},
                               {QVXXMLPhonebookElementUniqueId.toUtf8(), {Role::Field, Source::UniqueId}},
                           },
                           Element{}};

    std::shared_ptr<const QByteArray> m_document;
    std::vector<OpenElement> m_open; // the elements open at this point, innermost last
    QVariantList m_records;
    std::shared_ptr<Source::Data> m_contact; // the contact being read
    std::array<std::array<QVariant, SlotKeyCount>, Source::SlotCount> m_slots;
    std::string m_value; // the text of the element read
    bool m_collecting = false;
    QString m_phonebookName;
    quint32 m_counter = 0;
    int m_phonebooks = 0;
    std::optional<quint32> m_firstContact;
    std::optional<quint32> m_lastContactEnd;
    // The stack size outside the last finished contact. Together with m_lastContactEnd it tells
    // whether the next contact is its sibling.
    std::size_t m_lastContactDepth = 0;
    std::size_t m_phonebookDepth = 0;
    // A contact not directly in the phone book: the frame would not hold it.
    bool m_nestedContacts = false;
    std::optional<quint32> m_phonebookEnd;
    // One for each field, because a RepeatedText remembers only its last text: with a single one,
    // category and ring tone would displace each other in every contact.
    std::array<RepeatedText, Source::FieldCount> m_repeated;
    RepeatedText m_prios;
    // Speed dials and vanities are cached apart, since the same attribute text is parsed according
    // to its kind.
    Codes m_speedDials{QVXDialCode::Kind::SpeedDial};
    Codes m_vanities{QVXDialCode::Kind::Vanity};
};

} // namespace

Result<PhoneBookDocument> readPhonebookDocument(const QByteArray &document)
{
    // A new reader for each call, as its counters, places and flags hold for one document.
    return PhoneBookReader().read(document);
}

Result<QVariantList> convertPhonebookFromXml(const QByteArray &document)
{
    Result<PhoneBookDocument> read = readPhonebookDocument(document);
    if (!read.ok())
        return read.error();
    // Hands over the entries and drops the frame. The contacts' sources stay usable, since each
    // holds a share of the document itself.
    return std::move(read->entries);
}

} // namespace FritzXml
