// Text in the table's code page: which page a table uses, Italian letters both ways, characters
// a page cannot hold, and alpha values cut to their width.
#include "data/Errors.h"
#include "data/paradox/Codec.h"

#include <QFile>
#include <gtest/gtest.h>

#include <thread>

using namespace sostavo;
using namespace sostavo::paradox;

namespace
{

// Builds a header in memory from the four values that these tests vary, leaving the other fields
// at their defaults, so no sample file is needed.
std::shared_ptr<const TextCodec> codecFor(int fileVersion, int sortOrderId, const char* driver,
                                          int dosCodePage)
{
    TableHeader h;
    h.fileVersion = fileVersion;
    h.sortOrderId = sortOrderId;
    h.sortOrderName = QString::fromLatin1(driver);
    h.dosCodePage = dosCodePage;
    return TextCodec::forHeader(h);
}

// Page 1252 is reached through an ANSI driver; the other pages go through the "ascii" driver,
// which takes the page number from the header.
std::shared_ptr<const TextCodec> cp(int page)
{
    if (page == 1252)
        return codecFor(0x0C, 0x62, "ANSIINTL", 1252);
    return codecFor(0x09, 0x00, "ascii", page);
}

// For an alpha field the size byte and the width are the same number. That doesn't hold for other
// types: a BCD field keeps its decimals in the size byte.
FieldDef alpha(int width)
{
    FieldDef f;
    f.name = QStringLiteral("Descrizione");
    f.type = FieldType::Alpha;
    f.sizeByte = f.width = width;
    return f;
}

// The field name set in alpha() and the table name given here both appear in the error text
// checked further down.
QByteArray encodeAlpha(const TextCodec& codec, int width, const QString& text)
{
    return encodeField(alpha(width), FieldValue::text(text), codec, QStringLiteral("mgart.DB"));
}

// The width is taken from the array, so the bytes passed in are the whole field, padding included.
FieldValue decodeAlpha(const TextCodec& codec, const QByteArray& bytes)
{
    return decodeField(alpha(static_cast<int>(bytes.size())),
                       reinterpret_cast<const unsigned char*>(bytes.constData()), codec);
}

} // namespace

TEST(CodecText, CodePageComesFromTheDriverAndDosCodePage)
{
    struct Case {
        int fileVersion;
        int sortOrderId;
        const char* driver;
        int dosCodePage;
        const char* page;
    };
    // Neither driver nor page number decides alone: with 850 in the header, "ascii" gives CP850
    // but "BLLT1IT0" gives CP1252. With both missing, the sort order decides, as 0xC0 does for
    // CP866.
    const Case cases[] = {
        {0x0C, 0x62, "ANSIINTL", 1252, "CP1252"},
        {0x0C, 0x11, "ANSII850", 1252, "CP1252"},
        {0x09, 0x40, "DBWINWE0", 1252, "CP1252"},
        {0x0C, 0x4C, "DBWINUS0", 1252, "CP1252"},
        {0x0B, 0x00, "BLLT1IT0", 850, "CP1252"}, // an ANSI driver stores Windows text whatever the DOS page
        {0x0B, 0x00, "ancyrr", 1251, "CP1251"},  // national ANSI drivers: their Windows page
        {0x09, 0x00, "ascii", 437, "CP437"},
        {0x0B, 0x00, "ascii", 850, "CP850"},
        {0x09, 0xB7, "intl", 437, "CP437"},
        {0x09, 0x54, "intl850", 0, "CP850"}, // no page in the header: the driver's own
        {0x09, 0xC0, "cyrr", 866, "CP866"},
        {0x0B, 0x03, "china", 936, "CP936"},
        {0x09, 0x14, "BLROM800", 0, "HP-ROMAN8"},
        {0x03, 0x00, "", 0, "CP437"}, // level 3.x: no driver name, no page
        {0x04, 0xC0, "", 0, "CP866"}, // level 3.5 Cyrillic table (sort order cyrr)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        EXPECT_EQ(codecFor(c.fileVersion, c.sortOrderId, c.driver, c.dosCodePage)->name(),
                  QLatin1String(c.page));
    }
    // An unknown page number is an error. Falling back to some default page would show wrong
    // letters and write them back.
    EXPECT_THROW(codecFor(0x09, 0x00, "ascii", 12345), StoreError);
    // one codec per page, shared
    EXPECT_EQ(cp(850).get(), codecFor(0x0B, 0x00, "ascii", 850).get());
}

