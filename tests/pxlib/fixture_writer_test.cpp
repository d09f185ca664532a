// The fixture writer's tables, read back by pxlib (an independent reader) and by our codec:
// every field type and blank, levels 4, 5 and 7, block sizes from 1 to 16 KB, keyed and
// unkeyed tables over many blocks, code pages 1252 and 850, large headers, the streaming form,
// refused specs, and the demo database.
#include "data/Errors.h"
#include "data/paradox/Codec.h"
#include "fixture/DemoDatabase.h"
#include "fixture/FixtureWriter.h"
#include "fixture/Schemas.h"
#include "pxlib/PxlibReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

using namespace sostavo;
using namespace sostavo::fixture;
using sostavo::test::PxlibReader;

namespace
{

using Row = std::vector<FieldValue>;

// Text form of a value for the failure messages. The kind is part of it, so Integer(5) and
// Float(5), or a blank and an empty text, can be told apart in a report.
QString show(const FieldValue& v)
{
    switch (v.kind()) {
    case FieldValue::Kind::Null:
        return QStringLiteral("Null");
    case FieldValue::Kind::Text:
        return QStringLiteral("Text(%1)").arg(v.asText());
    case FieldValue::Kind::Integer:
        return QStringLiteral("Integer(%1)").arg(v.asInteger());
    case FieldValue::Kind::Float:
        // 17 significant digits are enough to tell any two different doubles apart, so a mismatch
        // in the last bit still shows in the report.
        return QStringLiteral("Float(%1)").arg(v.asFloat(), 0, 'g', 17);
    case FieldValue::Kind::Currency:
        return QStringLiteral("Currency(%1)").arg(v.asCurrency().count());
    case FieldValue::Kind::Date:
        return QStringLiteral("Date(%1)").arg(v.asDate().day);
    case FieldValue::Kind::Time:
        return QStringLiteral("Time(%1)").arg(v.asTime().msecs);
    case FieldValue::Kind::Timestamp:
        return QStringLiteral("Timestamp(%1)").arg(v.asTimestamp().msecs, 0, 'g', 17);
    case FieldValue::Kind::Logical:
        return QStringLiteral("Logical(%1)").arg(v.asLogical());
    case FieldValue::Kind::Bytes:
        return QStringLiteral("Bytes(%1)").arg(QString::fromLatin1(v.asBytes().toHex()));
    }
    // Reached only for a kind outside the cases above. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point at a kind added later.
    return {};
}

QString showRow(const Row& row)
{
    QStringList parts;
    for (const auto& v : row)
        parts << show(v);
    return parts.join(QStringLiteral(", "));
}

// "-12.3400" as pxlib prints a BCD value -> ten-thousandths; digits past the fourth decimal
// must be zero (the tests only store values with at most four decimals).
std::optional<Currency> currencyFromText(const QByteArray& text)
{
    // Digits are gathered into one integer and scaled to four decimals at the end, so no floating
    // point is involved. "-12.3400" gives count 123400 with decimals 4 and returns -123400; "5.5"
    // gives 55 with decimals 1, is multiplied by 10 three times and returns 55000.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t count = 0;
    // -1 means that no decimal point has been seen yet; from the point on it counts the decimals
    // taken into count.
    int decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first point is accepted here. A second one falls through to the digit check
        // below and makes the whole text invalid.
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        // Four decimals are already in count, so further digits are dropped, and only zeros may be
        // dropped without changing the value: "1.50000" is accepted, "1.50001" is not.
        if (decimals >= 4) {
            if (c != '0')
                return std::nullopt;
            continue;
        }
        count = count * 10 + (c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    // The max covers a text without a point, where decimals is still -1: "12" is multiplied four
    // times and becomes 120000.
    for (int d = std::max(decimals, 0); d < 4; ++d)
        count *= 10;
    return Currency::fromCount(negative ? -count : count);
}

// Written as a subtraction because 2147483648 does not fit a 32-bit long, so the literal with a
// minus sign in front would not have type long there.
constexpr long MinLong = -2147483647L - 1;
constexpr short MinShort = -32768;

// One table as pxlib sees it, values in the same kinds our codec reads (blank = Null).
struct PxTable {
    int recordCount = 0;
    std::vector<QByteArray> fieldNames;
    // One value per field in file order, blank memo fields included, so a row can be compared
    // directly with a record of the TableSpec.
    std::vector<Row> rows;
    QStringList messages;
};

// encoding: what pxlib converts text to (it converts from "CP<dosCodePage>"); nullptr keeps the
// stored bytes, for level 3 tables, which have no code page to convert from.
PxTable readWithPxlib(const QString& path, const char* encoding = "UTF-8")
{
    // The reader stays open for the whole function: the field list, each record and the messages
    // all come from it.
    PxlibReader px(path, encoding);
    PxTable t;
    t.recordCount = px.recordCount();
    for (const auto& f : px.fields())
        t.fieldNames.push_back(f.name);
    for (int r = 0; r < t.recordCount; ++r) {
        const QByteArray record = px.record(r);
        if (record.isEmpty()) {
            ADD_FAILURE() << "pxlib cannot read record " << r << " of " << path.toStdString();
            break;
        }
        Row row;
        // pxlib hands over a record as raw bytes, so the place of a field is the sum of the
        // lengths of the fields before it.
        int offset = 0;
        for (const auto& f : px.fields()) {
            const char* data = record.constData() + offset;
            // Advanced before the switch, so that a case that leaves early, such as a blank BCD or
            // a memo, still moves on to the next field.
            offset += f.length;
            // Starts as Null. Each case below assigns only when pxlib returns a value, so a blank
            // needs no branch of its own.
            FieldValue v;
            switch (f.type) {
            case pxfAlpha:
                // Without a target encoding the bytes are mapped one to one through Latin-1, so
                // nothing is lost but letters above ASCII are not translated.
                if (auto a = px.alpha(data, f.length))
                    v = FieldValue::text(encoding ? QString::fromUtf8(*a) : QString::fromLatin1(*a));
                break;
            // pxlib reads a blank (all zero) S, I, +, D or T field as the most negative value,
            // a value the format cannot store (it would be blank), so that value means blank.
            case pxfDate:
                if (auto d = px.longValue(data, 4); d && *d != MinLong)
                    v = FieldValue::date(DateValue{static_cast<std::int32_t>(*d)});
                break;
            case pxfShort:
                if (auto s = px.shortValue(data, 2); s && *s != MinShort)
                    v = FieldValue::integer(*s);
                break;
            case pxfLong:
            case pxfAutoInc:
                if (auto l = px.longValue(data, 4); l && *l != MinLong)
                    v = FieldValue::integer(*l);
                break;
            case pxfCurrency:
            case pxfNumber:
                // Both '$' and 'N' fields hold a double and come back as Float. The Currency kind
                // is kept for BCD fields, so expected rows must use floating() for '$' and
                // currency() for '#'.
                if (auto d = px.doubleValue(data, 8))
                    v = FieldValue::floating(*d);
                break;
            case pxfLogical:
                // Blank and false are different here: no value leaves v Null, a stored false gives
                // Logical(0).
                if (auto b = px.byteValue(data, 1))
                    v = FieldValue::logical(*b != 0);
                break;
            case pxfTime:
                if (auto l = px.longValue(data, 4); l && *l != MinLong)
                    v = FieldValue::time(TimeValue{static_cast<std::int32_t>(*l)});
                break;
            case pxfTimestamp:
                if (auto d = px.doubleValue(data, 8))
                    v = FieldValue::timestamp(TimestampValue{*d});
                break;
            case pxfBCD:
                // A blank BCD keeps its decimals in byte 0 (as BDE writes it); pxlib tests only
                // byte 0 != 0 and would print it as a negative number made of F nibbles.
                if ((static_cast<unsigned char>(data[0]) & 0xC0) == 0)
                    break;
                // pxlib has no number type for BCD, so its printed text is parsed back. The
                // decimals come from the field definition, as they decide where the point goes.
                if (auto text = px.bcd(data, f.decimals)) {
                    const auto c = currencyFromText(*text);
                    // Text that does not fit four decimals is reported with the 17 raw bytes of
                    // the field, and the value stays Null.
                    if (!c)
                        ADD_FAILURE() << "pxlib BCD text " << text->toStdString() << " from "
                                      << QByteArray(data, 17).toHex(' ').toStdString() << " record " << r;
                    else
                        v = FieldValue::currency(*c);
                }
                break;
            case pxfBytes:
                if (auto b = px.bytes(data, f.length))
                    v = FieldValue::bytes(*b);
                break;
            default: // BLOb fields: written blank, not read here
                break;
            }
            row.push_back(v);
        }
        t.rows.push_back(row);
    }
    // Taken after the last record, so that messages raised while reading records are included and
    // not only those from opening the file.
    t.messages = px.messages();
    return t;
}

// One table as our own codec sees it, with the raw bytes kept beside the decoded rows so that a
// test can also check how a value is stored.
struct CodecTable {
    QByteArray file;
    paradox::TableHeader header;
    // Byte positions counted from the start of file, one per record; offsets[r] belongs to
    // rows[r].
    std::vector<std::int64_t> offsets;
    std::shared_ptr<const paradox::TextCodec> codec;
    std::vector<Row> rows;
};

// Goes through the codec in the order it needs: the header first, then the record positions that
// follow from it, then the text codec for its code page, and last the fields of each record.
CodecTable readWithCodec(const QString& path)
{
    QFile f(path);
    // This function returns a value, so it cannot use ASSERT; the exception ends the running test
    // as a failure.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    CodecTable t;
    t.file = f.readAll();
    const QString name = QFileInfo(path).fileName();
    // The header parser gets at most MaxHeaderProbe bytes plus the true file size. The min is
    // needed because first() must not be asked for more bytes than the view has, which a small
    // table would do.
    t.header = paradox::parseHeader(
        QByteArrayView(t.file).first(std::min<qsizetype>(t.file.size(), paradox::MaxHeaderProbe)),
        t.file.size(), name);
    const auto offsets = paradox::recordOffsets(t.header, t.file, name);
    t.offsets.assign(offsets.begin(), offsets.end());
    t.codec = paradox::TextCodec::forHeader(t.header);
    for (std::int64_t offset : t.offsets) {
        const auto* record = reinterpret_cast<const unsigned char*>(t.file.constData()) + offset;
        Row row;
        // Memo fields are not decoded and count as blank, the same as in readWithPxlib, so both
        // readers agree with the blank memo values in the expected rows.
        for (const auto& field : t.header.fields)
            row.push_back(field.isBlob() ? FieldValue()
                                         : paradox::decodeField(field, record, *t.codec, name));
        t.rows.push_back(row);
    }
    return t;
}

// Reads path with both readers and checks that both see exactly `expected`, in that order.
void expectBothRead(const QString& path, const std::vector<Row>& expected,
                    const char* pxlibEncoding = "UTF-8")
{
    // pxlib may read a table and still complain about it, so its messages must be empty as well as
    // its values right.
    const PxTable px = readWithPxlib(path, pxlibEncoding);
    EXPECT_TRUE(px.messages.isEmpty()) << px.messages.join(QStringLiteral("; ")).toStdString();
    // The sizes are asserted before any row is indexed. An ASSERT leaves only this helper, so the
    // calling test carries on with its own checks afterwards.
    ASSERT_EQ(px.recordCount, static_cast<int>(expected.size()));
    const CodecTable ours = readWithCodec(path);
    ASSERT_EQ(ours.rows.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        EXPECT_TRUE(px.rows[r] == expected[r])
            << "pxlib, record " << r << "\n  read:     " << showRow(px.rows[r]).toStdString()
            << "\n  expected: " << showRow(expected[r]).toStdString();
        EXPECT_TRUE(ours.rows[r] == expected[r])
            << "codec, record " << r << "\n  read:     " << showRow(ours.rows[r]).toStdString()
            << "\n  expected: " << showRow(expected[r]).toStdString();
        // Both readers are compared before stopping, which shows whether one or both disagree.
        // HasFailure covers the whole test so far, so an earlier failure also ends the loop after
        // one record.
        if (::testing::Test::HasFailure())
            return; // one record's report is enough
    }
}

// Paradox numbers in the header are little-endian: bytes 1F 0F give 0x0F1F. The casts to unsigned
// char keep a byte such as 0xFF from being sign-extended. Both offset and offset + 1 must lie
// inside the array.
std::uint32_t u16At(const QByteArray& b, int offset)
{
    return static_cast<unsigned char>(b[offset]) | static_cast<unsigned char>(b[offset + 1]) << 8;
}

std::uint32_t u32At(const QByteArray& b, int offset)
{
    // The low half comes first: bytes 00 FF 00 FF give 0xFF00 | 0xFF00 << 16, which is 0xFF00FF00.
    return u16At(b, offset) | u16At(b, offset + 2) << 16;
}

// Header bytes that neither reader checks but that BDE-written level 4+ tables always carry.
void expectBdeHeaderBytes(const QByteArray& file, int fileVersion, int codePage)
{
    // The field count and sizes are taken from the file itself, so these checks compare header
    // entries with each other and need no TableSpec.
    const int numFields = static_cast<int>(u16At(file, 0x21));
    const std::uint32_t headerSize = u16At(file, 0x02);
    // Byte 5 holds the block size in KB, so 16 stands for 16384 bytes.
    const std::uint32_t blockSize = static_cast<unsigned char>(file[0x05]) * 1024u;
    // Only three file versions are told apart: whatever is not 0x09 or 0x0B is expected to carry
    // 0x010C, so a further version needs its own branch here.
    const std::uint32_t verId = fileVersion == 0x09 ? 0x0109 : fileVersion == 0x0B ? 0x010B : 0x010C;
    EXPECT_EQ(u32At(file, 0x25), 0xFF00FF00u) << "encryption1";
    EXPECT_GE(static_cast<unsigned char>(file[0x2D]), 2) << "changeCount1";
    EXPECT_EQ(static_cast<unsigned char>(file[0x39]), fileVersion);
    EXPECT_EQ(u16At(file, 0x3A), u16At(file, 0x0C)) << "maxBlocks = fileBlocks";
    EXPECT_EQ(u16At(file, 0x3E), 0x0F1Fu) << "bytes 1F 0F at 3E";
    EXPECT_EQ(static_cast<unsigned char>(file[0x56]), 0x20);
    EXPECT_EQ(u16At(file, 0x58), verId) << "fileVerID2";
    EXPECT_EQ(u16At(file, 0x5A), verId) << "fileVerID3";
    EXPECT_EQ(u16At(file, 0x64), static_cast<std::uint32_t>(numFields + 1)) << "hiFieldID";
    EXPECT_EQ(u16At(file, 0x6A), static_cast<std::uint32_t>(codePage)) << "dosCodePage";
    // The header of these tables grows in steps of 2 KB, even when the part in use, compared on
    // the next line, is shorter.
    EXPECT_EQ(headerSize % 0x800, 0u);
    EXPECT_LE(u16At(file, 0x51), headerSize) << "realHeaderSize";
    // The file ends exactly with its last block: a 2048-byte header and ten blocks of 1 KB make
    // 12288 bytes. A short last block or trailing bytes would fail here.
    EXPECT_EQ(static_cast<std::uint32_t>(file.size()), headerSize + u16At(file, 0x0C) * blockSize);
}

// --- the all-types table ---------------------------------------------------------------------

std::vector<FieldSpec> allTypeFields(int fileVersion)
{
    // Gruppo and Numero come first because key fields must lead. The order of this list and of the
    // values pushed in allTypesRow must stay the same, as values are matched to fields by position
    // only.
    std::vector<FieldSpec> fields = {
        {QStringLiteral("Gruppo"), 'A', 4},       {QStringLiteral("Numero"), 'S', 0},
        {QStringLiteral("Descrizione"), 'A', 40}, {QStringLiteral("Data"), 'D', 0},
        {QStringLiteral("Importo"), '$', 0},      {QStringLiteral("Valore"), 'N', 0},
        {QStringLiteral("Note"), 'M', 20},
    };
    // The types below exist from level 5 on. A level 4 table keeps the first 7 fields, a later one
    // has all 16.
    if (fileVersion >= 0x0A) {
        const std::vector<FieldSpec> level5 = {
            {QStringLiteral("Quantità"), 'I', 0},    {QStringLiteral("Attivo"), 'L', 0},
            {QStringLiteral("Ora"), 'T', 0},         {QStringLiteral("Registrato"), '@', 0},
            {QStringLiteral("Progressivo"), '+', 0}, {QStringLiteral("Aliquota"), '#', 2},
            {QStringLiteral("Intero"), '#', 0},      {QStringLiteral("Dettaglio"), '#', 4},
            {QStringLiteral("Codice"), 'Y', 6},
        };
        fields.insert(fields.end(), level5.begin(), level5.end());
    }
    return fields;
}

// Each letter here exists in both code pages 1252 and 850, which lets the same texts serve the
// code page test. A sign such as € would make the 850 table unwritable.
const QStringList ItalianTexts = {
    QStringLiteral("Perché più città è già così"), QStringLiteral("Caffè, tè e babà"),
    QStringLiteral("Però l'Università chiude"),    QStringLiteral("À È É Ì Ò Ù virtù"),
    QStringLiteral("Temperatura 25° all'ombra"),   QStringLiteral("Ragù alla bolognese"),
};

// Record i of the all-types table: every field type, edges and blanks spread over the rows.
Row allTypesRow(int i, int fileVersion)
{
    Row row;
    row.push_back(FieldValue::text(QStringLiteral("G%1").arg(i % 5)));
    // Together with i % 5 this makes each key unique. With 400 rows it runs from -40 to 39, so the
    // key order also depends on the sign being handled correctly.
    row.push_back(FieldValue::integer(i / 5 - 40));
    // The blanks follow a different prime for each field (7, 11, 13, 17 and so on), so they fall
    // on different rows and combine in changing ways instead of always coming together.
    row.push_back(i % 7 == 6 ? FieldValue()
                             : FieldValue::text(ItalianTexts[i % ItalianTexts.size()] +
                                                QStringLiteral(" n. %1").arg(i)));
    // Row 1 carries a negative day number; the other dates lie around day 730000.
    row.push_back(i % 11 == 10 ? FieldValue() : FieldValue::date(DateValue{i == 1 ? -366 : 730000 + 3 * i}));
    // Row 2 stores a true 0.0, which must come back as Float(0) and not as a blank.
    row.push_back(i % 13 == 12 ? FieldValue() : FieldValue::floating(i == 2 ? 0.0 : (i - 200) * 1.25 + 0.01));
    row.push_back(i % 17 == 16 ? FieldValue() : FieldValue::floating(i * 3.14159 - 100));
    // The memo field is always blank, as the writer refuses a value in it.
    row.push_back(FieldValue());
    if (fileVersion < 0x0A)
        return row;
    // Row 200 gives a true zero and the others stay within about 20 million on either side. Rows 3
    // and 4 then take the ends of the storable range; one below -2147483647 is not usable, since
    // that value means blank.
    std::int64_t quantity = (i - 200) * 100003LL;
    if (i == 3)
        quantity = 2147483647;
    if (i == 4)
        quantity = -2147483647;
    row.push_back(i % 19 == 18 ? FieldValue() : FieldValue::integer(quantity));
    // Cycles through blank, true and false, so all three states appear in any three consecutive
    // rows.
    row.push_back(i % 3 == 0 ? FieldValue() : FieldValue::logical(i % 3 == 1));
    // Milliseconds since midnight; rows 0 and 5 are midnight itself, a zero that is not a blank.
    // The remainder keeps the value below the 86400000 milliseconds of a day.
    row.push_back(i % 23 == 22 ? FieldValue()
                               : FieldValue::time(TimeValue{i == 5 ? 0 : (i * 123457) % 86400000}));
    // Milliseconds as a double: whole days plus i seconds. The values are whole numbers near
    // 6.3e13, well below 2^53, so they are exact and can be compared with ==.
    row.push_back(i % 29 == 28
                      ? FieldValue()
                      : FieldValue::timestamp(TimestampValue{(730000.0 + i) * 86400000.0 + i * 1000.0}));
    // Runs from 1 to the row count and is never blank, so the highest value equals the number of
    // rows, which the layout test looks for in the header.
    row.push_back(FieldValue::integer(i + 1));
    // Counts are ten-thousandths, and each step fits the decimals of its field: 1100 is 0.11 for
    // the two decimals of Aliquota. A finer step could not be stored and would read back changed.
    row.push_back(i % 31 == 30 ? FieldValue()
                               : FieldValue::currency(Currency::fromCount((i - 200) * 1100LL)));
    // 70000 is 7 whole units, since Intero has no decimals.
    row.push_back(i % 37 == 36 ? FieldValue()
                               : FieldValue::currency(Currency::fromCount((i - 200) * 70000LL)));
    // 12345 is 1.2345 and uses all four decimals. The values begin at -100 and turn positive from
    // row 82 on, so both signs are covered.
    row.push_back(FieldValue::currency(Currency::fromCount(i * 12345LL - 1000000)));
    // pxlib takes a Bytes value whose first byte is 0 for blank, so the first byte is never 0.
    const char bytes[6] = {
        static_cast<char>(0xA0 | (i & 0x0F)), '\xFF', '\0', '\x80', static_cast<char>(i * 7), '\0'};
    // The length is given explicitly because the value contains zero bytes, one of them at the
    // end; taken as a C string it would be cut short.
    row.push_back(i % 41 == 40 ? FieldValue() : FieldValue::bytes(QByteArray(bytes, 6)));
    return row;
}

// Rows in a scrambled order, as records arrive in no particular order.
std::vector<Row> allTypesRows(int count, int fileVersion)
{
    std::vector<Row> rows;
    // 7919 is prime, so the steps visit each record once as long as count is not a multiple of it.
    // With 400 rows the order begins 0, 319, 238.
    for (int k = 0; k < count; ++k)
        rows.push_back(allTypesRow((k * 7919) % count, fileVersion));
    return rows;
}

// Key order of the all-types table: Gruppo (text), then Numero (a signed short).
void sortByGroupAndNumber(std::vector<Row>& rows)
{
    // Numero is compared as a number, so -40 comes before -39 and before 5. The group names are
    // ASCII of equal length, so QString order matches the order of the stored bytes. The first two
    // rows after sorting are records 0 and 5.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a[0].asText() != b[0].asText())
            return a[0].asText() < b[0].asText();
        return a[1].asInteger() < b[1].asInteger();
    });
}

