// Every real sample table, read record by record and field by field by our codec and by pxlib;
// the password-protected ones (those of the samples folder and of the protected folder) with
// their passwords, decrypted. Where the two disagree, the case is a named pxlib fault checked on
// the raw bytes, and a test of its own shows from the bytes why our reading is right.
#include "data/Errors.h"
#include "data/paradox/Codec.h"
#include "data/paradox/Crypt.h"
#include "pxlib/PxlibReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <set>

using namespace sostavo;
using namespace sostavo::paradox;
using sostavo::test::PxlibReader;

namespace
{

QString samplesDir()
{
    return QStringLiteral(SOSTAVO_SAMPLES_DIR);
}

// Relative paths (from the samples folder) of every table in the samples folder and in the
// protected folder beside it (not the indexes, blobs or checks).
QStringList sampleTables()
{
    QStringList tables;
    for (const QString& folder : {samplesDir(), QStringLiteral(SOSTAVO_PROTECTED_DIR)}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0)
                tables << QDir(samplesDir()).relativeFilePath(path);
        }
    }
    tables.sort();
    return tables;
}

// The passwords of the protected tables, as their PROVENANCE.md files give them.
const std::map<QString, const char*> Passwords = {
    {QStringLiteral("leonhad__paradoxdriver/encrypt/encrypted.db"), "123"},
    {QStringLiteral("leonhad__paradoxdriver/encrypt/encrypted35.db"), "123"},
    {QStringLiteral("../paradox-protected/leonhad__paradoxdriver/encryptedmemo.db"), "123"},
    {QStringLiteral("../paradox-protected/cran__Rparadox/TypSammlung_encrypted.DB"), "rparadox"},
    {QStringLiteral("../paradox-protected/cran__Rparadox/empty_encrypted.db"), "rparadox"},
};

struct OurTable {
    QByteArray file;
    TableHeader header;
    std::vector<std::int64_t> offsets;
    std::shared_ptr<const TextCodec> codec;

    const unsigned char* record(std::size_t i) const
    {
        return reinterpret_cast<const unsigned char*>(file.constData()) + offsets[i];
    }
};

