// Every code page a table may use reads and writes the same on every system: each byte of each
// single-byte page against a reference made with glibc's iconv (the conversions on Linux), and a
// double-byte text in cp936. On Windows the conversions are the system's own, so the same test
// there shows that they give the same text and the same bytes.
#include "data/platform/SystemTextCodec.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace sostavo::paradox;

namespace
{

struct ReferencePage {
    const char* name;
    const char* characters; // bytes 0x80..0xFF
};

constexpr ReferencePage Reference[] = {
#include "code_pages_reference.inc"
};

constexpr char16_t Undefined = 0xFFFD;

} // namespace

TEST(CodePages, EachByteOfEachSingleBytePageReadsAndWritesAsTheReference)
{
    for (const ReferencePage& page : Reference) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(systemKnowsPage(page.name));
        const auto codec = systemTextCodec(page.name);
        const QStringList cells = QString::fromLatin1(page.characters).split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(cells.size(), 128);
        for (int byte = 0x20; byte < 0x100; ++byte) {
            SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
            const char16_t expected =
                byte < 0x80 ? char16_t(byte)
                            : (cells[byte - 0x80] == QLatin1String("----")
                                   ? Undefined
                                   : static_cast<char16_t>(cells[byte - 0x80].toUShort(nullptr, 16)));
            const char raw = static_cast<char>(byte);
            const QString read = codec->decode(QByteArrayView(&raw, 1));
            ASSERT_EQ(read.size(), 1);
            EXPECT_EQ(read.at(0).unicode(), expected);
            // A character the page holds is written back as its one byte; an undefined byte reads
            // as a character no page can write.
            QByteArray written;
            if (expected == Undefined) {
                EXPECT_FALSE(codec->encode(read, written));
            } else {
                ASSERT_TRUE(codec->encode(read, written));
                EXPECT_EQ(written, QByteArray(1, raw));
            }
        }
    }
}

TEST(CodePages, DoubleByteTextReadsAndWritesAsTheReference)
{
    ASSERT_TRUE(systemKnowsPage("CP936"));
    const auto codec = systemTextCodec("CP936");
    // "增值税 città", as iconv writes it in cp936.
    const QByteArray bytes = QByteArray::fromHex("d4f6d6b5cbb02063697474a8a4");
    const QString text = QStringLiteral("增值税 città");
    EXPECT_EQ(codec->decode(bytes), text);
    QByteArray written;
    ASSERT_TRUE(codec->encode(text, written));
    EXPECT_EQ(written.toHex(), bytes.toHex());
    // A lead byte with no character after it is no text; a character GBK lacks is refused.
    EXPECT_TRUE(codec->decode(QByteArray::fromHex("d4")).contains(QChar(Undefined)));
    EXPECT_FALSE(codec->encode(QStringLiteral("한"), written));
}

TEST(CodePages, ALetterHeldForACombiningMarkIsNeverLost)
{
    // cp1255 and cp1258 compose a letter with a following mark, so a reader may hold the letter
    // back: at the end of the text, and before a byte the page leaves undefined, it must come out.
    struct Case {
        const char* page;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"CP1255", QByteArray::fromHex("e0"), QStringLiteral("\u05D0")},
        {"CP1255", QByteArray::fromHex("e081e0"), QStringLiteral("\u05D0\uFFFD\u05D0")},
        {"CP1258", QByteArray::fromHex("4120e0"), QStringLiteral("A \u00E0")},
        {"CP1258", QByteArray::fromHex("e081d4"), QStringLiteral("\u00E0\uFFFD\u00D4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(systemTextCodec(c.page)->decode(c.bytes), c.text);
    }
}
