#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct _xmlParserCtxt;

// The box's documents are read with libxml2's SAX2 parser: a full box's calls
// list runs to megabytes, and this reads it several times faster than
// QXmlStreamReader. A reader derives from this and is told the elements as
// they start and end.
//
// The document is first brought to UTF-8 (as its byte-order mark or its
// declaration names its encoding), so that positions in it are byte offsets
// of what the parser reads. Documents with a DOCTYPE are refused (the box
// sends none), so no entity of the document's own is ever expanded or loaded.
class FritzXmlSax
{
public:
    // The attributes of one start tag as libxml2 hands them over.
    class Attributes
    {
    public:
        Attributes(const unsigned char **attributes, int count) : m_attributes(attributes), m_count(count) {}
        // The value of the attribute `name` (without a prefix), if any, with its references resolved.
        std::optional<QByteArrayView> raw(const char *name) const;
        std::optional<QString> value(const char *name) const;
        // The text of a raw value.
        static QString text(QByteArrayView raw);

    private:
        const unsigned char **m_attributes;
        int m_count;
    };

    virtual ~FritzXmlSax() = default;

    // The document in UTF-8, or why it cannot be read.
    static Result<QByteArray> utf8Document(const QByteArray &document);
    // Where the document's content begins: after its XML declaration, if any.
    static qsizetype contentStart(const QByteArray &utf8);

protected:
    // Parses `utf8`; false when it is not well-formed to its end (errorText()) or a reader stopped it.
    bool parse(const QByteArray &utf8);
    QString errorText() const { return m_errorText; }

    // `name` is the element's local name; its data stays the same for the same
    // name throughout one parse (libxml2 interns names), so it may serve as a key.
    virtual void startElement(QByteArrayView name, const Attributes &attributes) = 0;
    virtual void endElement() = 0;
    virtual void characters(const char *text, int length) = 0;
    // A DOCTYPE was found; the parse stops after this.
    virtual void doctype(QByteArrayView name) = 0;

    // The byte offset where the parser stands in the document: in startElement
    // at the start tag's ">" (or the "/" of "/>"), in endElement just after the end tag.
    qsizetype position() const;
    void stop();

private:
    static void onStart(void *self, const unsigned char *localName, const unsigned char *, const unsigned char *, int,
                        const unsigned char **, int attributeCount, int, const unsigned char **attributes);
    static void onEnd(void *self, const unsigned char *, const unsigned char *, const unsigned char *);
    static void onCharacters(void *self, const unsigned char *text, int length);
    static void onDoctype(void *self, const unsigned char *name, const unsigned char *, const unsigned char *);
    static void onError(void *self, struct _xmlError *error);

    _xmlParserCtxt *m_context = nullptr;
    QString m_errorText;
};
