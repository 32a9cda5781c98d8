#pragma once

#include "Parlovo/TR064/FritzXmlSax.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <utility>

// What the readers of the box's two documents share: the check of the
// document element, the refusal of a DOCTYPE, the errors, and the log line for
// elements outside the vocabulary.
class FritzXmlDocumentReader : public FritzXmlSax
{
public:
    enum class Kind { PhoneBook, CallsList };

protected:
    explicit FritzXmlDocumentReader(Kind kind) : m_kind(kind) {}

    // Brings the document to UTF-8 and parses it. A document that does not
    // parse to its end, or whose root is not the kind asked for, is an error.
    VoidResult readDocument(const QByteArray &document);
    // The document as parsed, in UTF-8.
    const QByteArray &utf8() const { return m_utf8; }

    // To be called with every element start: false for a root that is not the
    // kind asked for (the parse is stopped).
    bool admitRoot(QByteArrayView name);
    // Once per name and document: a calls list repeats its elements for every call.
    void logUnknown(QByteArrayView name);
    // Ends the parse as a document that cannot be read as it is.
    void fail(const QString &why);

    void doctype(QByteArrayView name) override;

    // The elements' meaning by name, looked up by the name's interned data first.
    template <typename Value>
    class Names
    {
    public:
        Names(std::initializer_list<std::pair<QByteArray, Value>> names, Value unknown) : m_unknown(unknown)
        {
            for (const auto &[name, value] : names)
                m_byName.insert(name, value);
        }
        Value operator()(QByteArrayView name)
        {
            for (std::size_t i = 0; i < m_used; ++i) {
                if (m_seen[i].first == name.data())
                    return m_seen[i].second;
            }
            const Value value = m_byName.value(name.toByteArray(), m_unknown);
            if (m_used < m_seen.size())
                m_seen[m_used++] = {name.data(), value};
            return value;
        }

    private:
        QHash<QByteArray, Value> m_byName;
        Value m_unknown;
        std::array<std::pair<const char *, Value>, 48> m_seen{};
        std::size_t m_used = 0;
    };

    // A record's keys by number, so that a record is made in the order a
    // QVariantMap keeps them, without comparing keys.
    template <std::size_t Count>
    class RecordKeys
    {
    public:
        explicit RecordKeys(std::array<const QString *, Count> names) : m_names(names)
        {
            std::iota(m_order.begin(), m_order.end(), 0);
            std::sort(m_order.begin(), m_order.end(), [this](quint8 a, quint8 b) { return *m_names[a] < *m_names[b]; });
        }

        // The values given, as a map; keys without a value are left out, and the values are taken.
        QVariantMap map(std::array<QVariant, Count> &values) const
        {
            std::map<QString, QVariant> fields;
            for (const quint8 key : m_order) {
                if (values[key].isValid())
                    fields.emplace_hint(fields.end(), *m_names[key], std::move(values[key]));
            }
            return QVariantMap(std::move(fields));
        }

    private:
        std::array<const QString *, Count> m_names;
        std::array<quint8, Count> m_order;
    };

    // The last text made of the same bytes, made once: prios, dates and own
    // numbers repeat from record to record.
    class RepeatedText
    {
    public:
        using Transform = QString (*)(const QString &text);
        // `transform` (optional) turns the text into the value kept.
        explicit RepeatedText(Transform transform = nullptr) : m_transform(transform) {}

        // `attribute`: the bytes are an attribute value as libxml2 hands it over.
        QString operator()(QByteArrayView bytes, bool attribute = false)
        {
            if (m_valid && QByteArrayView(m_bytes) == bytes)
                return m_text;
            m_bytes.resize(bytes.size());
            std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
            m_text = attribute ? Attributes::text(bytes) : QString::fromUtf8(bytes);
            if (m_transform)
                m_text = m_transform(m_text);
            m_valid = true;
            return m_text;
        }

    private:
        Transform m_transform;
        QByteArray m_bytes;
        QString m_text;
        bool m_valid = false;
    };

private:
    QString functionName() const;
    QString documentName() const;

    const Kind m_kind;
    QByteArray m_utf8;
    bool m_rootSeen = false;
    std::optional<QString> m_wrongRoot;
    std::optional<QString> m_failure;
    QSet<QByteArray> m_loggedUnknown;
};