OurTable readOurs(const QString& relativePath)
{
    QFile f(samplesDir() + QLatin1Char('/') + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open sample " + relativePath.toStdString());
    OurTable t;
    t.file = f.readAll();
    const QString name = QFileInfo(relativePath).fileName();
    PasswordQuery password;
    if (const auto known = Passwords.find(relativePath); known != Passwords.end())
        password = [word = passwordWord(known->second)](const TableHeader&, const TextCodec&) {
            return std::optional<std::uint32_t>(word);
        };
    t.header = parseHeader(QByteArrayView(t.file).first(std::min<qsizetype>(t.file.size(), MaxHeaderProbe)),
                           t.file.size(), name, password);
    if (t.header.passwordWord != 0) {
        QByteArray plain(t.file.size(), '\0');
        decryptDataBlocks(t.header, t.file, reinterpret_cast<unsigned char*>(plain.data()), name);
        t.file = plain;
    }
    const auto offsets = recordOffsets(t.header, t.file, name);
    t.offsets.assign(offsets.begin(), offsets.end());
    t.codec = TextCodec::forHeader(t.header);
    return t;
}

// A decimal text as pxlib prints BCD ("-1.23"), rounded to ten-thousandths, halves away from zero.
// nullopt when the text holds anything but a sign, digits and one point.
std::optional<std::int64_t> tenThousandths(const QByteArray& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t count = 0;
    int decimals = -1;
    bool roundUp = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        if (decimals < 0 || decimals < 4) {
            if (count > 900'000'000'000'000'000)
                return std::nullopt;
            count = count * 10 + (c - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (decimals == 4) {
            roundUp = c >= '5';
            ++decimals;
        }
    }
    for (int d = std::max(decimals, 0); d < 4; ++d)
        count *= 10;
    if (roundUp)
        ++count;
    return negative ? -count : count;
}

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
    return {};
}

template <typename T> QString showPx(const std::optional<T>& v)
{
    if (!v)
        return QStringLiteral("NULL");
    if constexpr (std::is_same_v<T, QByteArray>)
        return QString::fromLatin1(v->toHex(' '));
    else if constexpr (std::is_floating_point_v<T>)
        return QString::number(*v, 'g', 17);
    else
        return QString::number(*v);
}

// Faults of pxlib's reading that the samples show; compareField names one only after checking
// from the raw bytes that the field is the case it describes.
const QString PxlibBlankLong =
    QStringLiteral("pxlib reads a blank 4-byte integer (00 00 00 00) as -2147483648");
const QString PxlibBlankBcd =
    QStringLiteral("pxlib reads a blank BCD that keeps its decimals in byte 0 as a number");
const QString PxlibBcdJunk =
    QStringLiteral("pxlib prints BCD junk nibbles (past the 17th significant digit) as ':'..'?'");

struct Comparison {
    QString difference; // empty: same reading
    QString pxlibFault; // set when the difference is a known pxlib fault, checked on the bytes
};

// The digits of a pxlib BCD text up to its first junk character.
QByteArray beforeJunk(const QByteArray& text)
{
    qsizetype n = 0;
    while (n < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '.' || text[n] == '-'))
        ++n;
    return text.left(n);
}

Comparison compareField(const PxlibReader& px, const PxlibReader* pxText, const QByteArray& pxRecord,
                        const QByteArray& pxTextRecord, const OurTable& ours, std::size_t recno,
                        const FieldDef& field)
{
    const char* data = pxRecord.constData() + field.offset;
    const auto* raw = reinterpret_cast<const unsigned char*>(data);
    if (field.isBlob()) {
        // never decoded: the codec refuses
        try {
            decodeField(field, ours.record(recno), *ours.codec);
            return {QStringLiteral("blob field decoded"), {}};
        } catch (const StoreError&) {
            return {};
        }
    }
    const FieldValue v = decodeField(field, ours.record(recno), *ours.codec);
    auto differ = [&](const QString& pxValue, const QString& fault = QString()) {
        return Comparison{QStringLiteral("ours %1, pxlib %2").arg(show(v), pxValue), fault};
    };
    // I, +, D, T: pxlib turns the blank pattern into the one value the format cannot store
    auto compareLong = [&](auto ourValue) -> Comparison {
        const auto p = px.longValue(data, 4);
        if (p ? ourValue() == std::optional<long>(*p) : v.isNull())
            return {};
        const bool blank = raw[0] == 0 && raw[1] == 0 && raw[2] == 0 && raw[3] == 0;
        return differ(showPx(p), blank && v.isNull() && p == -2147483648L ? PxlibBlankLong : QString());
    };

    switch (field.type) {
    case FieldType::Alpha: {
        const auto rawText = px.alpha(data, field.width);
        if (!rawText)
            return v.isNull() ? Comparison{} : differ(QStringLiteral("NULL"));
        if (v.kind() != FieldValue::Kind::Text)
            return differ(showPx(rawText));
        // pxlib returns the stored bytes: ours, encoded back, must be the same bytes
        QByteArray back;
        if (!ours.codec->encode(v.asText(), back) || back != *rawText)
            return differ(showPx(rawText));
        // and where pxlib can convert (from CP<dosCodePage>), the same text
        if (pxText) {
            const auto utf8 = pxText->alpha(pxTextRecord.constData() + field.offset, field.width);
            if (!utf8 || QString::fromUtf8(*utf8) != v.asText())
                return differ(
                    QStringLiteral("UTF-8 %1").arg(utf8 ? QString::fromUtf8(*utf8) : QStringLiteral("NULL")));
        }
        return {};
    }
    case FieldType::Short: {
        const auto p = px.shortValue(data, 2);
        const bool same = p ? v.kind() == FieldValue::Kind::Integer && v.asInteger() == *p : v.isNull();
        return same ? Comparison{} : differ(showPx(p));
    }
    case FieldType::Long:
    case FieldType::AutoIncrement:
        return compareLong([&]() -> std::optional<long> {
            return v.kind() == FieldValue::Kind::Integer ? std::optional<long>(v.asInteger()) : std::nullopt;
        });
    case FieldType::Date:
        return compareLong([&]() -> std::optional<long> {
            return v.kind() == FieldValue::Kind::Date ? std::optional<long>(v.asDate().day) : std::nullopt;
        });
    case FieldType::Time:
        return compareLong([&]() -> std::optional<long> {
            return v.kind() == FieldValue::Kind::Time ? std::optional<long>(v.asTime().msecs) : std::nullopt;
        });
    case FieldType::Money:
    case FieldType::Number: {
        const auto p = px.doubleValue(data, 8);
        const bool same = p ? v.kind() == FieldValue::Kind::Float && v.asFloat() == *p : v.isNull();
        return same ? Comparison{} : differ(showPx(p));
    }
    case FieldType::Timestamp: {
        const auto p = px.doubleValue(data, 8);
        const bool same =
            p ? v.kind() == FieldValue::Kind::Timestamp && v.asTimestamp().msecs == *p : v.isNull();
        return same ? Comparison{} : differ(showPx(p));
    }
    case FieldType::Logical: {
        const auto p = px.byteValue(data, 1);
        const bool same =
            p ? v.kind() == FieldValue::Kind::Logical && v.asLogical() == (*p != 0) : v.isNull();
        return same ? Comparison{} : differ(showPx(p));
    }
    case FieldType::Bytes: {
        const auto p = px.bytes(data, field.width);
        const bool same = p ? v.kind() == FieldValue::Kind::Bytes && v.asBytes() == *p : v.isNull();
        return same ? Comparison{} : differ(showPx(p));
    }
    case FieldType::Bcd: {
        const auto p = px.bcd(data, field.sizeByte);
        if (!p)
            return v.isNull() ? Comparison{} : differ(QStringLiteral("NULL"));
        const QString shown = QStringLiteral("\"%1\"").arg(QString::fromLatin1(*p));
        const auto count = tenThousandths(*p);
        if (count && v.kind() == FieldValue::Kind::Currency && v.asCurrency().count() == *count)
            return {};
        // bits 6 and 7 of byte 0 clear: blank, whatever pxlib makes of it
        if ((raw[0] & 0xC0) == 0 && raw[0] != 0 && v.isNull())
            return differ(shown, PxlibBlankBcd);
        // junk past the significant digits: ours is pxlib's clean digits, rounded
        const auto clean = tenThousandths(beforeJunk(*p));
        if (!count && clean && v.kind() == FieldValue::Kind::Currency && v.asCurrency().count() == *clean)
            return differ(shown, PxlibBcdJunk);
        return differ(shown);
    }
    default:
        return {QStringLiteral("unexpected type"), {}};
    }
}

} // namespace

