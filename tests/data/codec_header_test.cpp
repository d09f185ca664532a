// Header and block chain of real sample tables: what the parser finds, chains out of file order,
// empty tables, a last block stored only in part, and the files that must be refused.
#include "data/Errors.h"
#include "data/paradox/Codec.h"
#include "data/paradox/RawHeader.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace sostavo;
using namespace sostavo::paradox;

namespace
{

QByteArray sample(const QString& relativePath)
{
    QFile f(QStringLiteral(SOSTAVO_SAMPLES_DIR "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing sample " << relativePath.toStdString();
    return f.readAll();
}

// Parses without a password query, handing over the whole file both as the bytes to read and as
// the file size.
TableHeader header(const QByteArray& file, const QString& name = QStringLiteral("t.DB"))
{
    return parseHeader(file, file.size(), name);
}

// An empty answer means that no StoreError was thrown.
QString storeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StoreError& e) {
        return e.text();
    }
    return {};
}

} // namespace

TEST(CodecHeader, ReadsEveryFieldTypeOfALevelSevenTable)
{
    const QByteArray file = sample(QStringLiteral("celebithil__Rparadox/TypSammlung.DB"));
    const TableHeader h = header(file);
    EXPECT_EQ(h.recordSize, 366);
    EXPECT_EQ(h.headerSize, 2048);
    EXPECT_EQ(h.fileType, 0);
    EXPECT_EQ(h.blockSize, 2048);
    EXPECT_EQ(h.numRecords, 5u);
    EXPECT_EQ(h.primaryKeyFields, 2);
    EXPECT_EQ(h.fileVersion, 0x0C);
    EXPECT_EQ(h.dosCodePage, 1252);
    EXPECT_EQ(h.sortOrderId, 0x62);
    EXPECT_EQ(h.sortOrderName, QStringLiteral("ANSIINTL"));

    struct Expected {
        const char* name;
        char letter;
        int width;
        int offset;
    };
    // Each offset is the sum of the widths before it, and the last field closes the record: 111 +
    // 255 = 366, the record size above. The BCD field takes 17 bytes whatever its number of
    // decimals.
    const Expected expected[] = {
        {"Alpha", 'A', 30, 0},        {"Numerisch", 'N', 8, 30},    {"Währung", '$', 8, 38},
        {"Integer kurz", 'S', 2, 46}, {"Integer lang", 'I', 4, 48}, {"BCD", '#', 17, 52},
        {"Datum", 'D', 4, 69},        {"Zeit", 'T', 4, 73},         {"Datum/Zeit", '@', 8, 77},
        {"Memo", 'M', 11, 85},        {"Logisch", 'L', 1, 96},      {"Zähler", '+', 4, 97},
        {"Binär", 'B', 10, 101},      {"Bytes", 'Y', 255, 111},
    };
    // Must hold before the loop, which indexes expected by the position in h.fields.
    ASSERT_EQ(h.fields.size(), std::size(expected));
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(h.fields[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(typeLetter(h.fields[i].type), expected[i].letter);
        EXPECT_EQ(h.fields[i].width, expected[i].width);
        EXPECT_EQ(h.fields[i].offset, expected[i].offset);
    }
    EXPECT_EQ(h.fields[5].sizeByte, 6); // BCD decimals
    // The name is written with a small z here and a capital one in the table: the lookup ignores
    // case. The index counts from 0, so the twelfth field is 11.
    EXPECT_EQ(h.fieldIndex(QStringLiteral("zähler")), 11);

    const auto offsets = recordOffsets(h, file, QStringLiteral("TypSammlung.DB"));
    ASSERT_EQ(offsets.size(), 5u);
    // Records start after the 2048-byte header and the 6 bytes at the head of the block. Five of
    // them take 6 + 5 * 366 = 1836 bytes, so all fit in the first block.
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(offsets[i], 2048 + 6 + static_cast<std::int64_t>(i) * 366);
}

TEST(CodecHeader, FollowsTheChainNotTheFileOrder)
{
    // level 3.0, 409-byte header: blocks are not aligned, and block 34 comes after block 4
    const QByteArray file = sample(QStringLiteral("teverett__paradoxReader/PCLDATA/PCL.DB"));
    const TableHeader h = header(file);
    EXPECT_EQ(h.headerSize, 409);
    EXPECT_EQ(h.fileVersion, 0x03);
    EXPECT_EQ(h.sortOrderName, QString());
    const auto offsets = recordOffsets(h, file, QStringLiteral("PCL.DB"));
    ASSERT_EQ(offsets.size(), 161u);
    std::vector<int> blocks;
    for (std::int64_t off : offsets) {
        // Turns a record's offset back into its block number, counted from 1. With the 409-byte
        // header the first record lies at 409 + 6 = 415, which gives 6 / blockSize + 1 = 1.
        const int block = static_cast<int>((off - h.headerSize) / h.blockSize) + 1;
        // Records that follow each other in one block give a single entry, while a block left and
        // entered again would show up twice and fail the comparison.
        if (blocks.empty() || blocks.back() != block)
            blocks.push_back(block);
    }
    std::vector<int> expected = {1, 2, 3, 4, 34};
    for (int b = 5; b <= 33; ++b)
        expected.push_back(b);
    EXPECT_EQ(blocks, expected);
}

TEST(CodecHeader, EmptyTablesHaveNoRecordsAndNoBlocks)
{
    for (const char* path : {"celebithil__Rparadox/empty.db", "leonhad__paradoxdriver/joins/two.db",
                             "leonhad__paradoxdriver/joins/indexed.db"}) {
        SCOPED_TRACE(path);
        const QByteArray file = sample(QString::fromLatin1(path));
        const TableHeader h = header(file);
        // A first block of 0 means that the chain has no blocks, since blocks are numbered from 1.
        EXPECT_EQ(h.firstBlock, 0);
        EXPECT_TRUE(recordOffsets(h, file, QStringLiteral("t.db")).empty());
    }
}

TEST(CodecHeader, ALastBlockStoredInPartIsFineWhileItsRecordsAreInTheFile)
{
    // 4 blocks of 2 KB; the last holds 27 records of 56 bytes, ending 1518 bytes into the block
    const QByteArray file = sample(QStringLiteral("leonhad__paradoxdriver/db/AREACODE.DB"));
    const TableHeader h = header(file);
    const auto offsets = recordOffsets(h, file, QStringLiteral("AREACODE.DB"));
    // The end of the last record, not of its block: 27 records of 56 bytes after the 6-byte block
    // head end at 6 + 1512 = 1518. Whatever follows in the block is unused and may be absent from
    // the file.
    const std::int64_t usedEnd = offsets.back() + h.recordSize;
    ASSERT_EQ(usedEnd, 2048 + 3 * 2048 + 1518);

    const QByteArray shortFile = file.left(usedEnd);
    EXPECT_EQ(recordOffsets(header(shortFile), shortFile, QStringLiteral("AREACODE.DB")), offsets);
    // One byte less cuts into the last record, and the table is refused rather than read without
    // it.
    const QByteArray cutFile = file.left(usedEnd - 1);
    EXPECT_THROW(recordOffsets(header(cutFile), cutFile, QStringLiteral("AREACODE.DB")), StoreError);
}

TEST(CodecHeader, TheProbeHoldsTheWholeHeader)
{
    const QByteArray file = sample(QStringLiteral("leonhad__paradoxdriver/geog/County.DB"));
    // A file that fitted in the probe would prove nothing about reading the header from the probe
    // alone.
    ASSERT_GT(file.size(), MaxHeaderProbe);
    // The parser gets only the first bytes but the size of the whole file; walking the blocks
    // below needs the file itself.
    const TableHeader h =
        parseHeader(QByteArrayView(file).first(MaxHeaderProbe), file.size(), QStringLiteral("County.DB"));
    EXPECT_EQ(h.fields.size(), header(file).fields.size());
    EXPECT_EQ(h.blockSize, 16 * 1024);
    EXPECT_EQ(recordOffsets(h, file, QStringLiteral("County.DB")).size(), 3218u);
}

TEST(CodecHeader, IndexFilesAreRefused)
{
    for (const char* path : {"leonhad__paradoxdriver/db/AREACODE.PX", "leonhad__paradoxdriver/joins/C.X02",
                             "leonhad__paradoxdriver/joins/C.Y02", "leonhad__paradoxdriver/joins/fk4.XG0"}) {
        SCOPED_TRACE(path);
        const QByteArray file = sample(QString::fromLatin1(path));
        // The same name is passed for each file, so one expected text serves all four paths.
        EXPECT_EQ(
            storeErrorOf([&] { header(file, QStringLiteral("C.X02")); }),
            QStringLiteral(
                "La tabella \"C.X02\" non può essere usata: il file è un indice Paradox, non una tabella."));
    }
}

// The expected header of one file. An end of 0 is not compared, as for the level 3 table.
struct RawSample {
    const char* path;
    int fileType;
    int numFields;
    const char* firstName;
    unsigned firstNumber; // 0: level 3.x, no field-number list
    int indexFieldNumber;
    const char* sortOrderName;
    const char* indexName;
    std::int64_t end;
};

TEST(CodecHeader, OneReaderWalksTablesAndSecondaryIndexes)
{
    const RawSample cases[] = {
        {"celebithil__Rparadox/TypSammlung.DB", 0, 14, "Alpha", 1, 0, "ANSIINTL", "", 0x266},
        {"teverett__paradoxReader/PCLDATA/PCL.DB", 2, 17, "Command Type", 0, 0, "", "", 0},
        {"leonhad__paradoxdriver/db/CUSTOMER.X06", 5, 3, "City", 6, 6, "ANSII850", "", 0x1B6},
        {"leonhad__paradoxdriver/joins/case.x01", 3, 4, "C", 1, 1, "ANSII850", "", 0x110},
        {"leonhad__paradoxdriver/db/AREACODES.XG0", 8, 3, "State", 2, 2, "DBWINUS0", "ste", 0x1B7},
        // descending: bit 15 of the field number
        {"leonhad__paradoxdriver/joins/indexed.xg0", 6, 4, "Indexed", 0x8001, 1, "ANSII850", "Descending",
         0x1D7},
    };
    for (const RawSample& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray file = sample(QString::fromLatin1(c.path));
        const RawHeader raw = readRawHeader(file, file.size());
        // Stops before the field checks, because a header read only in part may have no first
        // field to look at.
        ASSERT_TRUE(raw.reached(HeaderPart::Whole));
        EXPECT_EQ(raw.fileType, c.fileType);
        ASSERT_EQ(raw.numFields, c.numFields);
        ASSERT_EQ(raw.fields.size(), static_cast<std::size_t>(c.numFields));
        EXPECT_EQ(raw.fields.front().name, QByteArrayView(c.firstName));
        // The number is compared as stored, flag included: 0x8001 is field 1 with bit 15 set.
        EXPECT_EQ(raw.fields.front().number, c.firstNumber);
        EXPECT_EQ(raw.indexFieldNumber, c.indexFieldNumber);
        EXPECT_EQ(raw.sortOrderName, QByteArrayView(c.sortOrderName));
        EXPECT_EQ(raw.indexName, QByteArrayView(c.indexName));
        if (c.end > 0) {
            EXPECT_EQ(raw.end, c.end);
        }
    }
}

// Every level 4+ table and secondary index among the samples, encrypted ones aside (their crypt
// information sits inside the variable part), is read to exactly the end its header declares,
// and a header cut short (inside the data header, after the field list, one byte before its end)
// is read only as far as it goes.
TEST(CodecHeader, TheReaderEndsWhereEverySampleHeaderSaysAndNeverPastACut)
{
    int walked = 0;
    // Name filters ignore case by default, so .DB files are found too. The second pattern wants an
    // x and two more characters, which leaves out .PX and .Y02 files.
    QDirIterator it(QStringLiteral(SOSTAVO_SAMPLES_DIR), {QStringLiteral("*.db"), QStringLiteral("*.x??")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        const RawHeader raw = readRawHeader(file, file.size());
        // Asked of each file found, including those the next test then skips.
        ASSERT_TRUE(raw.reached(HeaderPart::Whole));
        if (raw.fileVersion < 0x05 || raw.passwordProtected())
            continue;
        ++walked;
        EXPECT_EQ(raw.end, raw.realHeaderSize);
        // With 14 fields the middle cut falls at 0x78 + 28 = 0x94, or 148 bytes; the last one ends
        // one byte before 0x78.
        for (const std::int64_t cut :
             {raw.end - 1, std::int64_t{0x78} + 2 * raw.numFields, std::int64_t{0x77}}) {
            // The size given is still that of the whole file, so the reader has to stop at the
            // bytes it holds and not at the size it is told.
            const RawHeader cutShort = readRawHeader(QByteArrayView(file).first(cut), file.size());
            EXPECT_FALSE(cutShort.reached(HeaderPart::Whole)) << cut;
            EXPECT_LE(cutShort.end, cut);
        }
    }
    // Guards against a loop that checks nothing: a wrong folder or filter would otherwise let the
    // test pass.
    EXPECT_GE(walked, 35);
}
