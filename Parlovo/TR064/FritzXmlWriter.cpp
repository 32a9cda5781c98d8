/*
 * Turns a list of phone-book entry records into one XML document. An entry without a contact
 * source is written out whole; one with a source is copied from the document it was read from,
 * byte for byte except where a value changed. For the latter, KeptContact compares the entry with
 * the values read, gathers the differences as edits at byte offsets and applies them in one pass.
 * A failed append travels up as a flag and ends the whole conversion with an error.
 */
#include "Parlovo/TR064/FritzXml.h"

#include "Parlovo/TR064/FritzXmlMarkup.h"
#include "Parlovo/TR064/QVXDialCode.h"
#include "Platform/Log.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace FritzXml {
namespace {

using Source = FritzXmlContactSource;
using namespace FritzXmlMarkup;

const QString logTag = QStringLiteral("FritzXml");

// Indexed by slot number, so the order must agree with the slot indices in KeptContact::collect():
// work 0, mobile 1, home 2.
const std::array<QString, Source::SlotCount> slotNames{QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile, QVXPhoneBookLabelHome};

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
    // Variants that hold no text use Qt's own conversion. Text goes by its first letter or its
    // number: " yes " and "2" are true, "no" and "0" are false, as toInt() gives 0 for text that
    // is no number.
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

// --- An entry the box has not seen: the whole contact in the box's form.

bool writeNewContact(QByteArray &markup, const QVariantMap &entry)
{
    // Tags are appended even after a failure, but ok stays false from then on, so the caller must
    // discard the markup when this returns false.
    markup += "<contact>";
    bool ok = appendTextElement(markup, "category", truthValue(entry.value(QVXPhoneBookImportantKey)) ? u"1" : u"0");
    markup += "<person>";
    ok = ok && appendTextElement(markup, "realName", text(entry, QVXPhoneBookNameKey));
    if (has(entry, QVXPhonebookImageURLKey))
        ok = ok && appendTextElement(markup, "imageURL", text(entry, QVXPhonebookImageURLKey));
    markup += "</person>";

    // Gathered before the container is written, because a contact without numbers gets a
    // self-closed one.
    QByteArray numbers;
    for (const QString &type : slotNames) {
        const QVariant slot = entry.value(type);
        if (slot.typeId() != QMetaType::QVariantMap)
            continue;
        const std::optional<QByteArray> number = nodeForNumber(slot.toMap(), type, true);
        ok = ok && number;
        if (number)
            numbers += *number;
    }
    markup += numbers.isEmpty() ? QByteArray("<telephony/>") : "<telephony>" + numbers + "</telephony>";

    if (has(entry, QVXPhonebookEmailKey)) {
        markup += "<services>";
        ok = ok && appendTextElement(markup, "email", text(entry, QVXPhonebookEmailKey));
        markup += "</services>";
    } else {
        markup += "<services/>";
    }
    // Either ring value brings both elements; the one that is missing is written empty.
    if (has(entry, QVXPhonebookRingToneKey) || has(entry, QVXPhonebookRingVolumeKey)) {
        markup += "<setup>";
        ok = ok && appendTextElement(markup, "ringTone", text(entry, QVXPhonebookRingToneKey));
        ok = ok && appendTextElement(markup, "ringVolume", text(entry, QVXPhonebookRingVolumeKey));
        markup += "</setup>";
    } else {
        markup += "<setup/>";
    }
    if (has(entry, QVXPhonebookModTimeKey))
        ok = ok && appendTextElement(markup, "mod_time", text(entry, QVXPhonebookModTimeKey));
    // Unlike mod_time, this is written even when the entry has no id, and is then empty.
    ok = ok && appendTextElement(markup, "uniqueid", text(entry, QVXPhonebookUniqueIdKey));
    markup += "</contact>";
    return ok;
}

// --- An entry read from the box: its markup with the edited values spliced in.

class KeptContact
{
public:
    // Keeps references only: source, its document and entry must outlive this object. The source
    // must not be null, as its document pointer is dereferenced here.
    KeptContact(const Source &source, const QVariantMap &entry) : m_data(source.data()), m_document(*m_data.document), m_entry(entry) {}

    bool write(QByteArray &markup)
    {
        // collect() goes first, since the other steps compare against what it fills in.
        // writeAdditions() follows the field and slot steps, which leave missing elements in
        // m_additions. The loop starts behind Category, which is compared as a flag in its own
        // step.
        collect();
        writeCategory();
        for (int field = Source::RealName; field < Source::FieldCount; ++field)
            writeField(Source::Field(field), m_values[field]);
        for (int slot = 0; slot < Source::SlotCount; ++slot)
            writeSlot(slot);
        writeAdditions();
        return m_ok && splice(markup);
    }

private:
    // Replaces the bytes of m_document from begin up to, but not including, end by text, which is
    // finished markup. With begin equal to end it inserts.
    struct Edit
    {
        quint32 begin;
        quint32 end;
        QByteArray text;
    };