struct LayoutCase {
    int fileVersion;
    int blockSizeKb;
    bool keyed;
};

// Holds no state of its own; it only carries the parameter, and each case builds its table in a
// fresh folder.
class FixtureLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(FixtureLayout, AllFieldTypesReadBackByPxlibAndCodec)
{
    const LayoutCase c = GetParam();
    // 400 records spread over several blocks even at 16 KB in the 16-field form, so the block
    // chain is followed in each of those cases.
    constexpr int Count = 400;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    TableSpec tableSpec;
    tableSpec.fileName = QStringLiteral("Tipi.DB");
    tableSpec.fields = allTypeFields(c.fileVersion);
    tableSpec.keyFields = c.keyed ? 2 : 0;
    tableSpec.fileVersion = c.fileVersion;
    tableSpec.blockSizeKb = c.blockSizeKb;
    // Handed over scrambled in both forms. The keyed writer has to sort the records itself, the
    // unkeyed one has to keep them as they are.
    tableSpec.records = allTypesRows(Count, c.fileVersion);
    writeTable(dir.path(), tableSpec);

    // A copy, since the records in the spec stay in the order they were given and only the
    // expectation is sorted.
    std::vector<Row> expected = tableSpec.records;
    if (c.keyed)
        sortByGroupAndNumber(expected);
    const QString path = dir.filePath(tableSpec.fileName);
    expectBothRead(path, expected);