TEST(SamplesVsPxlib, EveryTableReadsLikePxlib)
{
    const QStringList tables = sampleTables();
    ASSERT_GE(tables.size(), 30) << "samples folder: " << samplesDir().toStdString();
    std::map<QString, std::set<QString>> pxlibFaults; // fault -> "table record field"
    int protectedTables = 0;
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        protectedTables += Passwords.count(table) ? 1 : 0;
        OurTable ours;
        ASSERT_NO_THROW(ours = readOurs(table));
        const TableHeader& h = ours.header;

        PxlibReader px(samplesDir() + QLatin1Char('/') + table);
        ASSERT_EQ(px.recordCount(), static_cast<int>(h.numRecords));
        ASSERT_EQ(ours.offsets.size(), h.numRecords);
        ASSERT_EQ(px.fields().size(), h.fields.size());
        for (std::size_t i = 0; i < h.fields.size(); ++i) {
            const FieldDef& f = h.fields[i];
            const auto& pf = px.fields()[i];
            EXPECT_EQ(pf.type, static_cast<int>(f.type)) << i;
            EXPECT_EQ(pf.length, f.width) << i;
            if (f.type == FieldType::Bcd) {
                EXPECT_EQ(pf.decimals, f.sizeByte) << i;
            }
            QByteArray rawName;
            EXPECT_TRUE(ours.codec->encode(f.name, rawName));
            EXPECT_EQ(rawName, pf.name) << i;
        }

        // pxlib converts text from CP<dosCodePage>; where that is our page too, compare the texts
        std::unique_ptr<PxlibReader> pxText;
        if (h.dosCodePage != 0 && ours.codec->name() == QStringLiteral("CP%1").arg(h.dosCodePage))
            pxText = std::make_unique<PxlibReader>(samplesDir() + QLatin1Char('/') + table, "UTF-8");

        for (std::size_t r = 0; r < ours.offsets.size(); ++r) {
            const QByteArray pxRecord = px.record(static_cast<int>(r));
            ASSERT_EQ(pxRecord.size(), h.recordSize) << "record " << r;
            // the same record at the same place in the chain: our offsets are right
            ASSERT_EQ(pxRecord, QByteArray(reinterpret_cast<const char*>(ours.record(r)), h.recordSize))
                << "record " << r;
            const QByteArray pxTextRecord = pxText ? pxText->record(static_cast<int>(r)) : QByteArray();
            for (const FieldDef& f : h.fields) {
                const Comparison c = compareField(px, pxText.get(), pxRecord, pxTextRecord, ours, r, f);
                const QString place =
                    QStringLiteral("%1 %2 %3").arg(QFileInfo(table).fileName()).arg(r).arg(f.name);
                if (c.difference.isEmpty())
                    continue;
                if (c.pxlibFault.isEmpty())
                    ADD_FAILURE() << place.toStdString() << ": " << c.difference.toStdString();
                else
                    pxlibFaults[c.pxlibFault].insert(place);
            }
        }
        EXPECT_TRUE(px.messages().isEmpty()) << px.messages().join(QLatin1Char('\n')).toStdString();
    }

    EXPECT_EQ(protectedTables, static_cast<int>(Passwords.size()));

    // The BCD cases, one by one (each has a test below); blank integers are too many to list. The
    // protected copy of TypSammlung holds the same records.
    EXPECT_EQ(pxlibFaults[PxlibBlankBcd],
              (std::set<QString>{QStringLiteral("TypSammlung.DB 1 BCD"),
                                 QStringLiteral("TypSammlung_encrypted.DB 1 BCD")}));
    EXPECT_EQ(pxlibFaults[PxlibBcdJunk],
              (std::set<QString>{QStringLiteral("bcd.db 0 C"), QStringLiteral("bcd.db 1 C"),
                                 QStringLiteral("bcd.db 2 C")}));
    EXPECT_TRUE(pxlibFaults[PxlibBlankLong].count(QStringLiteral("fk4.db 0 FK1")));
    EXPECT_TRUE(pxlibFaults[PxlibBlankLong].count(QStringLiteral("TypSammlung.DB 1 Datum")));
    EXPECT_EQ(pxlibFaults.size(), 3u);
}