    // What the entry holds now, in one pass over it.
    void collect()
    {
        // Slots are numbered from FieldCount on, so mobile maps to FieldCount + 1 and lands in
        // m_slots[1]. Other keys get -1 and are ignored. A key the entry lacks leaves the member's
        // default, so a value deleted from the entry counts as edited to empty.
        static const QHash<QString, int> fields{
            {QVXPhoneBookNameKey, Source::RealName},        {QVXPhonebookImageURLKey, Source::ImageURL},
            {QVXPhonebookEmailKey, Source::Email},          {QVXPhonebookModTimeKey, Source::ModTime},
            {QVXPhonebookRingToneKey, Source::RingTone},    {QVXPhonebookRingVolumeKey, Source::RingVolume},
            {QVXPhonebookUniqueIdKey, Source::UniqueId},    {QVXPhoneBookImportantKey, Source::Category},
            {QVXPhoneBookLabelWork, Source::FieldCount + 0}, {QVXPhoneBookLabelMobile, Source::FieldCount + 1},
            {QVXPhoneBookLabelHome, Source::FieldCount + 2}};
        for (auto each = m_entry.constBegin(); each != m_entry.constEnd(); ++each) {
            const int which = fields.value(each.key(), -1);
            if (which == Source::Category)
                m_important = truthValue(each.value());
            else if (which >= Source::FieldCount)
                m_slots[which - Source::FieldCount] = each.value().toMap();
            else if (which >= 0)
                m_values[which] = each.value().toString();
        }
    }

    static const char *fieldName(Source::Field field)
    {
        static const char *const names[] = {"category", "realName", "imageURL", "email", "mod_time", "ringTone", "ringVolume", "uniqueid"};
        return names[field];
    }

    static Source::Container containerOf(Source::Field field)
    {
        // Names the place for an element the contact lacks; mod_time and uniqueid fall to the
        // default and sit directly in the contact.
        switch (field) {
        case Source::RealName:
        case Source::ImageURL:
            return Source::Person;
        case Source::Email:
            return Source::Services;
        case Source::RingTone:
        case Source::RingVolume:
            return Source::Setup;
        default:
            return Source::Contact;
        }
    }

    // The element's name as its start tag spells it.
    QByteArray qualifiedName(const Source::ElementPlace &place) const
    {
        // place.tag is the offset of the opening bracket. A prefixed name such as x:email is kept
        // whole, because the end tag must repeat the start tag's name exactly.
        qsizetype end = place.tag + 1;
        while (end < m_document.size() && !QByteArrayView(" \t\r\n/>").contains(m_document[end]))
            ++end;
        return m_document.mid(place.tag + 1, end - place.tag - 1);
    }

    QByteArray escapedText(const QString &value)
    {
        QByteArray escaped;
        // The append stands before m_ok so that it runs even after an earlier failure, while m_ok
        // can never turn true again.
        m_ok = appendText(escaped, value) && m_ok;
        return escaped;
    }

    QByteArray escapedValue(const QString &value)
    {
        QByteArray escaped;
        m_ok = appendAttributeValue(escaped, value) && m_ok;
        return escaped;
    }

    // The element's content becomes `content` (markup).
    void replaceContent(const Source::ElementPlace &place, const QByteArray &content)
    {
        // An open element has only the bytes between its tags replaced. For a self-closed one,
        // begin is at the "/" of its two-byte ending, which gives way to a bracket, the content
        // and an end tag; empty content needs no edit there.
        if (!place.selfClosed)
            m_edits.push_back({place.begin, place.end, content});
        else if (!content.isEmpty())
            m_edits.push_back({place.begin, place.begin + 2, '>' + content + "</" + qualifiedName(place) + '>'});
    }

    void writeCategory()
    {
        const bool important = m_important;
        if (important == (m_data.important != 0))
            return;
        const QByteArray category = important ? "1" : "0";
        const Source::ElementPlace &place = m_data.fields[Source::Category];
        if (place.present)
            replaceContent(place, category);
        else
            m_categoryAddition = "<category>" + category + "</category>"; // first, as the box has it

    }

    void writeField(Source::Field field, const QString &value)
    {
        const Source::ElementPlace &place = m_data.fields[field];
        // An absent element counts as an empty value, so a field that was missing and is still
        // empty adds nothing. A cleared field is emptied but keeps its element.
        if (value == (place.present ? m_data.values[field] : QString()))
            return;
        if (place.present) {
            replaceContent(place, escapedText(value));
            return;
        }
        QByteArray element;
        m_ok = appendTextElement(element, fieldName(field), value) && m_ok;
        m_additions[containerOf(field)] += element;
    }

