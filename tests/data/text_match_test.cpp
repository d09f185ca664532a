// A code compared with a text field as bytes gives the answer of the comparison of values, and
// the journal's checksum is the standard CRC-32.
#include "data/journal/JournalFormat.h"
#include "data/paradox/Codec.h"

#include <gtest/gtest.h>

using namespace sostavo;
using namespace sostavo::paradox;

namespace
{

std::shared_ptr<const TextCodec> codePage(int page)
{
    TableHeader h;
    h.fileVersion = page == 1252 ? 0x0C : 0x09;
    h.sortOrderId = page == 1252 ? 0x62 : 0x00;
    h.sortOrderName = QString::fromLatin1(page == 1252 ? "ANSIINTL" : "ascii");
    h.dosCodePage = page;
    return TextCodec::forHeader(h);
}

FieldDef alpha(int width)
{
    FieldDef f;
    f.name = QStringLiteral("CodiceIva");
    f.type = FieldType::Alpha;
    f.sizeByte = f.width = width;
    return f;
}

} // namespace

// Every field of three bytes over an alphabet of NULs, the codes' own bytes, letters of either
// case, accented letters of either page and bytes no page defines: wherever bytes are offered,
// comparing them answers exactly as reading the field and comparing values does.
TEST(TextMatch, BytesAnswerAsValuesDoForEveryFieldContent)
{
    const QByteArray alphabet("\x00"
                              "20Aa\x8a\xe8\x81\x80\xff",
                              10);
    const QStringList texts{QStringLiteral("20"),  QStringLiteral("2"),  QStringLiteral("a"),
                            QStringLiteral("A"),   QStringLiteral("è"),  QStringLiteral("è2"),
                            QStringLiteral("20A"), QStringLiteral("2 "), QString(QChar(0x20AC)),
                            QString(QChar(0xFFFD))};
    const FieldDef field = alpha(3);
    for (const int page : {437, 850, 1252}) {
        const auto codec = codePage(page);
        int offered = 0;
        for (const QString& text : texts) {
            const std::optional<QByteArray> bytes = exactTextBytes(field, text, *codec);
            if (!bytes)
                continue;
            ++offered;
            const FieldValue code = FieldValue::text(text);
            QByteArray content(3, '\0');
            for (const char a : alphabet)
                for (const char b : alphabet)
                    for (const char c : alphabet) {
                        content[0] = a;
                        content[1] = b;
                        content[2] = c;
                        const FieldValue value = decodeField(
                            field, reinterpret_cast<const unsigned char*>(content.constData()), *codec);
                        ASSERT_EQ(holdsTextBytes(content, *bytes), valuesEqual(value, code))
                            << page << " " << text.toStdString() << " " << content.toHex().toStdString();
                    }
        }
        EXPECT_GE(offered, 6) << page; // the plain codes and the page's own letters are offered
    }
}

TEST(TextMatch, NoBytesWhereOnlyValuesCanCompare)
{
    const auto codec = codePage(1252);
    FieldDef number = alpha(4);
    number.type = FieldType::Long;
    EXPECT_FALSE(exactTextBytes(number, QStringLiteral("20"), *codec));         // not a text field
    EXPECT_FALSE(exactTextBytes(alpha(4), QString(), *codec));                  // blank reads as Null
    EXPECT_FALSE(exactTextBytes(alpha(2), QStringLiteral("220"), *codec));      // cut by a write
    EXPECT_FALSE(exactTextBytes(alpha(4), QStringLiteral("2\u00002"), *codec)); // NUL ends a text
    EXPECT_FALSE(exactTextBytes(alpha(4), QString(QChar(0x0416)), *codec));     // not in the page
    EXPECT_EQ(exactTextBytes(alpha(4), QStringLiteral("22"), *codec), QByteArray("22"));
}

TEST(JournalChecksum, IsTheStandardCrc32AlsoInPieces)
{
    EXPECT_EQ(journal::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(journal::crc32(""), 0u);
    EXPECT_EQ(journal::crc32("56789", journal::crc32("1234")), 0xCBF43926u);
}