    const CodecTable ours = readWithCodec(path);
    // Summed from the widths the codec found, so the block count below is derived from the file
    // and not from the spec.
    int recordSize = 0;
    for (const auto& f : ours.header.fields)
        recordSize += f.width;
    // Each block begins with a 6-byte header and a record never spans two blocks, so the division
    // rounds down.
    const int perBlock = (c.blockSizeKb * 1024 - 6) / recordSize;
    // Rounded up for the last, partly filled block: at 11 records per block, (400 + 10) / 11 gives
    // 37 blocks. It holds because the default fill leaves no slack.
    EXPECT_EQ(ours.header.blocksInUse, (Count + perBlock - 1) / perBlock);
    // File type 0 is a keyed table and 2 an unkeyed one.
    EXPECT_EQ(ours.header.fileType, c.keyed ? 0 : 2);
    EXPECT_EQ(ours.header.primaryKeyFields, c.keyed ? 2 : 0);
    EXPECT_EQ(ours.header.fileVersion, c.fileVersion);
    EXPECT_EQ(ours.header.blockSize, c.blockSizeKb * 1024);
    // The spec sets neither sort order nor code page, so this line and the 1252 below also pin the
    // defaults of TableSpec.
    EXPECT_EQ(ours.header.sortOrderName, QStringLiteral("ANSIINTL"));
    std::vector<QString> names;
    for (const auto& f : ours.header.fields)
        names.push_back(f.name);
    std::vector<QString> specNames;
    for (const auto& f : tableSpec.fields)
        specNames.push_back(f.name);
    EXPECT_EQ(names, specNames);
    expectBdeHeaderBytes(ours.file, c.fileVersion, 1252);
    // The test is on the version because a level 4 table has no '+' field.
    if (c.fileVersion >= 0x0A) {
        EXPECT_EQ(u32At(ours.file, 0x49), static_cast<std::uint32_t>(Count)) << "autoInc = highest + value";
    }
}

