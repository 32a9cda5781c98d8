#include "tests/fakebox/capi/CapiCallHandler.h"

QByteArray CapiCallHandler::audioToClient(CapiCall &, int count)
{
    // 0xd5 is A-law's smallest positive value: line silence.
    return QByteArray(count, static_cast<char>(0xd5));
}