    void writeSlot(int slot)
    {
        const QVariantMap &now = m_slots[slot];
        const QVariantMap &was = m_data.slotMaps[slot];
        // isSharedWith() compares storage, not contents. A detached map with equal values goes on
        // to the comparisons below, which then find nothing to edit.
        if (now.isSharedWith(was))
            return; // as read
        const Source::NumberPlace &place = m_data.numbers[slot];
        const QString number = text(now, QVXPhoneBookPhoneNumberKey);
        const QVXDialCode speedDial = QVXDialCode::speedDial(text(now, QVXPhoneBookSpeedDialKey));
        const QVXDialCode vanity = QVXDialCode::vanity(text(now, QVXPhoneBookVanityKey));
        // A number, speed dial or vanity creates the element; a prio alone does not.
        if (!place.element.present) {
            // A number the contact did not have.
            if (number.isEmpty() && speedDial.isEmpty() && vanity.isEmpty())
                return;
            const std::optional<QByteArray> element = nodeForNumber(now, slotNames[slot], true);
            m_ok = element && m_ok;
            if (element)
                m_additions[Source::Telephony] += *element;
            return;
        }
        // From here on the element stays in the document even if the slot was cleared: its text
        // and attributes become empty instead.
        if (number != text(was, QVXPhoneBookPhoneNumberKey))
            replaceContent(place.element, escapedText(number));
        // Compared as parsed codes, so a change of spelling alone, such as "7" to "**707", leaves
        // the attribute as it was.
        if (speedDial != QVXDialCode::speedDial(text(was, QVXPhoneBookSpeedDialKey)))
            writeAttribute(place.attributes[Source::Quickdial], "quickdial", speedDial.code());
        if (vanity != QVXDialCode::vanity(text(was, QVXPhoneBookVanityKey)))
            writeAttribute(place.attributes[Source::Vanity], "vanity", vanity.code());
        const QString prio = text(now, QVXPhoneBookPrioKey);
        if (prio != text(was, QVXPhoneBookPrioKey))
            writeAttribute(place.attributes[Source::Prio], "prio", prio);
    }

    void writeAttribute(const Source::ValuePlace &place, const char *name, const QString &value)
    {
        // An existing attribute has only its value replaced, even by nothing. For a missing one,
        // place.begin is the point of insertion.
        if (place.present)
            m_edits.push_back({place.begin, place.end, escapedValue(value)});
        else if (!value.isEmpty())
            m_edits.push_back({place.begin, place.begin, QByteArray(" ") + name + "=\"" + escapedValue(value) + '"'});
    }

    // New elements go into their container, and a container the contact lacks into the contact.
    void writeAdditions()
    {
        static const char *const names[] = {"contact", "person", "telephony", "services", "setup"};
        // Contact is left for last, because a container it lacks is built here and joins Contact's
        // own additions. A new email without a services element is thus wrapped in services and
        // goes in before the contact's end tag.
        for (int container = Source::Person; container < Source::ContainerCount; ++container) {
            const QByteArray &added = m_additions[container];
            if (added.isEmpty())
                continue;
            const Source::ElementPlace &place = m_data.containers[container];
            if (!place.present)
                m_additions[Source::Contact] += QByteArray("<") + names[container] + '>' + added + "</" + names[container] + '>';
            else if (place.selfClosed)
                replaceContent(place, added);
            else
                m_edits.push_back({place.end, place.end, added});
        }
        const Source::ElementPlace &contact = m_data.containers[Source::Contact];
        // A self-closed contact has no content to edit inside it, so one replacement takes all its
        // new content, category first.
        if (contact.selfClosed) {
            replaceContent(contact, m_categoryAddition + m_additions[Source::Contact]);
            return;
        }
        if (!m_categoryAddition.isEmpty())
            m_edits.push_back({contact.begin, contact.begin, m_categoryAddition});
        if (!m_additions[Source::Contact].isEmpty())
            m_edits.push_back({contact.end, contact.end, m_additions[Source::Contact]});
    }

