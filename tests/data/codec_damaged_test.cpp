// Damaged copies of small valid tables: each patch must end in a StoreError, never in a crash,
// a hang or a wrong record list. The sanitizer build runs these too.
#include "data/Errors.h"
#include "data/paradox/Codec.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

using namespace sostavo;
using namespace sostavo::paradox;

namespace
{

// A sample that cannot be opened is recorded as a failure without ending the test, since the fatal
// ASSERT macros need a function that returns void. The caller then gets an empty array.
QByteArray sample(const char* relativePath)
{
    QFile f(QStringLiteral(SOSTAVO_SAMPLES_DIR "/") + QLatin1String(relativePath));
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing sample " << relativePath;
    return f.readAll();
}

// Everything a reader does with a table: header, chain, every field of every record.
std::size_t readEverything(const QByteArray& file)
{
    // The name is fixed whatever file is read, because the patch test looks for it in the error
    // text.
    const QString name = QStringLiteral("AREACODE.DB");
    // The parser gets only the start of the file, plus the real size to check the header's claims
    // against. The min matters for short files: first() must not be asked for more bytes than
    // there are.
    const TableHeader h = parseHeader(
        QByteArrayView(file).first(std::min<qsizetype>(file.size(), MaxHeaderProbe)), file.size(), name);
    const auto offsets = recordOffsets(h, file, name);
    const auto codec = TextCodec::forHeader(h);
    for (std::int64_t off : offsets) {
        // The offset is used here without a bounds check, so recordOffsets must return only
        // records that lie wholly inside the file. A wrong offset would make decodeField read past
        // the buffer.
        const auto* record = reinterpret_cast<const unsigned char*>(file.constData()) + off;
        // decodeField throws a StoreError for a blob field, so without this test a valid table
        // with blobs would count as damaged. The decoded values are dropped; only an exception
        // matters here.
        for (const FieldDef& f : h.fields)
            if (!f.isBlob())
                decodeField(f, record, *codec, name);
    }
    return offsets.size();
}

// Header numbers are little-endian, unlike the field values in the records: 0x115 is stored as 15
// 01. Only the low 16 bits are kept, so 0x10000 - 56 is stored as C8 FF, which is -56 as a signed
// number. The array must already reach offset + 1.
void put16(QByteArray& b, int offset, int value)
{
    b[offset] = static_cast<char>(value & 0xFF);
    b[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The value is unsigned so that shifting 0xFFFFFFFF is well defined. A count of 136 becomes 88 00
// 00 00.
void put32(QByteArray& b, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// db/AREACODE.DB: level 4, keyed, header 0x800, 2 KB blocks 1 -> 2 -> 3 -> 4, 135 records of
// 56 bytes (36 + 36 + 36 + 27), 4 alpha fields, realHeaderSize 0x114.
constexpr int Block1 = 0x800, Block2 = 0x1000, Block3 = 0x1800, Block4 = 0x2000;

// One way to damage the table: apply changes or shortens the copy it is given, in place, and
// expected ties the failure to its cause, so that a refusal for another reason does not pass.
struct Patch {
    const char* what;
    std::function<void(QByteArray&)> apply;
    const char* expected; // a piece of the error text
};

} // namespace

TEST(CodecDamaged, EveryPatchIsAStoreError)
{
    const QByteArray valid = sample("leonhad__paradoxdriver/db/AREACODE.DB");
    // The undamaged file must read first, otherwise the errors below would prove nothing about the
    // patches. The count is 3 x 36 + 27.
    ASSERT_EQ(readEverything(valid), 135u);

    // A block starts with six bytes: next block, previous block and addDataSize, the offset of its
    // last record. A full block has 35 x 56 = 1960 there; 2016 would mean 37 records, or 2072
    // bytes, where 2048 - 6 = 2042 fit. That is also why a record of 2043 bytes is refused. An
    // addDataSize of -56 means no records, leaving 99 against the header's 135. The cut at Block4
    // + 6 + 1456 + 55 keeps 26 records and all but one byte of the 27th.
    const Patch patches[] = {
        {"file shorter than the fixed header", [](QByteArray& b) { b.truncate(60); }, "troppo corto"},
        {"header cut inside the field names", [](QByteArray& b) { b.truncate(200); }, "è più lunga del file"},
        {"file cut inside the last block's records",
         [](QByteArray& b) { b.truncate(Block4 + 6 + 1456 + 55); }, "file troncato"},
        {"file cut before the last block", [](QByteArray& b) { b.truncate(Block4 + 3); }, "file troncato"},
        {"header size past the end", [](QByteArray& b) { put16(b, 0x02, 0xFFFF); }, "più lunga del file"},
        {"header size shorter than the header", [](QByteArray& b) { put16(b, 0x02, 0x100); }, "troncata"},
        {"record size larger than the fields", [](QByteArray& b) { put16(b, 0x00, 57); },
         "somma delle dimensioni"},
        {"record size zero", [](QByteArray& b) { put16(b, 0x00, 0); }, "nulla"},
        {"record larger than a block", [](QByteArray& b) { put16(b, 0x00, 2043); }, "non sta in un blocco"},
        {"primary index file type", [](QByteArray& b) { b[0x04] = 1; }, "indice"},
        {"unknown file type", [](QByteArray& b) { b[0x04] = 9; }, "tipo di file"},
        {"unknown format level", [](QByteArray& b) { b[0x39] = 0x0D; }, "formato"},
        {"block size code 5", [](QByteArray& b) { b[0x05] = 5; }, "blocchi"},
        {"block size code 0", [](QByteArray& b) { b[0x05] = 0; }, "blocchi"},
        {"no fields", [](QByteArray& b) { put16(b, 0x21, 0); }, "non ha campi"},
        {"more fields than listed", [](QByteArray& b) { put16(b, 0x21, 5); }, ""},
        {"more key fields than fields", [](QByteArray& b) { put16(b, 0x23, 9); }, "campi chiave"},
        {"unknown field type", [](QByteArray& b) { b[0x78] = 0x07; }, "tipo sconosciuto"},
        {"alpha field of width 0", [](QByteArray& b) { b[0x79] = 0; }, "dimensione non valida"},
        {"date field of width 3",
         [](QByteArray& b) {
             // The type and the width of the first field change together: a date takes four bytes,
             // so the type is known and only the width is wrong.
             b[0x78] = 0x02;
             b[0x79] = 3;
         },
         "dimensione non valida"},
        {"realHeaderSize off by one", [](QByteArray& b) { put16(b, 0x51, 0x115); }, "dichiara"},
        {"write-protected", [](QByteArray& b) { b[0x38] = 1; }, "protetta in scrittura"},
        {"rebuild required (0x14)", [](QByteArray& b) { b[0x14] = 1; }, "ricostruire"},
        {"rebuild required (0x2A)", [](QByteArray& b) { b[0x2A] = 1; }, "ricostruire"},
        {"index update required (0x4F)", [](QByteArray& b) { b[0x4F] = 1; }, "ricostruire"},
        {"password code at 0x5C", [](QByteArray& b) { put32(b, 0x5C, 0x1234); }, "password"},
        {"unexpected code at 0x25", [](QByteArray& b) { put32(b, 0x25, 0x12345678); }, "password"},
        {"one record too many in the header", [](QByteArray& b) { put32(b, 0x06, 136); },
         "l'intestazione ne indica 136"},
        {"one record too few in the header", [](QByteArray& b) { put32(b, 0x06, 134); },
         "più record dei 134"},
        {"huge record count", [](QByteArray& b) { put32(b, 0x06, 0xFFFFFFFF); }, "l'intestazione ne indica"},
        {"blocks in use too low", [](QByteArray& b) { put16(b, 0x0A, 3); }, "la catena conta 4 blocchi"},
        {"blocks in use past the file", [](QByteArray& b) { put16(b, 0x0A, 5); }, "superano"},
        {"file blocks too low", [](QByteArray& b) { put16(b, 0x0C, 3); }, "superano"},
        {"last block wrong", [](QByteArray& b) { put16(b, 0x10, 3); }, "la catena finisce al blocco 4"},
        {"first block 0 with records", [](QByteArray& b) { put16(b, 0x0E, 0); }, "la catena conta 0"},
        {"first block in the middle", [](QByteArray& b) { put16(b, 0x0E, 2); }, "precedente"},
        {"block number out of range", [](QByteArray& b) { put16(b, Block1, 9); }, "fuori dai 4 blocchi"},
        {"chain loop back to block 2", [](QByteArray& b) { put16(b, Block4, 2); }, "torna sul blocco 2"},
        {"chain loop on itself", [](QByteArray& b) { put16(b, Block1, 1); }, "torna sul blocco 1"},
        {"wrong prev pointer", [](QByteArray& b) { put16(b, Block3 + 2, 1); }, "precedente"},
        {"addDataSize not a multiple", [](QByteArray& b) { put16(b, Block1 + 4, 1961); },
         "contenuto non valido"},
        {"addDataSize -1", [](QByteArray& b) { put16(b, Block1 + 4, 0xFFFF); }, "contenuto non valido"},
        {"addDataSize past the block", [](QByteArray& b) { put16(b, Block1 + 4, 2016); },
         "contenuto non valido"},
        {"addDataSize -32768", [](QByteArray& b) { put16(b, Block2 + 4, 0x8000); }, "contenuto non valido"},
        {"block emptied", [](QByteArray& b) { put16(b, Block2 + 4, 0x10000 - 56); },
         "l'intestazione ne indica 135"},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.what);
        // Writing to the copy detaches it from the shared data, so valid stays whole and patches
        // do not add up.
        QByteArray damaged = valid;
        p.apply(damaged);
        try {
            readEverything(damaged);
            ADD_FAILURE() << "read without error";
        } catch (const StoreError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("AREACODE.DB"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(p.expected))) << e.text().toStdString();
        }
    }
}

// Every byte of the header and of the block headers, set to a few values: the result is a table
// that reads or a StoreError, nothing else.
TEST(CodecDamaged, SingleBytePatchesNeverCrash)
{
    // headerEnd is exclusive: the bytes from 0 up to it are patched, and the block headers are
    // added from the parsed header.
    struct Sample {
        const char* path;
        int headerEnd;
    };
    const Sample samples[] = {
        {"leonhad__paradoxdriver/db/AREACODE.DB", 0x114},
        {"leonhad__paradoxdriver/areas/STATES.DB", 221}, // level 3.0, odd header size
        {"celebithil__Rparadox/TypSammlung.DB", 0x266},  // every field type
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.path);
        const QByteArray valid = sample(s.path);
        // The intact header gives the block size and count needed to find the block headers, so it
        // is parsed before anything is damaged.
        const TableHeader h = parseHeader(valid, valid.size(), QStringLiteral("t"));
        std::vector<int> positions;
        for (int i = 0; i < s.headerEnd; ++i)
            positions.push_back(i);
        // Blocks are numbered from 1, hence block - 1: block 1 starts right after the header. For
        // AREACODE.DB this adds 4 x 6 positions to the 276 of the header, and with four values
        // each that makes 1200 reads.
        for (int block = 1; block <= h.fileBlocks; ++block)
            for (int i = 0; i < 6; ++i)
                positions.push_back(h.headerSize + (block - 1) * h.blockSize + i);
        int readable = 0;
        for (int pos : positions) {
            const auto original = static_cast<unsigned char>(valid[pos]);
            // The extremes, the top bit flipped and the next value up, which wraps: 0xFF gives
            // 0x7F and 0x00. A value may equal the byte already there, and then the table is read
            // unchanged.
            for (unsigned char value : {0x00, 0xFF, original ^ 0x80, (original + 1) & 0xFF}) {
                QByteArray damaged = valid;
                damaged[pos] = static_cast<char>(value);
                try {
                    readEverything(damaged);
                    ++readable;
                } catch (const StoreError&) {
                }
            }
        }
        // If no copy at all could be read, the loop would have passed on refusals alone, without
        // showing that records still decode.
        EXPECT_GT(readable, 0);
    }
}

