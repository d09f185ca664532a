#pragma once
// The Paradox codec: turns the bytes of a .DB file into a header, a record list and field values,
// and field values back into bytes. It never opens a file: callers hand it buffers, so a test or a
// fuzzer can hand it anything. Every number read from the buffer is checked before it is used;
// a bad buffer raises StoreError with a text that names the table and the cause.
#include "data/values/FieldValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sostavo::paradox
{

enum class FieldType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// The type letter used in dumps and fixture specs: A D S I $ N L M B F O G T @ + # Y.
char typeLetter(FieldType type);

struct FieldDef {
    QString name;
    FieldType type{};
    int sizeByte = 0;    // the header's size byte (for BCD: the number of decimals)
    int width = 0;       // bytes in the record (BCD: 17)
    int offset = 0;      // from the start of the record
    bool isBlob() const; // M, B, F, O, G: passed over, never altered
};

struct TableHeader {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;  // 0 keyed .DB, 2 unkeyed .DB (others are index files)
    int blockSize = 0; // bytes
    std::uint32_t numRecords = 0;
    int blocksInUse = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int primaryKeyFields = 0;
    int fileVersion = 0;   // header byte 0x39
    int dosCodePage = 0;   // 0 where the level has none
    int sortOrderId = 0;   // header byte 0x29
    QString sortOrderName; // language driver name, level 4+
    std::vector<FieldDef> fields;
    // A password-protected table: the word of its master password, which the header holds and the
    // password given for it matched in all 32 bits; its data blocks are encrypted (Crypt.h).
    // 0: not protected.
    std::uint32_t passwordWord = 0;

    int fieldIndex(const QString& name) const; // case-insensitive; -1 when absent
};

class TextCodec;

// How parseHeader learns the password given for a protected table: called once the header has
// been checked, with the header (passwordWord: the word the header holds) and the table's code
// page; returns the word of the password given (passwordWord(bytes), Crypt.h), or nullopt when
// none is given.
using PasswordQuery =
    std::function<std::optional<std::uint32_t>(const TableHeader& header, const TextCodec& codec)>;

// Parses and checks the header at the start of a .DB file. fileSize is the whole file's size.
// Refuses unknown field types, index files and headers that do not add up. A password-protected
// table is refused unless password is given and answers with the header's very word: no password
// (no query, or nullopt) and a wrong one are refused each with its own text, and so are a header
// whose two places of the word disagree and a table with auxiliary passwords, whose layout is not
// known.
TableHeader parseHeader(QByteArrayView fileStart, std::int64_t fileSize, const QString& tableName,
                        const PasswordQuery& password = {});

// How many bytes parseHeader needs at most: the header size is a u16, so this many bytes (or the
// whole file when shorter) always hold the whole header, however many fields and names it lists.
constexpr int MaxHeaderProbe = 0x10000;

// The absolute file offsets of the live records, in the order of the block chain (empty for a
// table without records). file is the whole file, its data blocks decrypted for a protected table. Checks
// every block number, the chain for loops, prev pointers, addDataSize, bounds (the used part of each block
// must lie in the file, a short last block is fine), and that the chain agrees with numRecords, blocks in use
// and lastBlock. Every offset fits in 4 bytes: a file larger than MaxTableFileSize is refused as damaged.
std::vector<std::uint32_t> recordOffsets(const TableHeader& header, QByteArrayView file,
                                         const QString& tableName);

// The largest table file this program reads: 4 GB less a byte.
constexpr std::int64_t MaxTableFileSize = 0xFFFFFFFF;

// The table's code page, from its language driver and dosCodePage (437, 850, 1252, 866, ...).
class TextCodec
{
  public:
    static std::shared_ptr<const TextCodec> forHeader(const TableHeader& header);
    virtual ~TextCodec() = default;
    virtual QString name() const = 0; // "CP1252", ...
    virtual QString decode(QByteArrayView bytes) const = 0;
    // false when a character has no code in the page (never substituted)
    virtual bool encode(const QString& text, QByteArray& out) const = 0;
};

// Reads one field of a record (record points at the record's first byte). Blank reads as Null.
// A: Text; S, I, +: Integer; N, $: Float; #: Currency (rounded to ten-thousandths); D, T, @, L,
// Y: their own kinds. Blob fields must not be read (StoreError).
// tableName only goes into the error text (a damaged BCD value, a blob field).
FieldValue decodeField(const FieldDef& field, const unsigned char* record, const TextCodec& codec,
                       const QString& tableName = QString());

// Converts value to the field's kind by the FieldValue rules and encodes it into field.width
// bytes. A text longer than the field is cut to its width; BCD rounds to the field's decimals,
// halves away from zero. Throws StoreError when the value cannot be stored (out of range, too many
// integer digits, a character the code page cannot hold, NaN) and ConversionError/ArithmeticError
// from the conversion itself.
QByteArray encodeField(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                       const QString& tableName);
// The same into out, which holds field.width bytes; on an error out may hold part of the value.
void encodeFieldInto(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                     const QString& tableName, unsigned char* out);

// What field reads back as once value is stored into it: encodeField then decodeField, throwing
// what encodeField throws. For a floating-point field (N, $), which keeps any finite double
// exactly (a negative zero as zero), the value is converted without the round trip.
FieldValue storedFieldValue(const FieldDef& field, const FieldValue& value, const TextCodec& codec,
                            const QString& tableName);

// The bytes an A field holds, from its first byte, exactly when it reads as text (the rest of the
// field, if any, starting with a NUL). Such bytes exist when text is not empty, holds no NUL, fits
// the field and goes through the code page one byte per character and back unchanged, in a code
// page where no two bytes read as the same character: then comparing those bytes is the same as
// comparing the field's text with text. nullopt for any other field or text.
std::optional<QByteArray> exactTextBytes(const FieldDef& field, const QString& text, const TextCodec& codec);

// Whether the bytes of an A field (field) hold text as exactTextBytes gave it (bytes): they start
// the field and are followed by a NUL, or fill it.
inline bool holdsTextBytes(QByteArrayView field, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    return field.size() >= n && field.first(n) == bytes && (field.size() == n || field[n] == '\0');
}

} // namespace sostavo::paradox