TEST(CodecText, ItalianLettersInEachPageBothWays)
{
    const QString letters = QStringLiteral("àèéìòù°");
    // CP437 and CP850 hold these seven letters at the same bytes, so only the 1252 row tells an
    // ANSI page from a DOS one.
    const std::pair<int, const char*> pages[] = {
        {437, "85 8A 82 8D 95 97 F8"},
        {850, "85 8A 82 8D 95 97 F8"},
        {1252, "E0 E8 E9 EC F2 F9 B0"},
    };
    for (auto [page, hex] : pages) {
        SCOPED_TRACE(page);
        const auto codec = cp(page);
        const QByteArray bytes = QByteArray::fromHex(hex);
        QByteArray out;
        ASSERT_TRUE(codec->encode(letters, out));
        EXPECT_EQ(out, bytes);
        EXPECT_EQ(codec->decode(bytes), letters);
        // through an alpha field: the rest of the width is NUL
        const QByteArray field = encodeAlpha(*codec, 10, QStringLiteral("Però ") + letters.left(1));
        // Byte 4 of the list is ò and byte 0 is à. In CP850 the field is "Per", 95, a space, 85
        // and four NULs: 6 + 4 = 10 bytes.
        EXPECT_EQ(field, QByteArray("Per") + bytes.mid(4, 1) + QByteArray(" ") + bytes.left(1) +
                             QByteArray(4, '\0'));
        // The padding is not part of the value: decoding gives back the six characters without the
        // NULs.
        EXPECT_EQ(decodeAlpha(*codec, field), FieldValue::text(QStringLiteral("Però à")));
    }
}

TEST(CodecText, CharactersThePageCannotHoldAreRefusedNeverReplaced)
{
    QByteArray out;
    EXPECT_FALSE(cp(850)->encode(QStringLiteral("€"), out));
    EXPECT_FALSE(cp(437)->encode(QStringLiteral("Prezzo 10 €"), out));
    EXPECT_FALSE(cp(1252)->encode(QStringLiteral("Инвентарь"), out));
    // The same buffer went through three refused calls before this one, yet it must now hold
    // exactly these four bytes and nothing left over.
    ASSERT_TRUE(cp(1252)->encode(QStringLiteral("10 €"), out));
    EXPECT_EQ(out, QByteArray("10 \x80"));

    try {
        encodeAlpha(*cp(850), 20, QStringLiteral("Prezzo 10 €"));
        // Reached only if no exception was thrown. Without it, a call that accepted the character
        // would pass unnoticed.
        FAIL();
    } catch (const StoreError& e) {
        // The message quotes the one character that doesn't fit, not the whole text. At 11
        // characters the text is shorter than the width of 20, so the € isn't cut off first.
        EXPECT_EQ(
            e.text(),
            QStringLiteral("Tabella \"mgart.DB\", campo \"Descrizione\": il carattere \"€\" non esiste nella "
                           "codifica CP850 della tabella."));
    }
    // NUL is the byte that pads an alpha field, so it is refused as a character inside the text.
    EXPECT_THROW(encodeAlpha(*cp(1252), 20, QStringLiteral("a") + QChar(0) + QStringLiteral("b")),
                 StoreError);
    EXPECT_THROW(encodeAlpha(*cp(1252), 20, QString(QChar(0xD800))), StoreError); // lone surrogate
}

TEST(CodecText, AlphaIsCutToItsWidthAtACharacterBoundary)
{
    struct Case {
        std::shared_ptr<const TextCodec> codec;
        int width;
        QString text;
        const char* hex;
    };
    // The expected bytes cover the full width, padding included. In the GBK row the third
    // character would need bytes 5 and 6, but only byte 5 is left, so that byte becomes NUL.
    const Case cases[] = {
        {cp(1252), 4, QStringLiteral("abcdef"), "61 62 63 64"},
        {cp(1252), 6, QStringLiteral("abcdef"), "61 62 63 64 65 66"}, // exactly full: no NUL at all
        {cp(850), 2, QStringLiteral("àbc"), "85 62"},
        {cp(850), 3, QStringLiteral("abc€"), "61 62 63"},         // the cut-off € is never examined
        {cp(936), 5, QStringLiteral("中文字"), "D6 D0 CE C4 00"}, // 2-byte characters: 4 bytes, not 5
        {cp(1252), 3, QStringLiteral(""), "00 00 00"},            // empty text is blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(encodeAlpha(*c.codec, c.width, c.text), QByteArray::fromHex(c.hex));
    }
    // The counterpart of the "abc€" row: here the € is the second of three characters, inside the
    // width, so it must be encoded and is refused.
    EXPECT_THROW(encodeAlpha(*cp(850), 3, QStringLiteral("a€")), StoreError);
    // a full-width value reads back whole, a blank one as Null
    EXPECT_EQ(decodeAlpha(*cp(1252), QByteArray("abcdef")), FieldValue::text(QStringLiteral("abcdef")));
    // Empty text is written as these same NULs, so it reads back as Null: the field can't tell the
    // two apart.
    EXPECT_EQ(decodeAlpha(*cp(1252), QByteArray(3, '\0')), FieldValue::null());
    EXPECT_EQ(decodeAlpha(*cp(936), QByteArray::fromHex("D6 D0 CE C4 00")),
              FieldValue::text(QStringLiteral("中文")));
}