std::vector<LayoutCase> layoutCases()
{
    std::vector<LayoutCase> cases;
    // Three versions, four block sizes and both key forms make 24 cases.
    for (int version : {0x09, 0x0B, 0x0C})
        for (int kb : {1, 2, 4, 16})
            for (bool keyed : {false, true})
                cases.push_back({version, kb, keyed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LevelsBlocksKeys, FixtureLayout, ::testing::ValuesIn(layoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. Version 0x0B with 16 KB and no key gives
                             // v0b_16k_unkeyed.
                             return QStringLiteral("v%1_%2k_%3")
                                 .arg(info.param.fileVersion, 2, 16, QLatin1Char('0'))
                                 .arg(info.param.blockSizeKb)
                                 .arg(info.param.keyed ? QStringLiteral("keyed") : QStringLiteral("unkeyed"))
                                 .toStdString();
                         });

// --- code pages --------------------------------------------------------------------------------

TEST(FixtureWriter, WritesTextInTheTablesCodePage)
{
    struct Case {
        int codePage;
        const char* driver;
        char eGrave; // 'è' in that page
    };
    // Code page and driver name change together, because the sort order has to suit the page the
    // text is stored in.
    for (const Case c : {Case{1252, "ANSIINTL", '\xE8'}, Case{850, "ascii", '\x8A'}}) {
        SCOPED_TRACE(c.codePage);
        QTemporaryDir dir;
        TableSpec tableSpec;
        tableSpec.fileName = QStringLiteral("Testi.DB");
        tableSpec.fields = {{QStringLiteral("Codice"), 'A', 3}, {QStringLiteral("Città"), 'A', 40}};
        tableSpec.keyFields = 1;
        tableSpec.codePage = c.codePage;
        tableSpec.sortOrder = QString::fromLatin1(c.driver);
        // The keys are "0" to "5" in ascending order, so the sorted table equals the list and
        // needs no separate expectation.
        for (int i = 0; i < ItalianTexts.size(); ++i)
            tableSpec.records.push_back(
                {FieldValue::text(QString::number(i)), FieldValue::text(ItalianTexts[i])});
        writeTable(dir.path(), tableSpec);

        const QString path = dir.filePath(tableSpec.fileName);
        expectBothRead(path, tableSpec.records);
        const CodecTable ours = readWithCodec(path);
        EXPECT_EQ(ours.header.dosCodePage, c.codePage);
        // Field names are stored in the table's code page as well, so the accent has to survive
        // there too.
        EXPECT_EQ(ours.header.fields[1].name, QStringLiteral("Città"));
        // "Caffè, tè e babà": the stored byte of è is the page's own
        const QByteArray field = ours.file.mid(ours.offsets[1] + 3, 40);
        // Record 1 starts with the 3 bytes of Codice, which the offset above skips. In "Caffè" the
        // è is letter 4, counting from 0.
        EXPECT_EQ(field.at(4), c.eGrave);
        // The literal in this source is UTF-8, where è, è and à take two bytes each: 19 bytes less
        // 3 are the 16 letters, so the first NUL must stand at index 16.
        EXPECT_EQ(field.indexOf('\0'), QByteArray("Caffè, tè e babà").size() - 3)
            << "one byte per letter, NUL padded";
    }
}

TEST(FixtureWriter, RefusesTextTheCodePageCannotHoldAndLeavesNoFile)
{
    QTemporaryDir dir;
    TableSpec tableSpec;
    tableSpec.fileName = QStringLiteral("Euro.DB");
    tableSpec.fields = {{QStringLiteral("Testo"), 'A', 20}};
    tableSpec.codePage = 850;
    tableSpec.sortOrder = QStringLiteral("ascii");
    // Code page 850 has no euro sign. The text must be refused as a whole, not stored with a
    // replacement character.
    tableSpec.records = {{FieldValue::text(QStringLiteral("10 €"))}};
    EXPECT_THROW(writeTable(dir.path(), tableSpec), Error);
    // Neither the table nor a partly written file may remain after the exception.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// --- header and block layout -------------------------------------------------------------------

TEST(FixtureWriter, ManyLongFieldNamesGrowTheHeaderPast2K)
{
    QTemporaryDir dir;
    TableSpec tableSpec;
    tableSpec.fileName = QStringLiteral("Larga.DB");
    // Each name has 24 letters, so 120 of them take 2880 bytes and cannot fit in a 2 KB header.
    for (int i = 0; i < 120; ++i)
        tableSpec.fields.push_back(
            {QStringLiteral("Campo_dal_nome_lungo_%1").arg(i, 3, 10, QLatin1Char('0')), 'A', 2});
    tableSpec.keyFields = 1;
    for (int r = 0; r < 30; ++r) {
        Row row;
        for (int i = 0; i < 120; ++i)
            row.push_back(FieldValue::text(QString::number((r * 120 + i) % 97)));
        // The key is overwritten with two digits, "00" to "29", so that it is unique and text
        // order equals the order of the list. The remainders used for the other fields repeat.
        row[0] = FieldValue::text(QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')));
        tableSpec.records.push_back(row);
    }
    writeTable(dir.path(), tableSpec);

    const QString path = dir.filePath(tableSpec.fileName);
    expectBothRead(path, tableSpec.records);
    const CodecTable ours = readWithCodec(path);
    EXPECT_GT(ours.header.headerSize, 0x800);
    expectBdeHeaderBytes(ours.file, 0x0C, 1252);
}

TEST(FixtureWriter, FillFactorLeavesSlackInEveryBlock)
{
    QTemporaryDir dir;
    TableSpec tableSpec = codIvaTable();
    tableSpec.blockSizeKb = 1;
    tableSpec.fillFactor = 0.5; // capacity (1024 - 6) / 51 = 19 records: 9 per block
    // Three-digit codes keep text order equal to number order; without the zeros "10" would sort
    // before "2" and the records would not match the list.
    for (int i = 0; i < 100; ++i)
        tableSpec.records.push_back(
            makeRecord(tableSpec, {{QStringLiteral("Codice"),
                                    FieldValue::text(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')))},
                                   {QStringLiteral("Percentuale"), FieldValue::floating(i)}}));
    writeTable(dir.path(), tableSpec);

    const QString path = dir.filePath(tableSpec.fileName);
    expectBothRead(path, tableSpec.records);
    const CodecTable ours = readWithCodec(path);
    EXPECT_EQ(ours.header.blocksInUse, 12); // 11 blocks of 9, one of 1
    // Record 9 is the first of the second block. It sits in its block where record 0 sits in the
    // first, so the two are exactly one block apart.
    EXPECT_EQ(ours.offsets[9] - ours.offsets[0], 1024);
}

TEST(FixtureWriter, EmptyTableHasNoBlocks)
{
    QTemporaryDir dir;
    // Each schema is written with no records, which also shows that all of them are specs the
    // writer accepts.
    for (TableSpec tableSpec : allTables()) {
        SCOPED_TRACE(tableSpec.fileName.toStdString());
        writeTable(dir.path(), tableSpec);
        const QString path = dir.filePath(tableSpec.fileName);
        expectBothRead(path, {});
        const CodecTable ours = readWithCodec(path);
        EXPECT_EQ(ours.header.firstBlock, 0);
        EXPECT_EQ(ours.header.fileBlocks, 0);
        // The file is the 2 KB header alone, with no empty block reserved after it.
        EXPECT_EQ(ours.file.size(), 0x800);
    }
}

TEST(FixtureWriter, Paradox3TablesHaveTheShortHeader)
{
    for (int version : {0x03, 0x04}) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        TableSpec tableSpec;
        tableSpec.fileName = QStringLiteral("Vecchia.DB");
        tableSpec.fields = {{QStringLiteral("Codice"), 'A', 5},
                            {QStringLiteral("Data"), 'D', 0},
                            {QStringLiteral("Pezzi"), 'S', 0},
                            {QStringLiteral("Prezzo"), '$', 0},
                            {QStringLiteral("Sconto"), 'N', 0}};
        tableSpec.fileVersion = version;
        tableSpec.keyFields = 1;
        tableSpec.blockSizeKb = 1;
        tableSpec.sortOrder = QStringLiteral("intl"); // a DOS driver: cp437, which the id alone tells
        // The texts are plain ASCII, so the undecoded bytes pxlib returns below compare equal. Row
        // 60 stores a true 0 in Pezzi, and each fourth row leaves Sconto blank.
        for (int i = 0; i < 120; ++i)
            tableSpec.records.push_back(
                {FieldValue::text(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0'))),
                 FieldValue::date(DateValue{720000 + i}), FieldValue::integer(i - 60),
                 FieldValue::floating(i * 0.5), i % 4 ? FieldValue::floating(-i) : FieldValue()});
        writeTable(dir.path(), tableSpec);

        const QString path = dir.filePath(tableSpec.fileName);
        // With nullptr pxlib is not asked to convert text, as this header names no code page to
        // convert from.
        expectBothRead(path, tableSpec.records, nullptr);
        const CodecTable ours = readWithCodec(path);
        EXPECT_LT(ours.header.headerSize, 0x800);
        EXPECT_EQ(u32At(ours.file, 0x25), 0u) << "level 3 keeps the password code at 25";
    }
}

// --- the streaming form ------------------------------------------------------------------------

TEST(FixtureWriter, StreamingWritesTheSameBytesAsTheRecordList)
{
    // Two folders, because the table name is part of the spec and both files must carry the same
    // one.
    QTemporaryDir listDir;
    QTemporaryDir streamDir;
    TableSpec tableSpec;
    tableSpec.fileName = QStringLiteral("Tipi.DB");
    tableSpec.fields = allTypeFields(0x0C);
    tableSpec.keyFields = 2;
    tableSpec.blockSizeKb = 1;
    tableSpec.records = allTypesRows(300, 0x0C);
    writeTable(listDir.path(), tableSpec);

    std::vector<Row> sorted = tableSpec.records;
    // The streaming form does not sort: for a keyed table the source must deliver the records in
    // key order.
    sortByGroupAndNumber(sorted);
    size_t next = 0;
    TableSpec streamed = tableSpec;
    streamed.records.clear();
    // The callback fills record and returns true, or returns false at the end and leaves it alone.
    // next is captured by reference, so the position survives from call to call.
    writeTable(streamDir.path(), streamed, [&](Row& record) {
        if (next == sorted.size())
            return false;
        record = sorted[next++];
        return true;
    });

    QFile a(listDir.filePath(tableSpec.fileName));
    QFile b(streamDir.filePath(tableSpec.fileName));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // Compares all bytes, header included, so the two forms may not differ even in a counter. As a
    // plain truth test it does not dump both files when it fails.
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST(FixtureWriter, KeyOrderAndUniquenessAreEnforced)
{
    QTemporaryDir dir;
    TableSpec tableSpec = mglisTable();
    // Sets only the two key fields; makeRecord completes the record, which has to have a value for
    // each field.
    auto row = [&tableSpec](const char* article, const char* list) {
        return makeRecord(
            tableSpec, {{QStringLiteral("Codice_Articolo"), FieldValue::text(QString::fromLatin1(article))},
                        {QStringLiteral("Codice_Listino"), FieldValue::text(QString::fromLatin1(list))}});
    };
    // The first key field is equal, so only the comparison of the second one can notice the wrong
    // order.
    const std::vector<Row> outOfOrder = {row("A1", "L2"), row("A1", "L1")};
    size_t next = 0;
    EXPECT_THROW(writeTable(dir.path(), tableSpec,
                            [&](Row& record) {
                                if (next == outOfOrder.size())
                                    return false;
                                record = outOfOrder[next++];
                                return true;
                            }),
                 Error);

    // A list need not be sorted, so the order is no fault here; the first and third record share
    // both key fields.
    tableSpec.records = {row("A1", "L1"), row("A2", "L1"), row("A1", "L1")};
    EXPECT_THROW(writeTable(dir.path(), tableSpec), Error);
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a refused table leaves nothing behind";

    // The same pair of codes under different prefixes is no duplicate: "A1" + "L10" vs "A1" + "L1".
    tableSpec.records = {row("A1", "L10"), row("A1", "L1"), row("A10", "L1")};
    writeTable(dir.path(), tableSpec);
    const CodecTable ours = readWithCodec(dir.filePath(tableSpec.fileName));
    ASSERT_EQ(ours.rows.size(), 3u);
    EXPECT_EQ(ours.rows[0][1].asText(), QStringLiteral("L1"));
    EXPECT_EQ(ours.rows[1][1].asText(), QStringLiteral("L10"));
    // Keys are compared field by field, so A1 comes before A10. Joined into one string, "A10L1"
    // would come before "A1L1", because '0' sorts before 'L'.
    EXPECT_EQ(ours.rows[2][0].asText(), QStringLiteral("A10"));
}

TEST(FixtureWriter, RefusesSpecsThatNoParadoxTableCouldHave)
{
    // One way to spoil a valid spec. The base is tabcodiva, whose three fields the cases address
    // by index, so its field order matters here.
    struct Case {
        const char* what;
        std::function<void(TableSpec&)> change;
    };
    const Case cases[] = {
        {"unknown type", [](TableSpec& s) { s.fields[0].type = 'Q'; }},
        {"alpha of width 0", [](TableSpec& s) { s.fields[0].size = 0; }},
        {"alpha wider than 255", [](TableSpec& s) { s.fields[0].size = 256; }},
        {"field name of 26 letters", [](TableSpec& s) { s.fields[1].name = QString(26, QLatin1Char('x')); }},
        {"long integer in a level 4 table",
         [](TableSpec& s) {
             // The long integer type starts at level 5, so the type and the version are each valid
             // alone and only the pair is wrong.
             s.fileVersion = 0x09;
             s.fields[2].type = 'I';
         }},
        {"BCD with 33 decimals",
         [](TableSpec& s) {
             s.fields[2] = {QStringLiteral("Percentuale"), '#', 33};
         }},
        {"block size of 5 KB", [](TableSpec& s) { s.blockSizeKb = 5; }},
        {"file version 2", [](TableSpec& s) { s.fileVersion = 2; }},
        {"more key fields than fields", [](TableSpec& s) { s.keyFields = 4; }},
        {"fill factor 0", [](TableSpec& s) { s.fillFactor = 0; }},
        {"record larger than a block",
         [](TableSpec& s) {
             // A 1 KB block has room for 1018 bytes of records, while the 51 bytes of the base
             // plus five fields of 255 make 1326.
             s.blockSizeKb = 1;
             for (int i = 0; i < 5; ++i)
                 s.fields.push_back({QStringLiteral("X%1").arg(i), 'A', 255});
         }},
        {"a record with too few values",
         [](TableSpec& s) { s.records = {{FieldValue::text(QStringLiteral("22"))}}; }},
        {"a value in a memo field",
         [](TableSpec& s) {
             s.fields.push_back({QStringLiteral("Nota"), 'M', 20});
             // Four values for four fields, so the count is right and the memo value is what must
             // be refused.
             s.records = {{FieldValue(), FieldValue(), FieldValue(), FieldValue::text(QStringLiteral("x"))}};
         }},
        {"a number that a short cannot hold",
         [](TableSpec& s) {
             s.fields[2].type = 'S';
             // 40000 is above the 32767 a short can hold; it must be refused rather than wrapped
             // to a negative number.
             s.records = {{FieldValue::text(QStringLiteral("1")), FieldValue(), FieldValue::integer(40000)}};
         }},
    };
    // Each case gets a new spec and an empty folder, so one change cannot hide or cause the
    // failure of another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        TableSpec tableSpec = codIvaTable();
        c.change(tableSpec);
        EXPECT_THROW(writeTable(dir.path(), tableSpec), Error);
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

// --- schemas and the demo database --------------------------------------------------------------

TEST(Schemas, TablesCarryTheNamesTheProgramUses)
{
    // File name, the field names that must be present, and the number of key fields. The key
    // fields must stand first in each list, since the check below compares them by position.
    const std::map<QString, std::pair<QStringList, int>> expected = {
        {QStringLiteral("tabcodiva.DB"), {{"Codice", "Descrizione", "Percentuale"}, 1}},
        {QStringLiteral("mgart.DB"),
         {{"Codice", "Descrizione", "CodiceIva", "Prezzounitario", "Prezzoivato"}, 1}},
        {QStringLiteral("MGLis.DB"),
         {{"Codice_Articolo", "Codice_Listino", "Percentuale_IVA", "Prezzo_Listino", "Prezzo_Listino_Ivato"},
          2}},
        {QStringLiteral("CGAna.DB"), {{"Codice", "Ragionesociale", "Esenzioneiva"}, 1}},
        {QStringLiteral("Dati_Fatturazione.DB"), {{"Divisione", "IvaSpeseTrasporto", "IvaSpeseIncasso"}, 1}},
        {QStringLiteral("Bolli.DB"), {{"CodiceIVABolli", "CodiceIVASpesePostali"}, 0}},
        {QStringLiteral("tabgenerale.DB"), {{"Ragionesociale"}, 0}},
    };
    const std::vector<TableSpec> tables = allTables();
    ASSERT_EQ(tables.size(), expected.size());
    for (const TableSpec& tableSpec : tables) {
        SCOPED_TRACE(tableSpec.fileName.toStdString());
        const auto it = expected.find(tableSpec.fileName);
        ASSERT_NE(it, expected.end());
        const auto& [names, keyFields] = it->second;
        // Other fields may exist beside the listed ones and the order is free; only a missing
        // name, a negative index, fails.
        for (int i = 0; i < names.size(); ++i)
            EXPECT_GE(fieldIndex(tableSpec, names[i]), 0) << names[i].toStdString();
        EXPECT_EQ(tableSpec.keyFields, keyFields);
        for (int k = 0; k < keyFields; ++k)
            EXPECT_EQ(tableSpec.fields[static_cast<size_t>(k)].name, names[k])
                << "key fields lead, in index order";
    }
}

TEST(Schemas, FieldTypesCanBeChangedBeforeWriting)
{
    QTemporaryDir dir;
    TableSpec tableSpec = mglisTable();
    // field() returns a reference into the spec, so the assignment replaces name, type and size in
    // place. The change comes before the record is made and written, so the value can be given in
    // the kind the new type takes.
    field(tableSpec, QStringLiteral("Percentuale_IVA")) = {QStringLiteral("Percentuale_IVA"), '#', 2};
    // A '#' field takes a currency value in ten-thousandths, so 220000 is 22 percent.
    tableSpec.records = {makeRecord(
        tableSpec, {{QStringLiteral("Codice_Articolo"), FieldValue::text(QStringLiteral("CAC-0001"))},
                    {QStringLiteral("Codice_Listino"), FieldValue::text(QStringLiteral("L1"))},
                    {QStringLiteral("Percentuale_IVA"), FieldValue::currency(Currency::fromCount(220000))},
                    {QStringLiteral("Prezzo_Listino"), FieldValue::floating(10)},
                    {QStringLiteral("Prezzo_Listino_Ivato"), FieldValue::floating(12.2)}})};
    writeTable(dir.path(), tableSpec);
    expectBothRead(dir.filePath(tableSpec.fileName), tableSpec.records);
    // A misspelt field name has to throw in both helpers instead of being ignored.
    EXPECT_THROW(field(tableSpec, QStringLiteral("Nessuno")), Error);
    EXPECT_THROW(makeRecord(tableSpec, {{QStringLiteral("Nessuno"), FieldValue()}}), Error);
}

TEST(DemoDatabase, EveryTableReadsBackAsGenerated)
{
    QTemporaryDir dir;
    writeDemoDatabase(dir.path());
    // The specs are generated a second time, apart from the files written above, so the comparison
    // works only while the generator returns the same records on each call.
    const std::vector<TableSpec> specs = demoDatabase();
    ASSERT_EQ(specs.size(), 7u);
    for (const TableSpec& tableSpec : specs) {
        SCOPED_TRACE(tableSpec.fileName.toStdString());
        std::vector<Row> expected = tableSpec.records;
        // Keys of the demo are plain ASCII, so text order is byte order.
        std::stable_sort(expected.begin(), expected.end(), [&tableSpec](const Row& a, const Row& b) {
            // A table without key fields skips the loop, all its rows count as equal, and the
            // stable sort leaves them in generated order.
            for (int k = 0; k < tableSpec.keyFields; ++k)
                if (a[k].asText() != b[k].asText())
                    return a[k].asText() < b[k].asText();
            return false;
        });
        expectBothRead(dir.filePath(tableSpec.fileName), expected);
    }
}

TEST(DemoDatabase, LooksLikeAShopsBooks)
{
    QTemporaryDir dir;
    writeDemoDatabase(dir.path());
    // Opens and reads the file afresh at each call, so the rows are what pxlib finds on disk, not
    // what the generator holds in memory.
    auto rows = [&dir](const QString& file) { return readWithPxlib(dir.filePath(file)).rows; };

    // An empty optional marks a code whose percentage is blank, which is different from a rate of
    // 0.
    std::map<QString, std::optional<double>> rates;
    for (const Row& r : rows(CodIvaFile))
        rates[r[0].asText()] = r[2].isNull() ? std::nullopt : std::optional<double>(r[2].asFloat());
    EXPECT_EQ(rates.size(), 12u);
    // operator[] would add a missing code as an empty entry, which then fails here. The number of
    // codes is checked before this loop because such an addition would change it.
    for (const char* code : {"4", "5", "10", "20", "21", "22"})
        EXPECT_TRUE(rates[QString::fromLatin1(code)].has_value()) << code;
    // Uses at() because a missing code must throw; operator[] would create an empty entry and pass
    // for a blank rate.
    for (const char* code : {"E15", "N41", "FC"})
        EXPECT_FALSE(rates.at(QString::fromLatin1(code)).has_value()) << code;

    const std::vector<Row> articles = rows(MgartFile);
    EXPECT_GE(articles.size(), 200u);
    std::map<QString, int> perCode;
    int blankPrices = 0;
    int accented = 0;
    for (const Row& a : articles) {
        const QString code = a[2].asText();
        // Each article must refer to an existing code. Asserting it here also means the later
        // look-up of the rate cannot add an entry.
        ASSERT_TRUE(rates.count(code)) << code.toStdString();
        ++perCode[code];
        if (a[1].asText().contains(QRegularExpression(QStringLiteral("[àèéìòùø°€ª]"))))
            ++accented;
        // Only a gross price may be blank: a recomputation from the net price fills it.
        EXPECT_FALSE(a[3].isNull()) << "net price of " << a[0].asText().toStdString();
        // The article still counts for its code, but without both prices there is nothing to
        // compare.
        if (a[3].isNull() || a[4].isNull()) {
            ++blankPrices;
            continue;
        }
        // gross = net × (100 + rate) / 100 to the cent, halves up
        const std::int64_t rate = std::llround(rates[code].value_or(0));
        // Whole cents, so the check below is exact integer arithmetic: net 10.00 at 22 gives (1000
        // * 122 + 50) / 100 = 1220, and net 0.25 gives 3100 / 100 = 31, the half cent rounded up.
        // A code with a blank rate counts as 0, so gross must equal net.
        const std::int64_t netCents = std::llround(a[3].asFloat() * 100);
        EXPECT_EQ(std::llround(a[4].asFloat() * 100), (netCents * (100 + rate) + 50) / 100)
            << "gross price of " << a[0].asText().toStdString();
    }
    // Minimum shares, not exact counts, so the generator can change its mix as long as 22 stays
    // the main code and 20 and 10 remain well represented.
    EXPECT_GT(perCode[QStringLiteral("22")], static_cast<int>(articles.size()) / 3);
    EXPECT_GT(perCode[QStringLiteral("20")], static_cast<int>(articles.size()) / 10);
    EXPECT_GT(perCode[QStringLiteral("10")], 10);
    EXPECT_GT(blankPrices, 0);
    EXPECT_GT(accented, 20);

    EXPECT_EQ(rows(CganaFile).size(), 100u);
    EXPECT_FALSE(rows(MglisFile).empty());
    EXPECT_FALSE(rows(DatiFatturazioneFile).empty());
    EXPECT_EQ(rows(BolliFile).size(), 2u);
    ASSERT_EQ(rows(TabgeneraleFile).size(), 1u);
    EXPECT_FALSE(rows(TabgeneraleFile)[0][0].asText().isEmpty());
}

TEST(DemoDatabase, CommandRefusesANonEmptyFolderUnlessForced)
{
    // The folder and the suffix are string macros set by the build and joined with the name at
    // compile time.
    const QString program = QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-demo" SOSTAVO_EXE_SUFFIX);
    // The tool is a separate program, so a build without it skips this test instead of failing.
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "sostavo-demo is not built";
    QTemporaryDir dir;
    auto run = [&program](const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        // A crash gives -1, which cannot pass for success in the check for 0.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };

    // Neither of the two folder levels exists yet, so the command has to create the whole path.
    const QString fresh = dir.filePath(QStringLiteral("nuova/cartella"));
    EXPECT_EQ(run({fresh}), 0);
    EXPECT_EQ(QDir(fresh).entryList(QDir::Files).size(), 7);

    const QString other = dir.filePath(QStringLiteral("altro"));
    QDir().mkpath(other);
    QFile keep(other + QStringLiteral("/appunti.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("non toccare");
    // Closed before the command runs, so that the text is on disk and no handle is held on the
    // file.
    keep.close();
    EXPECT_NE(run({other}), 0);
    // The refusal must come before anything is written: the folder still lists this one file.
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{QStringLiteral("appunti.txt")});
    EXPECT_EQ(run({other, QStringLiteral("--force")}), 0);
    // The seven tables are added beside the existing file; forcing does not empty the folder
    // first.
    EXPECT_EQ(QDir(other).entryList(QDir::Files).size(), 8);
}

} // namespace