    bool splice(QByteArray &markup)
    {
        // Edits are not pushed in document order. An insertion sorts before a replacement that
        // begins at the same byte, and the stable sort keeps insertions at one byte in the order
        // they were pushed.
        std::stable_sort(m_edits.begin(), m_edits.end(),
                         [](const Edit &a, const Edit &b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
        // The first byte not yet copied. For a contact at 100 to 200 with one edit of 120 to 125,
        // the loop copies bytes 100 to 119 and adds the edit's text; the last append copies 125 to
        // 199.
        quint32 at = m_data.markupBegin;
        for (const Edit &edit : m_edits) {
            if (edit.begin < at || edit.end > m_data.markupEnd)
                return false; // places that overlap: never write a contact garbled
            markup += QByteArrayView(m_document).sliced(at, edit.begin - at);
            markup += edit.text;
            at = edit.end;
        }
        markup += QByteArrayView(m_document).sliced(at, m_data.markupEnd - at);
        return true;
    }

    const Source::Data &m_data;
    const QByteArray &m_document;
    const QVariantMap &m_entry;
    bool m_important = false;
    std::array<QString, Source::FieldCount> m_values;
    std::array<QVariantMap, Source::SlotCount> m_slots;
    std::vector<Edit> m_edits;
    std::array<QByteArray, Source::ContainerCount> m_additions;
    // Kept apart from Contact's additions, because it goes at the start of the contact and they go
    // at its end.
    QByteArray m_categoryAddition;
    bool m_ok = true;
};

QVXError notWritable(const QString &what)
{
    Log::error(logTag, QStringLiteral("validate nein error %1").arg(what));
    return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorNotWritable,
                    QStringLiteral("%1 holds a character that the phone book cannot store.").arg(what));
}

} // namespace

// With isPrimary, quickdial and vanity are both written, even if empty; without it, neither is. A
// home slot with the number 12, the speed dial "**707" and no prio gives prio 0, quickdial 07, an
// empty vanity and the content 12.
std::optional<QByteArray> nodeForNumber(const QVariantMap &slot, const QString &type, bool isPrimary)
{
    QByteArray markup = "<number type=\"";
    bool ok = appendAttributeValue(markup, type);
    markup += "\" prio=\"";
    ok = ok && appendAttributeValue(markup, slot.contains(QVXPhoneBookPrioKey) ? text(slot, QVXPhoneBookPrioKey) : QStringLiteral("0"));
    markup += '"';
    if (isPrimary) {
        markup += " quickdial=\"";
        ok = ok && appendAttributeValue(markup, codeOf(slot, QVXPhoneBookSpeedDialKey, QVXDialCode::Kind::SpeedDial));
        markup += "\" vanity=\"";
        ok = ok && appendAttributeValue(markup, codeOf(slot, QVXPhoneBookVanityKey, QVXDialCode::Kind::Vanity));
        markup += '"';
    }
    const QString number = text(slot, QVXPhoneBookPhoneNumberKey);
    if (number.isEmpty()) {
        markup += "/>";
    } else {
        markup += '>';
        ok = ok && appendText(markup, number);
        markup += "</number>";
    }
    if (!ok)
        return std::nullopt;
    return markup;
}

Result<QByteArray> convertPhonebookFromArray(const QVariantList &entries, const QString &phonebookId,
                                             const QString &phonebookName, const FritzXmlPhoneBookFrame &frame)
{
    QByteArray markup;
    markup.reserve(frame.head().size() + frame.tail().size() + entries.size() * 600);
    // Without a frame the enclosing elements are built from phonebookId and phonebookName; with
    // one, both arguments go unused and its head and tail enclose the entries.
    if (frame.isNull()) {
        markup += "<phonebooks><phonebook owner=\"";
        bool ok = appendAttributeValue(markup, phonebookId);
        markup += "\" name=\"";
        ok = ok && appendAttributeValue(markup, phonebookName);
        markup += "\">";
        if (!ok)
            return notWritable(QStringLiteral("The phone book's id or name"));
    } else {
        markup += frame.head();
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries[i].toMap();
        const FritzXmlContactSource source = entry.value(QVXPhonebookContactSourceKey).value<FritzXmlContactSource>();
        bool written = false;
        if (source.isNull()) {
            if (!frame.isNull())
                markup += '\n';
            written = writeNewContact(markup, entry);
        } else {
            written = KeptContact(source, entry).write(markup);
        }
        if (!written)
            // By its position: the error is logged, and a contact's name never is.
            return notWritable(QStringLiteral("The entry %1 of %2").arg(i + 1).arg(entries.size()));
    }
    markup += frame.isNull() ? QByteArrayView("</phonebook></phonebooks>") : frame.tail();

    // The markup is UTF-8 and undeclared until here, since only now is the encoding chosen:
    // Latin-1 if toLatin1() gives a result, else UTF-8. The declared name must match the bytes,
    // and a frame's head must not bring a declaration of its own.
    if (const std::optional<QByteArray> latin1 = toLatin1(markup))
        return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n" + *latin1;
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n" + markup;
}

} // namespace FritzXml
