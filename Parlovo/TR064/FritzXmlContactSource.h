#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <memory>

// A contact of the box's phone-book document as it came from the box: its
// markup, and where in it stand the values that an entry holds. Everything
// else of the contact (numbers of other types, a second number of a type,
// further e-mail addresses, elements and attributes the suite does not know)
// is kept as it came, and writing the contact back changes only the values
// the entry changed. Entries read from the box carry one under
// QVXPhonebookContactSourceKey; copies share it.
//
// The places are byte offsets into the document (UTF-8), which all contacts
// of one document share.
class FritzXmlContactSource
{
public:
    // Values held as element text, each taken from the first element of its name in the contact.
    enum Field : quint8 { Category, RealName, ImageURL, Email, ModTime, RingTone, RingVolume, UniqueId, FieldCount };
    // Elements that hold others; where a missing value's element is added.
    enum Container : quint8 { Contact, Person, Telephony, Services, Setup, ContainerCount };
    // The attributes of a number that an entry holds.
    enum Attribute : quint8 { Quickdial, Vanity, Prio, AttributeCount };
    // The number slots, in the order work, mobile, home; each the first number of its type.
    static constexpr int SlotCount = 3;

    struct ElementPlace
    {
        bool present = false;
        bool selfClosed = false; // "<name/>": begin is its "/"
        quint32 tag = 0;         // the start tag's "<"
        quint32 begin = 0;       // after the start tag
        quint32 end = 0;         // the end tag's "<"
    };
    // An attribute's value between its quotes; a missing one goes in at begin.
    struct ValuePlace
    {
        bool present = false;
        quint32 begin = 0;
        quint32 end = 0;
    };
    struct NumberPlace
    {
        ElementPlace element;
        std::array<ValuePlace, AttributeCount> attributes;
    };

    struct Data
    {
        std::shared_ptr<const QByteArray> document;
        quint32 markupBegin = 0; // where what stood since the contact before begins
        quint32 markupEnd = 0;   // after the contact's end tag
        std::array<ElementPlace, FieldCount> fields;
        std::array<ElementPlace, ContainerCount> containers;
        std::array<NumberPlace, SlotCount> numbers;
        // What the entry held as read, to tell edited values from the box's own.
        int important = 0;
        std::array<QString, FieldCount> values;
        std::array<QVariantMap, SlotCount> slotMaps;
        // The speed dials and vanities (stored forms) of the numbers kept as
        // they came: they stay on the box, so no other number may take them.
        QStringList keptSpeedDials;
        QStringList keptVanities;
    };

    FritzXmlContactSource() = default;
    explicit FritzXmlContactSource(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

    bool isNull() const { return !m_data; }
    const Data &data() const { return *m_data; }
    // The contact's markup as it came, with what stood before it since the contact before.
    QByteArrayView markup() const;

    bool operator==(const FritzXmlContactSource &other) const { return m_data == other.m_data; }

private:
    std::shared_ptr<const Data> m_data;
};

// What surrounds the contacts of a document holding one phone book: the
// document up to its first contact, and from its last contact on. Written
// back around the contacts, so that the phone book's own attributes and
// elements stay as the box had them.
class FritzXmlPhoneBookFrame
{
public:
    FritzXmlPhoneBookFrame() = default;
    FritzXmlPhoneBookFrame(std::shared_ptr<const QByteArray> document, quint32 headBegin, quint32 headEnd, quint32 tailBegin)
        : m_document(std::move(document)), m_headBegin(headBegin), m_headEnd(headEnd), m_tailBegin(tailBegin)
    {
    }

    bool isNull() const { return !m_document; }
    QByteArrayView head() const;
    QByteArrayView tail() const;

private:
    std::shared_ptr<const QByteArray> m_document;
    quint32 m_headBegin = 0;
    quint32 m_headEnd = 0;
    quint32 m_tailBegin = 0;
};

Q_DECLARE_METATYPE(FritzXmlContactSource)
