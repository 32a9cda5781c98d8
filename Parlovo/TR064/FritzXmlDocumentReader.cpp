/*
 * Runs one parse of a document from the box and turns its outcome into a single result.
 * readDocument keeps the UTF-8 form, parses it, and then judges what the callbacks left behind: a
 * refused root first, then a failure a subclass recorded, then the parser's own error. None of
 * that state is reset, so an object reads one document only.
 */
#include "Parlovo/TR064/FritzXmlDocumentReader.h"

#include "Parlovo/TR064/FritzXml.h"
#include "Platform/Log.h"

namespace {

const QString logTag = QStringLiteral("FritzXml");

} // namespace

QString FritzXmlDocumentReader::functionName() const
{
    return m_kind == Kind::PhoneBook ? QStringLiteral("convertPhonebookFromXml") : QStringLiteral("convertCallsListFromXml");
}

QString FritzXmlDocumentReader::documentName() const
{
    return m_kind == Kind::PhoneBook ? QStringLiteral("phone book") : QStringLiteral("calls list");
}

VoidResult FritzXmlDocumentReader::readDocument(const QByteArray &document)
{
    Result<QByteArray> utf8 = utf8Document(document);
    if (!utf8.ok()) {
        Log::error(logTag, QStringLiteral("%1 parseError: %2").arg(functionName(), utf8.error().localizedDescription()));
        return utf8.error();
    }
    // Stored before the parse, because callbacks look up byte offsets in it while parse runs.
    m_utf8 = std::move(utf8).value();
    const bool wellFormed = parse(m_utf8);

    // Comes before the other checks, so that a parse stopped at its root is not reported as broken
    // XML.
    if (m_wrongRoot) {
        Log::error(logTag, QStringLiteral("%1 unexpected document element %2").arg(functionName(), Log::excerpt(*m_wrongRoot, 40)));
        return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorWrongDocument,
                        QStringLiteral("The document from the box is not a %1.").arg(documentName()));
    }
    if (m_failure) {
        Log::error(logTag, QStringLiteral("%1 parseError: %2").arg(functionName(), *m_failure));
        return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorParse,
                        QStringLiteral("The %1 from the box cannot be read: %2.").arg(documentName(), *m_failure));
    }
    if (!wellFormed || !m_rootSeen) {
        const QString text = errorText().isEmpty() ? QStringLiteral("the document ends before it begins") : errorText();
        Log::error(logTag, QStringLiteral("%1 parseError: %2").arg(functionName(), text));
        return QVXError(QVXFritzXmlErrorDomain, QVXFritzXmlErrorParse,
                        QStringLiteral("The %1 from the box is not complete XML: %2.").arg(documentName(), text));
    }
    return {};
}

bool FritzXmlDocumentReader::admitRoot(QByteArrayView name)
{
    // Only the first element start is the root; each later one passes unchecked.
    if (m_rootSeen)
        return true;
    m_rootSeen = true;
    const bool expected = m_kind == Kind::PhoneBook ? (name == "phonebooks" || name == "phonebook") : name == "root";
    if (!expected) {
        m_wrongRoot = QString::fromUtf8(name);
        stop();
    }
    return expected;
}

void FritzXmlDocumentReader::doctype(QByteArrayView name)
{
    // Recorded like a wrong root, so readDocument refuses the document with the same error.
    m_wrongRoot = QStringLiteral("DOCTYPE ") + QString::fromUtf8(name);
}

void FritzXmlDocumentReader::fail(const QString &why)
{
    // The first reason is kept, since later ones may only follow from it.
    if (!m_failure)
        m_failure = why;
    stop();
}

void FritzXmlDocumentReader::logUnknown(QByteArrayView name)
{
    // toByteArray copies the bytes, so the set does not depend on the view's memory.
    const QByteArray key = name.toByteArray();
    if (m_loggedUnknown.contains(key))
        return;
    m_loggedUnknown.insert(key);
    Log::info(logTag, QStringLiteral("unknown element: %1 %2")
                          .arg(Log::excerpt(QString::fromUtf8(name), 60),
                               m_kind == Kind::PhoneBook ? QStringLiteral("Phonebook") : QStringLiteral("CallsList")));
}
