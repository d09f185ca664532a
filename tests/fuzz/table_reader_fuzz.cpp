// libFuzzer target over the table reader: any byte string is handed to the codec as a whole .DB
// file; it must either be refused with a StoreError or read completely, never crash. A protected
// table is read as its owner would, with the password its header asks for, and decrypted. The same
// bytes go to the secondary-index header reader as an index of a small keyed and unkeyed table.
#include "data/Errors.h"
#include "data/paradox/Codec.h"
#include "data/paradox/Crypt.h"
#include "data/paradox/IndexCoverage.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <tuple>

using namespace sostavo;

namespace
{

// A table the fuzzed bytes are read as an index of: Codice A20 (the key, when keyed), CodiceIva
// A3, Prezzo $.
paradox::TableHeader indexedTable(int keyFields)
{
    paradox::TableHeader table;
    table.fileType = keyFields > 0 ? 0 : 2;
    table.fileVersion = 0x0C;
    table.dosCodePage = 1252;
    table.sortOrderName = QStringLiteral("ANSIINTL");
    table.primaryKeyFields = keyFields;
    int offset = 0;
    for (const auto& [name, type, size] : {std::tuple{"Codice", paradox::FieldType::Alpha, 20},
                                           std::tuple{"CodiceIva", paradox::FieldType::Alpha, 3},
                                           std::tuple{"Prezzo", paradox::FieldType::Money, 8}}) {
        paradox::FieldDef field;
        field.name = QString::fromLatin1(name);
        field.type = type;
        field.sizeByte = size;
        field.width = size;
        field.offset = offset;
        offset += size;
        table.fields.push_back(field);
    }
    table.recordSize = offset;
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = QStringLiteral("fuzz.DB");
    try {
        const auto ownersPassword = [](const paradox::TableHeader& header, const paradox::TextCodec&) {
            return std::optional<std::uint32_t>(header.passwordWord);
        };
        const paradox::TableHeader header =
            paradox::parseHeader(file, static_cast<std::int64_t>(size), name, ownersPassword);
        const auto codec = paradox::TextCodec::forHeader(header);
        QByteArray plain;
        if (header.passwordWord != 0) {
            plain.resize(file.size());
            paradox::decryptDataBlocks(header, file, reinterpret_cast<unsigned char*>(plain.data()), name);
        }
        const QByteArrayView records = plain.isNull() ? file : QByteArrayView(plain);
        const auto offsets = paradox::recordOffsets(header, records, name);
        for (const std::int64_t offset : offsets) {
            const auto* record = reinterpret_cast<const unsigned char*>(records.data()) + offset;
            if (header.passwordWord != 0) {
                // the byte that carries a record's first byte lies in the file and carries that byte
                const paradox::FileByte cipher = paradox::encryptedByteAt(header, offset, record[0]);
                if (cipher.offset < header.headerSize || cipher.offset >= file.size() ||
                    paradox::plainOffsetOf(header, cipher.offset) != offset ||
                    static_cast<unsigned char>(file[cipher.offset]) != cipher.value)
                    __builtin_trap();
            }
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

    static const paradox::TableHeader keyed = indexedTable(1);
    static const paradox::TableHeader unkeyed = indexedTable(0);
    for (const paradox::TableHeader* table : {&keyed, &unkeyed}) {
        const paradox::IndexCoverage coverage =
            paradox::readIndexCoverage(file, static_cast<std::int64_t>(size), *table);
        for (const int field : coverage.fields) {
            if (field < 0 || field >= static_cast<int>(table->fields.size()))
                __builtin_trap(); // a covered field must be one of the table's
        }
    }
    return 0;
}
