// libFuzzer target over the table reader: any byte string is handed to the codec as a whole .DB
// file; it must either be refused with a StoreError or read completely, never crash.
#include "data/Errors.h"
#include "data/paradox/Codec.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

using namespace sostavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = QStringLiteral("fuzz.DB");
    try {
        const paradox::TableHeader header = paradox::parseHeader(file, static_cast<std::int64_t>(size), name);
        const auto codec = paradox::TextCodec::forHeader(header);
        const auto offsets = paradox::recordOffsets(header, file, name);
        for (const std::int64_t offset : offsets) {
            const auto* record = reinterpret_cast<const unsigned char*>(data) + offset;
            for (const auto& field : header.fields) {
                if (field.isBlob())
                    continue;
                const FieldValue value = paradox::decodeField(field, record, *codec);
                // Writing back what was read must either work or be refused cleanly.
                try {
                    (void)paradox::encodeField(field, value, *codec, name);
                } catch (const Error&) {
                }
            }
        }
    } catch (const Error&) {
        // A refused file is the expected outcome for most inputs.
    }
    return 0;
}