// Random bytes in the records of the table with every field type: each value reads or is a
// StoreError (a BCD with a bad digit), and whatever reads writes back to the same bytes.
TEST(CodecDamaged, RandomRecordBytesDecodeOrFailCleanly)
{
    const QByteArray valid = sample("celebithil__Rparadox/TypSammlung.DB");
    const TableHeader h = parseHeader(valid, valid.size(), QStringLiteral("TypSammlung.DB"));
    const auto offsets = recordOffsets(h, valid, QStringLiteral("TypSammlung.DB"));
    const auto codec = TextCodec::forHeader(h);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps by definition, and the result is taken from bit 16 up because the low
    // bits of such a generator repeat quickly.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 16);
    };
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray record(h.recordSize, '\0');
        for (char& c : record)
            c = static_cast<char>(next());
        const auto* r = reinterpret_cast<const unsigned char*>(record.constData());
        for (const FieldDef& f : h.fields) {
            // Blob fields can be neither decoded nor encoded here, and an autoincrement value can
            // be read but is refused on writing, so neither can make the round trip.
            if (f.isBlob() || f.type == FieldType::AutoIncrement)
                continue;
            try {
                const FieldValue v = decodeField(f, r, *codec);
                QByteArray back;
                try {
                    back = encodeField(f, v, *codec, QStringLiteral("TypSammlung.DB"));
                } catch (const StoreError&) {
                    continue; // e.g. a text with a byte cp1252 leaves undefined, a 4-digit-rounded BCD
                }
                // Only types whose bytes must come back unchanged are compared. A BCD, for one, is
                // rounded to ten-thousandths when read, so its later decimals may differ. Blank
                // patterns take part too: they read as null and must be written as zeros again.
                if (f.type == FieldType::Short || f.type == FieldType::Long || f.type == FieldType::Number ||
                    f.type == FieldType::Money || f.type == FieldType::Date || f.type == FieldType::Time) {
                    EXPECT_EQ(back, record.mid(f.offset, f.width)) << f.name.toStdString();
                }
            } catch (const StoreError&) {
                // Counts refusals while decoding only; a refusal while encoding has already gone
                // on to the next field through the inner catch.
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0); // random BCD bytes are mostly bad digits
}
