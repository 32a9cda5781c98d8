// The answering machines' configuration and metadata files from the box's storage.
#include "Parlovo/TamSync/QVXTamMessageNames.h"
#include "Parlovo/TamSync/QVXTamMetadata.h"
#include "fuzz/FuzzInput.h"

#include "Platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    (void)QVXTamMetadata::endiannessOfConfig(bytes);
    // Each order is tried on the same bytes, whatever endiannessOfConfig made of them, so read has
    // to cope with a wrong or unknown order too.
    for (QVXTamMetadata::Endianness order :
         {QVXTamMetadata::Unknown, QVXTamMetadata::BigEndian, QVXTamMetadata::LittleEndian}) {
        const QVXTamMetadata::Reading reading = QVXTamMetadata::read(bytes, order, 0);
        // Each message must be backed by at least minimumRecordLength bytes of input, so a short
        // file cannot yield a long list.
        FUZZ_CHECK(reading.messages.size() * qsizetype(QVXTamMetadata::minimumRecordLength) <= bytes.size());
        for (const QVXTamMetadata::Record &record : reading.messages) {
            FUZZ_CHECK(record.type == QVXTamMetadata::messageRecordType);
            FUZZ_CHECK(record.caller.size() <= 72 && record.fileName.size() <= 160 && record.ownNumber.size() <= 28);
            (void)QVXTamMessageNames::uniqueId(0, record);
            const QString name =
                QVXTamMessageNames::defaultFilenameForMessage(QVXTamMessageNames::date(record), record.caller);
            // The caller comes from the file's bytes, yet the name built from it must remain a
            // single path component.
            FUZZ_CHECK(Paths::isPlainComponent(name));
        }
    }
    return 0;
}
