// The journal's checksums: CRC-32C by the processor's instruction and by the table, equal to the
// published check values and to each other at every length and alignment; and the records of
// each format version read back with their own checksum only, a changed byte caught.
#include "data/journal/Crc32c.h"
#include "data/journal/JournalFormat.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sostavo::journal
{
namespace
{

// One bit at a time, straight from the definition: what both ways are held to.
std::uint32_t crc32cByBits(QByteArrayView bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0x82F63B78u : 0u);
    }
    return ~crc;
}

QByteArray bytesOf(int size, int (*at)(int))
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(at(i));
    return bytes;
}

TEST(JournalChecksum, Crc32cGivesThePublishedCheckValues)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::uint32_t crc;
    };
    const std::vector<Case> cases{
        {"empty", QByteArray(), 0x00000000u},
        {"the check string", QByteArray("123456789"), 0xE3069283u},
        {"32 zeros", QByteArray(32, '\0'), 0x8A9136AAu},
        {"32 bytes 0xFF", QByteArray(32, '\xFF'), 0x62A8AB43u},
        {"0 to 31", bytesOf(32, [](int i) { return i; }), 0x46DD794Eu},
        {"31 to 0", bytesOf(32, [](int i) { return 31 - i; }), 0x113FDB5Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crc32c(c.bytes), c.crc);
        EXPECT_EQ(crc32cPortable(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size())), c.crc);
        if (crc32cInstructionAvailable()) {
            EXPECT_EQ(crc32cInstruction(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size())),
                      c.crc);
        }
    }
    EXPECT_EQ(crc32c("56789", crc32c("1234")), 0xE3069283u); // in pieces
}

TEST(JournalChecksum, Crc32cIsTheSameByInstructionAndByTableAtEveryLengthAndAlignment)
{
    // Bytes that are not a pattern the two ways could both get wrong alike.
    QByteArray buffer(70000, Qt::Uninitialized);
    std::uint32_t state = 12345u;
    for (char& c : buffer) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const bool instruction = crc32cInstructionAvailable();
    std::vector<int> lengths;
    for (int length = 0; length <= 80; ++length)
        lengths.push_back(length);
    for (const int length : {127, 128, 129, 1000, 4095, 4096, 4097, 65536, 69990})
        lengths.push_back(length);
    for (const int length : lengths) {
        for (int start = 0; start < 8; ++start) {
            const QByteArrayView bytes = QByteArrayView(buffer).sliced(start, length);
            const auto size = static_cast<std::size_t>(length);
            const std::uint32_t expected = crc32cByBits(bytes);
            ASSERT_EQ(crc32cPortable(bytes.data(), size), expected) << length << " at " << start;
            if (instruction) {
                ASSERT_EQ(crc32cInstruction(bytes.data(), size), expected) << length << " at " << start;
            }
            // Continued from a checksum of the bytes before: as if computed in one piece.
            const std::size_t half = size / 2;
            ASSERT_EQ(crc32cPortable(bytes.data() + half, size - half, crc32cPortable(bytes.data(), half)),
                      expected);
            if (instruction) {
                ASSERT_EQ(crc32cInstruction(bytes.data() + half, size - half,
                                            crc32cInstruction(bytes.data(), half)),
                          expected);
            }
        }
    }
}

// A journal of version: header, Begin, File, two spans (one voided later would not matter here).
QByteArray journalOf(int version)
{
    Header header;
    header.version = version;
    QByteArray records = record(RecordType::Begin, R"({"kind":"run"})", version);
    records += record(RecordType::File, R"({"id":1,"name":"MGArt.DB","size":4096})", version);
    // From version 4 on, the span names its record: the third of the chain, the span 2 bytes into
    // it, its key "K1".
    const int fixed = version >= IdentifiedVersion ? 24 + 2 : 16;
    QByteArray span(fixed + 2 * 3, '\0');
    span[0] = 1;    // file 1
    span[4] = 0x40; // at offset 64
    span[12] = 3;   // 3 bytes
    if (version >= IdentifiedVersion) {
        span[16] = 2; // record 2
        span[20] = 2; // 2 bytes into it
        span[22] = 2; // a key of 2 bytes
        span.replace(24, 2, "K1");
    }
    span.replace(fixed, 6,
                 "old"
                 "new");
    records += record(RecordType::Span, span, version);
    header.durable = recordsStart(version) + records.size();
    return headerPage(header) + records;
}

TEST(JournalFormat, EachVersionReadsBackWithItsOwnChecksumAndAChangedByteIsCaught)
{
    struct Case {
        int version;
        std::uint32_t (*sum)(QByteArrayView);
    };
    const std::vector<Case> cases{
        {FormatVersion, [](QByteArrayView bytes) { return crc32c(bytes); }},
        {PagedVersion - 1, [](QByteArrayView bytes) { return crc32c(bytes); }},
        {IdentifiedVersion - 1, [](QByteArrayView bytes) { return crc32c(bytes); }},
        {Crc32Version, [](QByteArrayView bytes) { return crc32(bytes); }},
    };
    EXPECT_EQ(FormatVersion, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const QByteArray bytes = journalOf(c.version);
        const Contents contents = parse(bytes);
        ASSERT_TRUE(contents.usable()) << contents.damage.toStdString();
        EXPECT_EQ(contents.header.version, c.version);
        ASSERT_EQ(contents.spans.size(), 1u);
        EXPECT_EQ(contents.oldBytes(contents.spans[0]), QByteArrayView("old"));
        EXPECT_EQ(contents.newBytes(contents.spans[0]), QByteArrayView("new"));
        EXPECT_EQ(contents.spans[0].offset, 0x40);
        if (c.version >= IdentifiedVersion) {
            EXPECT_EQ(contents.spans[0].record, 2u);
            EXPECT_EQ(contents.spans[0].inRecord, 2);
            EXPECT_EQ(contents.identity(contents.spans[0]), QByteArrayView("K1"));
        } else {
            EXPECT_FALSE(contents.spans[0].identified());
        }
        // The header's checksum is the version's.
        std::uint32_t stored = 0;
        for (int i = 3; i >= 0; --i)
            stored = (stored << 8) | static_cast<unsigned char>(bytes[36 + i]);
        EXPECT_EQ(stored, c.sum(QByteArrayView(bytes).first(36)));
        // The same bytes under the other version's number do not check.
        QByteArray renumbered = bytes;
        renumbered[8] = static_cast<char>(c.version == Crc32Version ? FormatVersion : Crc32Version);
        EXPECT_FALSE(parse(renumbered).usable());
        // Any one byte changed in a record is damage, never a torn tail: the records are durable.
        for (qsizetype at = recordsStart(c.version); at < bytes.size(); at += 7) {
            QByteArray damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x04);
            const Contents read = parse(damaged);
            EXPECT_TRUE(read.valid);
            EXPECT_FALSE(read.damage.isEmpty()) << "byte " << at;
        }
        // A record appended in the journal's own version reads back with it.
        const QByteArray ended = bytes + jsonRecord(RecordType::Undone, {{"at", "x"}}, c.version);
        Header header = contents.header;
        header.durable = ended.size();
        header.mark = Mark::Undone;
        const Contents undone = parse(fileHeader(header) + ended.sliced(FileHeaderSize));
        EXPECT_TRUE(undone.usable()) << undone.damage.toStdString();
        EXPECT_FALSE(undone.undone.isEmpty());
    }
}

} // namespace
} // namespace sostavo::journal
