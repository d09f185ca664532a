// Secondary indexes: which fields each sample index covers, the headers that leave the answer in
// doubt, and the store refusing to write a covered field (or any field next to an index it
// cannot read) before anything is written, while leaving every other file of the family alone.
#include "StoreTestSupport.h"

#include "data/Errors.h"

#include "data/paradox/IndexCoverage.h"

#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace sostavo::storetest
{
namespace
{

using ::testing::HasSubstr;

// Reads sample tables and their secondary indexes, and checks the answer to one question at two
// levels: which fields does an index cover. The first tests call readIndexCoverage directly on
// header bytes, whole or patched, with the table's parsed header to compare against. The later
// ones copy a sample table with its companion files into a folder and ask the store to hold it for
// writing named fields, which must fail for a covered field or an unreadable index and otherwise
// change only the table.
QByteArray sampleBytes(const char* relativePath)
{
    QFile file(QStringLiteral(SOSTAVO_SAMPLES_DIR "/") + QString::fromLatin1(relativePath));
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that yields
    // a value. A file that does not open fails the test and the caller goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath;
    return file.readAll();
}

paradox::TableHeader sampleHeader(const char* relativePath)
{
    const QByteArray bytes = sampleBytes(relativePath);
    return paradox::parseHeader(bytes, bytes.size(), QString::fromLatin1(relativePath));
}

// Turns coverage into names, keeping the order of coverage.fields. Its entries are used directly
// as positions in table.fields, so they count from zero, unlike the field numbers stored in an
// index header.
QStringList coveredNames(const paradox::IndexCoverage& coverage, const paradox::TableHeader& table)
{
    QStringList names;
    for (const int field : coverage.fields)
        names << table.fields[static_cast<std::size_t>(field)].name;
    return names;
}

// One index and the answer expected of it. The covered names are compared as a list, so for a
// composite index their order matters too: FK1 before FK.
struct SampleIndex {
    const char* table;
    const char* index;
    QStringList covered;
    const char* name;
};

TEST(SafetyIndexCoverage, ReadsWhatEverySampleIndexCovers)
{
    const std::vector<SampleIndex> cases{
        {"leonhad__paradoxdriver/db/CUSTOMER.DB", "leonhad__paradoxdriver/db/CUSTOMER.X06", {"City"}, ""},
        {"leonhad__paradoxdriver/db/AREACODES.DB",
         "leonhad__paradoxdriver/db/AREACODES.XG0",
         {"State"},
         "ste"},
        {"leonhad__paradoxdriver/joins/C.DB", "leonhad__paradoxdriver/joins/C.X02", {"A"}, ""},
        {"leonhad__paradoxdriver/joins/C.DB", "leonhad__paradoxdriver/joins/C.X03", {"B"}, ""},
        // composite, on a keyed table
        {"leonhad__paradoxdriver/joins/fk4.db",
         "leonhad__paradoxdriver/joins/fk4.XG0",
         {"FK1", "FK"},
         "reference"},
        // unkeyed tables: the record ends in Tup No, Blk Num, Tup Offset
        {"leonhad__paradoxdriver/joins/case.db", "leonhad__paradoxdriver/joins/case.x01", {"C"}, ""},
        // descending (bit 15 of the field number)
        {"leonhad__paradoxdriver/joins/indexed.db",
         "leonhad__paradoxdriver/joins/indexed.xg0",
         {"Indexed"},
         "Descending"},
    };
    for (const SampleIndex& sample : cases) {
        SCOPED_TRACE(sample.index);
        const paradox::TableHeader table = sampleHeader(sample.table);
        const QByteArray index = sampleBytes(sample.index);
        const paradox::IndexCoverage coverage = paradox::readIndexCoverage(index, index.size(), table);
        // On failure the doubt text says why the header was not accepted.
        EXPECT_TRUE(coverage.certain) << qPrintable(coverage.doubt);
        EXPECT_EQ(coveredNames(coverage, table), sample.covered);
        EXPECT_EQ(coverage.indexName, QString::fromLatin1(sample.name));
    }
}

// CUSTOMER.X06 (level 7, keyed table, one field): header 0x800 bytes, realHeaderSize 0x1B6, the
// field numbers (3 x u16) right before the language driver "ANSII850".
constexpr int X06FieldNumbers = 0x1B6 - 9 - 6;

// Stores the low byte first, as the header does: 0x1B5 at 0x51 puts B5 there and 01 at 0x52.
void putLe16(QByteArray& bytes, int offset, int value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// One way to spoil a good header. The size handed to the reader can be set apart from the bytes,
// to play a file shorter than its header says.
struct DoubtfulHeader {
    const char* what;
    std::function<void(QByteArray&)> patch;
    std::int64_t fileSize = -1; // -1: the patched size
};

TEST(SafetyIndexCoverage, AnyHeaderThatDoesNotAddUpLeavesItInDoubt)
{
    const paradox::TableHeader table = sampleHeader("leonhad__paradoxdriver/db/CUSTOMER.DB");
    const QByteArray original = sampleBytes("leonhad__paradoxdriver/db/CUSTOMER.X06");
    // 0x1B6 - 9 - 6 is 0x1A7, where the list starts with City's number, 6. With another sample
    // layout the patches would hit unrelated bytes and the cases would prove nothing.
    ASSERT_EQ(static_cast<unsigned char>(original[X06FieldNumbers]), 6u) << "layout assumed by the patches";
    // Each case starts from the good header. The key count at 0x23 is one more than the number of
    // indexed fields: 3 would leave two and 1 none, where this index has one.
    const std::vector<DoubtfulHeader> cases{
        {"field number past the table's fields",
         [](QByteArray& b) {
             // The list and byte 0x15 change together, so that they still agree and the number
             // itself has to raise the doubt.
             putLe16(b, X06FieldNumbers, 11);
             b[0x15] = 11;
         }},
        {"field number of another field",
         [](QByteArray& b) {
             // Again both places agree, and field 2 does exist in the table. Only the comparison
             // with the field described in the index can tell that it is the wrong one.
             putLe16(b, X06FieldNumbers, 2);
             b[0x15] = 2;
         }},
        {"byte 0x15 disagrees with the list", [](QByteArray& b) { b[0x15] = 5; }},
        {"key count that leaves two indexed fields", [](QByteArray& b) { putLe16(b, 0x23, 3); }},
        {"key count that leaves none", [](QByteArray& b) { putLe16(b, 0x23, 1); }},
        {"indexed field's type differs",
         [](QByteArray& b) {
             b[0x78] = 0x03;
             b[0x79] = 2;
         }},
        {"indexed field's name differs", [](QByteArray& b) { b[b.indexOf("City")] = 'X'; }},
        {"realHeaderSize one byte short", [](QByteArray& b) { putLe16(b, 0x51, 0x1B5); }},
        {"realHeaderSize past the names", [](QByteArray& b) { putLe16(b, 0x51, 0x1C0); }},
        {"not an index at all", [](QByteArray& b) { b[0x04] = 0; }},
        {"primary index instead", [](QByteArray& b) { b[0x04] = 1; }},
        {"password protected", [](QByteArray& b) { b[0x5C] = 1; }},
        {"unknown format level", [](QByteArray& b) { b[0x39] = 0x0D; }},
        {"header cut short", [](QByteArray& b) { b.truncate(0x100); }},
        {"header cut inside the field names", [](QByteArray& b) { b.truncate(0x1A0); }},
        {"file shorter than the fixed header", [](QByteArray& b) { b.truncate(0x30); }},
        {"header longer than the file", [](QByteArray&) {}, 0x700},
        {"empty file", [](QByteArray& b) { b.clear(); }},
    };
    for (const DoubtfulHeader& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that no patch carries over into the next.
        QByteArray bytes = original;
        c.patch(bytes);
        // Testing for >= 0 keeps 0 usable as an explicit size. Only the last but one case sets it:
        // 0x700, less than the 0x800 bytes of the header.
        const std::int64_t size = c.fileSize >= 0 ? c.fileSize : bytes.size();
        const paradox::IndexCoverage coverage = paradox::readIndexCoverage(bytes, size, table);
        EXPECT_FALSE(coverage.certain);
        EXPECT_FALSE(coverage.doubt.isEmpty());
        // A doubtful index lists no fields, just like one that covers nothing. Callers must look
        // at certain before they trust the list.
        EXPECT_TRUE(coverage.fields.empty());
    }
}

// The index file is spelled as in the sample folder, because the search in the error text minds
// upper and lower case: CUSTOMER.X06 but case.x01.
struct CoveredWrite {
    const char* sample;
    const char* field;
    const char* indexFile;
    const char* indexName; // "" when the index has none
};

TEST(SafetyIndexStore, RefusesToWriteACoveredFieldBeforeAnythingIsWritten)
{
    const std::vector<CoveredWrite> cases{
        {"leonhad__paradoxdriver/db/CUSTOMER.DB", "City", "CUSTOMER.X06", ""},
        {"leonhad__paradoxdriver/db/AREACODES.DB", "State", "AREACODES.XG0", "ste"},
        {"leonhad__paradoxdriver/joins/fk4.db", "FK", "fk4.XG0", "reference"},
        {"leonhad__paradoxdriver/joins/case.db", "C", "case.x01", ""},
    };
    for (const CoveredWrite& c : cases) {
        SCOPED_TRACE(c.sample);
        TableFolder folder;
        folder.copySample(QString::fromLatin1(c.sample));
        const QString tableName = QFileInfo(QString::fromLatin1(c.sample)).fileName();
        auto table = folder.open(tableName);
        const QByteArray before = folder.bytes(tableName);
        try {
            // The fields to be written are declared here, and the refusal has to come from this
            // call, before any Edit or Post.
            table->BeginExclusiveWrite({QString::fromLatin1(c.field)});
            ADD_FAILURE() << c.field << " is covered by " << c.indexFile;
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), HasSubstr(qPrintable(QStringLiteral("Tabella \"%1\"").arg(tableName))));
            EXPECT_THAT(error.what(),
                        HasSubstr(qPrintable(QStringLiteral("il campo \"%1\"").arg(QLatin1String(c.field)))));
            EXPECT_THAT(error.what(), HasSubstr(c.indexFile));
            // An index without a name is identified by its file alone, so there is no quoted name
            // to look for.
            if (*c.indexName) {
                EXPECT_THAT(error.what(),
                            HasSubstr(qPrintable(QStringLiteral("\"%1\"").arg(QLatin1String(c.indexName)))));
            }
            EXPECT_THAT(error.what(), HasSubstr("nessuna tabella è stata modificata"));
        }
        // The message promises that no table was modified; the bytes on disk have to bear it out.
        EXPECT_EQ(folder.bytes(tableName), before);
    }
}

TEST(SafetyIndexStore, WritesAnUncoveredFieldAndLeavesEveryOtherFileOfTheFamilyAsItWas)
{
    TableFolder folder;
    folder.copySample(QStringLiteral("leonhad__paradoxdriver/db/CUSTOMER.DB"));
    // CUSTOMER.X06 covers City, which is not among the fields written below, so the index stays
    // correct without being touched.
    const QStringList others{QStringLiteral("CUSTOMER.PX"), QStringLiteral("CUSTOMER.X06"),
                             QStringLiteral("CUSTOMER.Y06"), QStringLiteral("CUSTOMER.MB")};
    std::map<QString, QByteArray> before;
    for (const QString& name : others + QStringList{QStringLiteral("CUSTOMER.DB")})
        before[name] = folder.bytes(name);

    auto table = folder.open(QStringLiteral("CUSTOMER.DB"));
    // EMail is declared but never written: declaring a field must not change it.
    table->BeginExclusiveWrite({QStringLiteral("LastName"), QStringLiteral("EMail")});
    table->Next();
    table->Edit();
    table->WriteField(QStringLiteral("LastName"), text("Rossi"));
    table->Post();
    // While the table is held, posted records wait in a batch. The flush writes them out before
    // the hold is given up.
    table->FlushWrites();
    table->EndExclusiveWrite();

    for (const QString& name : others)
        EXPECT_EQ(folder.bytes(name), before[name]) << qPrintable(name);
    const QByteArray after = folder.bytes(QStringLiteral("CUSTOMER.DB"));
    const auto changed = differences(before[QStringLiteral("CUSTOMER.DB")], after);
    // Must end the test when nothing changed, since front and back of an empty list are undefined.
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(changed.front(), 0x800) << "the header is never written";
    // The first and last changed bytes may lie at most 50 apart, which a change elsewhere in the
    // file would exceed.
    EXPECT_LE(changed.back() - changed.front(), 50) << "only the one field's bytes";
}

// LastName is writable next to the intact index, as the test before shows. The refusal here can
// therefore come only from the damage to CUSTOMER.X06.
TEST(SafetyIndexStore, AnIndexThatCannotBeReadCountsAsCoveringEveryField)
{
    TableFolder folder;
    folder.copySample(QStringLiteral("leonhad__paradoxdriver/db/CUSTOMER.DB"));
    {
        QFile index(folder.filePath(QStringLiteral("CUSTOMER.X06")));
        // 0x90 bytes end well before the field numbers at 0x1A7, so the covered fields cannot be
        // read. The enclosing block closes the file before the table is opened.
        ASSERT_TRUE(index.resize(0x90));
    }
    auto table = folder.open(QStringLiteral("CUSTOMER.DB"));
    try {
        table->BeginExclusiveWrite({QStringLiteral("LastName")});
        ADD_FAILURE() << "a damaged index went unnoticed";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr("non è possibile stabilire quali campi comprende l'indice secondario"));
        EXPECT_THAT(error.what(), HasSubstr("CUSTOMER.X06"));
    }
    // Nothing to write, nothing an index could lose.
    EXPECT_NO_THROW(table->BeginExclusiveWrite({}));
}

} // namespace
} // namespace sostavo::storetest