TEST(CodecText, UndefinedBytesReadAsReplacementAndCannotBeWrittenBack)
{
    // 0x81 has no character in cp1252; a half double-byte character ends a cut GBK text
    for (auto [codec, bytes] :
         {std::pair{cp(1252), QByteArray("a\x81z")}, std::pair{cp(936), QByteArray("a\xD6")}}) {
        const QString text = codec->decode(bytes);
        // Decoding doesn't fail on bad bytes. It marks the place with U+FFFD and keeps the valid
        // text before it, so a damaged value can still be shown.
        EXPECT_TRUE(text.contains(QChar(0xFFFD))) << text.toStdString();
        EXPECT_TRUE(text.startsWith(QLatin1Char('a')));
        QByteArray out;
        // Neither page can hold U+FFFD, so encoding refuses the text. A value that was read with a
        // loss therefore can't overwrite the original bytes.
        EXPECT_FALSE(codec->encode(text, out));
    }
}

TEST(CodecText, CyrillicSamplesReadTheSameAtLevelThreeAndFour)
{
    // of.db (level 3.5, no code page in the header) and of_cp866.db (level 4, cp866) hold the same data
    auto load = [](const char* name) {
        QFile f(QStringLiteral(SOSTAVO_SAMPLES_DIR "/celebithil__Rparadox/") + QLatin1String(name));
        // ASSERT_TRUE can't be used in a lambda that returns a value, because it leaves the
        // function with a plain return. If the file is missing, the caller goes on with empty
        // data.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray old35 = load("of.db");
    const QByteArray cp866 = load("of_cp866.db");
    const TableHeader h35 = parseHeader(old35, old35.size(), QStringLiteral("of.db"));
    const TableHeader h4 = parseHeader(cp866, cp866.size(), QStringLiteral("of_cp866.db"));
    const auto c35 = TextCodec::forHeader(h35);
    const auto c4 = TextCodec::forHeader(h4);
    // The header gives no page here, so the choice rests on the sort order. Field names are
    // decoded with the same page, as the next check shows.
    EXPECT_EQ(c35->name(), QStringLiteral("CP866"));
    EXPECT_EQ(h35.fields[0].name, QStringLiteral("Инвентарный номер"));
    ASSERT_EQ(h35.fields.size(), h4.fields.size());
    for (std::size_t i = 0; i < h35.fields.size(); ++i)
        EXPECT_EQ(h35.fields[i].name, h4.fields[i].name);

    // Each file is walked with its own header, since the same record may lie at different offsets
    // in the two. Only the record counts must match.
    const auto r35 = recordOffsets(h35, old35, QStringLiteral("of.db"));
    const auto r4 = recordOffsets(h4, cp866, QStringLiteral("of_cp866.db"));
    ASSERT_EQ(r35.size(), r4.size());
    int cyrillicValues = 0;
    for (std::size_t r = 0; r < r35.size(); ++r) {
        for (std::size_t i = 0; i < h35.fields.size(); ++i) {
            // Both pointers mark the start of a record. The same pointer serves every field, since
            // decodeField adds the field's offset itself.
            const auto* a = reinterpret_cast<const unsigned char*>(old35.constData()) + r35[r];
            const auto* b = reinterpret_cast<const unsigned char*>(cp866.constData()) + r4[r];
            const FieldValue va = decodeField(h35.fields[i], a, *c35);
            // Stops at the first difference and prints the record and field index, rather than
            // reporting each later mismatch.
            ASSERT_EQ(va, decodeField(h4.fields[i], b, *c4)) << r << " " << i;
            // Equal values alone would also pass if both files were decoded wrongly in the same
            // way, or were blank. Counting texts with this letter shows that real Cyrillic came
            // out. The kind is tested first, so asText() is called only on text.
            if (va.kind() == FieldValue::Kind::Text && va.asText().contains(QChar(0x0439))) // й
                ++cyrillicValues;
        }
    }
    EXPECT_GT(cyrillicValues, 100);
}

TEST(CodecText, ACodecCanBeSharedBetweenThreads)
{
    const auto codec = cp(850);
    const QString text = QStringLiteral("Però è già così: à è é ì ò ù");
    // Worked out on the main thread before the others start, then only read by them.
    QByteArray expected;
    ASSERT_TRUE(codec->encode(text, expected));
    // The threads only count their failures, and the main thread checks the total once at the end.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The lambda captures locals by reference, which holds because the threads are joined
        // before those locals go out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Each pass has its own output buffer, so the codec is the only object under test
                // that the threads share.
                QByteArray out;
                if (!codec->encode(text, out) || out != expected || codec->decode(out) != text)
                    ++wrong;
            }
        });
    }
    // Joining must come before the total is read. Destroying a thread that is still joinable would
    // also end the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
