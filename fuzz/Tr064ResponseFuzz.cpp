// A TR-064 action's reply, as bytes from the box and as text.
#include "Parlovo/TR064/TR064Parser.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = FuzzInput::bytes(data, size);
    const QString response = QStringLiteral("GetInfoResponse");
    const Result<TR064Arguments> fromBytes = TR064Parser::parseXml(reply, response);
    const Result<TR064Arguments> fromText = TR064Parser::parseXml(QString::fromUtf8(reply), response);
    if (fromBytes.ok())
        TR064Parser::value(*fromBytes, QStringLiteral("NewSerialNumber"));
    (void)fromText;
    return 0;
}
