// A TR-064 request built from any service type, action and arguments: it is
// refused, or it is an XML document that gives back exactly what went in.
#include "Parlovo/TR064/TR064Envelope.h"
#include "fuzz/FuzzInput.h"

#include <QXmlStreamReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = FuzzInput::fields(data, size, 6);
    const QString serviceType = QString::fromUtf8(parts[0]);
    const QString action = QString::fromUtf8(parts[1]);
    TR064Arguments arguments;
    for (int i = 2; i + 1 < parts.size(); i += 2)
        arguments.append({QString::fromUtf8(parts[i]), QString::fromUtf8(parts[i + 1])});
    const Result<QByteArray> request = TR064Envelope::build(serviceType, action, arguments);
    if (!request.ok())
        return 0;

    QXmlStreamReader xml(*request);
    FUZZ_CHECK(xml.readNextStartElement() && xml.name() == u"Envelope");
    FUZZ_CHECK(xml.readNextStartElement() && xml.name() == u"Body");
    FUZZ_CHECK(xml.readNextStartElement() && xml.name() == action && xml.namespaceUri() == serviceType);
    for (const auto &[name, value] : std::as_const(arguments)) {
        FUZZ_CHECK(xml.readNextStartElement() && xml.name() == name);
        FUZZ_CHECK(xml.readElementText() == value);
    }
    FUZZ_CHECK(!xml.readNextStartElement());
    while (!xml.atEnd())
        xml.readNext();
    FUZZ_CHECK(!xml.hasError());
    return 0;
}