// The fields on which pxlib's reading is wrong, shown from the raw bytes.
class PxlibFaults : public ::testing::Test
{
  protected:
    static QByteArray fieldBytes(const OurTable& t, std::size_t recno, const QString& field)
    {
        const FieldDef& f = t.header.fields[static_cast<std::size_t>(t.header.fieldIndex(field))];
        return QByteArray(reinterpret_cast<const char*>(t.record(recno)) + f.offset, f.width);
    }
    static FieldValue ourValue(const OurTable& t, std::size_t recno, const QString& field)
    {
        return decodeField(t.header.fields[static_cast<std::size_t>(t.header.fieldIndex(field))],
                           t.record(recno), *t.codec);
    }
};

TEST_F(PxlibFaults, BlankIntegerIsNullNotTheMinimum)
{
    // All zero is the blank pattern; -2147483648 would need 00 00 00 00 too, so Paradox cannot
    // store it and the field is blank.
    const OurTable t = readOurs(QStringLiteral("leonhad__paradoxdriver/joins/fk4.db"));
    EXPECT_EQ(fieldBytes(t, 0, QStringLiteral("FK1")), QByteArray(4, '\0'));
    EXPECT_TRUE(ourValue(t, 0, QStringLiteral("FK1")).isNull());
    PxlibReader px(samplesDir() + QStringLiteral("/leonhad__paradoxdriver/joins/fk4.db"));
    EXPECT_EQ(px.longValue(QByteArray(4, '\0').constData(), 4), std::optional<long>(-2147483648L));
}

TEST_F(PxlibFaults, BlankBcdKeepsItsDecimalsInByteZero)
{
    // BDE writes a blank #6 as 06 00 .. 00: the sign and "not blank" bits are clear.
    const OurTable t = readOurs(QStringLiteral("celebithil__Rparadox/TypSammlung.DB"));
    EXPECT_EQ(fieldBytes(t, 1, QStringLiteral("BCD")), QByteArray(1, '\x06') + QByteArray(16, '\0'));
    EXPECT_TRUE(ourValue(t, 1, QStringLiteral("BCD")).isNull());
    // the row is the table's "Null-Werte" row: every other non-key field of it is blank too
    EXPECT_TRUE(ourValue(t, 1, QStringLiteral("Integer lang")).isNull());
    EXPECT_TRUE(ourValue(t, 1, QStringLiteral("Datum")).isNull());
}

TEST_F(PxlibFaults, BcdJunkPastSeventeenDigitsIsIgnored)
{
    // A #32 field filled from the double 0.123: 17 significant digits, then nibbles B, E, F, A.
    const OurTable t = readOurs(QStringLiteral("leonhad__paradoxdriver/fields/bcd.db"));
    struct Row {
        std::size_t recno;
        const char* hex;
        std::int64_t tenThousandths;
    };
    const Row rows[] = {
        {0, "e0 12 29 99 99 99 99 99 99 98 0b 00 e0 00 00 bf 4a", 1230},
        {1, "60 ed d6 66 66 66 66 66 66 67 f4 ff 1f ff ff 40 b5", -1230}, // the same, negative
        {2, "e0 99 99 00 00 00 00 00 00 11 8a 00 e0 00 00 ef 4a", 9999},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.recno);
        EXPECT_EQ(fieldBytes(t, row.recno, QStringLiteral("C")), QByteArray::fromHex(row.hex));
        EXPECT_EQ(ourValue(t, row.recno, QStringLiteral("C")),
                  FieldValue::currency(Currency::fromCount(row.tenThousandths)));
    }
}
