// Password-protected tables in the codec: the word a password gives, the decryption of the real
// protected samples (two are patched copies of plain samples: decrypted they must be those files
// again), the place of each byte, and the headers that are refused with or without a password.
#include "data/Errors.h"
#include "data/paradox/Codec.h"
#include "data/paradox/Crypt.h"

#include <QFile>
#include <gtest/gtest.h>

#include <set>

using namespace sostavo;
using namespace sostavo::paradox;

namespace
{

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing sample is recorded as a failure but does not stop the test: the caller goes on
    // with an empty array.
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing sample " << path.toStdString();
    return f.readAll();
}

QByteArray sample(const char* relativePath)
{
    return readFile(QStringLiteral(SOSTAVO_SAMPLES_DIR "/") + QString::fromLatin1(relativePath));
}

QByteArray protectedSample(const char* relativePath)
{
    return readFile(QStringLiteral(SOSTAVO_PROTECTED_DIR "/") + QString::fromLatin1(relativePath));
}

// The protected samples with their passwords (PROVENANCE.md beside them), in the two folders.
struct ProtectedSample {
    QByteArray file;
    const char* name;
    const char* password;
};

// The files are read again at each call, so a test may loop over the list without sharing bytes
// with another test.
std::vector<ProtectedSample> protectedSamples()
{
    return {
        {sample("leonhad__paradoxdriver/encrypt/encrypted.db"), "encrypted.db", "123"},
        {sample("leonhad__paradoxdriver/encrypt/encrypted35.db"), "encrypted35.db", "123"},
        {protectedSample("leonhad__paradoxdriver/encryptedmemo.db"), "encryptedmemo.db", "123"},
        {protectedSample("cran__Rparadox/TypSammlung_encrypted.DB"), "TypSammlung_encrypted.DB", "rparadox"},
        {protectedSample("cran__Rparadox/empty_encrypted.db"), "empty_encrypted.db", "rparadox"},
    };
}

// Builds a query that gives the same word whatever table asks. An empty optional stands for a
// password that was asked for and not given, which differs from a word of 0.
PasswordQuery answering(std::optional<std::uint32_t> word)
{
    return [word](const TableHeader&, const TextCodec&) { return word; };
}

PasswordQuery withPassword(const char* password)
{
    return answering(passwordWord(QByteArrayView(password)));
}

// Returns the error's text, or an empty string when nothing was thrown, so one comparison covers
// both refusals and successes. Exceptions of other types pass through and fail the test.
QString storeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StoreError& e) {
        return e.text();
    }
    return {};
}

QByteArray decrypted(const QByteArray& file, const TableHeader& header)
{
    // The output is as long as the whole file, header included, because decrypted bytes keep their
    // file offsets: byte n here is compared with byte n of the plain table.
    QByteArray plain(file.size(), '\0');
    decryptDataBlocks(header, file, reinterpret_cast<unsigned char*>(plain.data()), QStringLiteral("t.DB"));
    return plain;
}

} // namespace

TEST(CodecCrypt, APasswordGivesTheWordItsTablesHold)
{
    // Fixed words pin the password computation down. It has to agree with the words already stored
    // in existing tables, so a change that only agreed with itself would still fail here.
    const struct {
        const char* password;
        std::uint32_t word;
    } cases[] = {
        {"123", 0x0A25E09A},
        {"rparadox", 0x8848F16E},
        {"x", 0x3C81B221},
        {"Segreto7", 0xF73F5D27},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordWord(QByteArrayView(c.password)), c.word) << c.password;
    // case matters, and an empty password gives no word at all
    EXPECT_NE(passwordWord("segreto7"), passwordWord("Segreto7"));
    EXPECT_EQ(passwordWord(""), 0u);

    // Checks the same computation against real headers: the word parseHeader reports must be the
    // one computed from the sample's password.
    for (const ProtectedSample& s : protectedSamples()) {
        SCOPED_TRACE(s.name);
        const TableHeader h =
            parseHeader(s.file, s.file.size(), QString::fromLatin1(s.name), withPassword(s.password));
        EXPECT_EQ(h.passwordWord, passwordWord(QByteArrayView(s.password)));
    }
}

TEST(CodecCrypt, PatchedSamplesDecryptToTheirPlainOriginals)
{
    // The two copies were made from the plain tables: the same bytes once decrypted, save the
    // header's words; their memo files likewise, whole.
    const struct {
        const char* plain;
        const char* protectedCopy;
        const char* plainMemo;
        const char* protectedMemo;
    } cases[] = {
        {"celebithil__Rparadox/TypSammlung.DB", "cran__Rparadox/TypSammlung_encrypted.DB",
         "celebithil__Rparadox/TypSammlung.MB", "cran__Rparadox/TypSammlung_encrypted.MB"},
        {"celebithil__Rparadox/empty.db", "cran__Rparadox/empty_encrypted.db",
         "celebithil__Rparadox/empty.mb", "cran__Rparadox/empty_encrypted.mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protectedCopy);
        const QByteArray plain = sample(c.plain);
        const QByteArray cipher = protectedSample(c.protectedCopy);
        const TableHeader h =
            parseHeader(cipher, cipher.size(), QStringLiteral("t.DB"), withPassword("rparadox"));
        const QByteArray opened = decrypted(cipher, h);
        // Stops here on a length mismatch, since the comparisons below index both arrays with the
        // same offsets.
        ASSERT_EQ(opened.size(), plain.size());
        EXPECT_EQ(opened.sliced(h.headerSize), plain.sliced(h.headerSize));
        // Collects the offsets rather than failing at the first one, so that a failure shows
        // exactly which header bytes differ.
        std::set<qsizetype> headerDifferences;
        for (qsizetype i = 0; i < h.headerSize; ++i)
            if (opened[i] != plain[i])
                headerDifferences.insert(i);
        // These are the two four-byte places of the password word, at 0x25 and 0x5C. The sets must
        // be equal, so a ninth differing byte fails the test, and so does one of these eight being
        // the same in both files.
        EXPECT_EQ(headerDifferences, (std::set<qsizetype>{0x25, 0x26, 0x27, 0x28, 0x5C, 0x5D, 0x5E, 0x5F}));

        const QByteArray memo = sample(c.plainMemo);
        const QByteArray memoCipher = protectedSample(c.protectedMemo);
        ASSERT_EQ(memo.size(), memoCipher.size());
        // The loop below handles whole chunks only; a remainder would make its last step read and
        // write past the end of the arrays.
        ASSERT_EQ(memo.size() % CryptChunkSize, 0);
        QByteArray memoOpened(memo.size(), '\0');
        QByteArray memoAgain(memo.size(), '\0');
        for (qsizetype at = 0; at < memo.size(); at += CryptChunkSize) {
            const auto* in = reinterpret_cast<const unsigned char*>(memoCipher.constData()) + at;
            auto* out = reinterpret_cast<unsigned char*>(memoOpened.data()) + at;
            // Memo chunks take a key made from the password word alone, so each chunk of the file
            // is decrypted with the same key, without the header or the chunk's position.
            decryptChunk(memoChunkKey(h.passwordWord), in, out);
            // Encrypts the chunk just decrypted into a third buffer, which must equal the
            // protected file: this shows that the two functions undo each other, not only that
            // decryption gives the right text.
            encryptChunk(memoChunkKey(h.passwordWord), out,
                         reinterpret_cast<unsigned char*>(memoAgain.data()) + at);
        }
        EXPECT_EQ(memoOpened, memo);
        EXPECT_EQ(memoAgain, memoCipher);
    }
}

TEST(CodecCrypt, EachPlainByteIsCarriedByOneFileByteOfItsChunk)
{
    // Encrypting the decrypted blocks byte by byte gives every protected sample back, each plain
    // byte from one file byte of its own chunk, which decrypts byte by byte to it again.
    for (const ProtectedSample& s : protectedSamples()) {
        SCOPED_TRACE(s.name);
        const TableHeader h =
            parseHeader(s.file, s.file.size(), QString::fromLatin1(s.name), withPassword(s.password));
        const QByteArray plain = decrypted(s.file, h);
        // The header is copied as it stands and the rest starts as zeros, to be filled from the
        // single bytes the loop encrypts.
        QByteArray again = s.file.first(h.headerSize);
        again.resize(s.file.size(), '\0');
        // Marks the file bytes already used. The loop makes one step for each byte after the
        // header, so if no offset is taken twice, none is left out either.
        std::vector<bool> carried(static_cast<std::size_t>(s.file.size()), false);
        for (qsizetype at = h.headerSize; at < s.file.size(); ++at) {
            const FileByte cipher = encryptedByteAt(h, at, static_cast<unsigned char>(plain[at]));
            // Chunks are counted from the end of the header, not from the start of the file.
            // Integer division rounds down to the chunk's start: the byte 5 places into the second
            // chunk gives the header size plus one chunk.
            const qsizetype chunk = h.headerSize + (at - h.headerSize) / CryptChunkSize * CryptChunkSize;
            // These two bounds must hold before the offset is used as an index into carried and
            // again.
            ASSERT_GE(cipher.offset, chunk);
            ASSERT_LT(cipher.offset, chunk + CryptChunkSize);
            ASSERT_FALSE(carried[static_cast<std::size_t>(cipher.offset)]);
            carried[static_cast<std::size_t>(cipher.offset)] = true;
            // The way back is checked twice: the offset alone through plainOffsetOf, then offset
            // and value together through plainByteAt.
            EXPECT_EQ(plainOffsetOf(h, cipher.offset), at);
            const FileByte back = plainByteAt(h, cipher.offset, cipher.value);
            EXPECT_EQ(back.offset, at);
            EXPECT_EQ(back.value, static_cast<unsigned char>(plain[at]));
            again.data()[cipher.offset] = static_cast<char>(cipher.value);
        }
        EXPECT_EQ(again, s.file);
    }
}

TEST(CodecCrypt, AProtectedTableOpensOnlyWithItsMasterPassword)
{
    const QString protectedText = QStringLiteral(
        "La tabella \"t.DB\" è protetta da password: per aprirla serve la sua password principale, "
        "che non è stata data.");
    const QString wrongText = QStringLiteral("Password errata per la tabella \"t.DB\".");
    const QString auxiliaryText = QStringLiteral(
        "La tabella \"t.DB\" ha anche password ausiliarie, che questo programma non gestisce: si possono "
        "aprire solo tabelle protette dalla sola password principale (le password ausiliarie si tolgono con "
        "Paradox).");
    const QString disagreeText =
        QStringLiteral("La tabella \"t.DB\" non può essere usata: le due copie del codice della password "
                       "nell'intestazione (byte 0x25 e 0x5C) non coincidono.");
    const std::uint32_t word = passwordWord("123");
    // Stores the word with its lowest byte first, as the header holds it: 0x0A25E09A for "123"
    // becomes 9A E0 25 0A.
    const auto setWord = [](QByteArray& file, int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const QByteArray level5 = sample("leonhad__paradoxdriver/encrypt/encrypted.db");
    const QByteArray level35 = sample("leonhad__paradoxdriver/encrypt/encrypted35.db");

    // An empty patch leaves the sample as it is, and an empty query means nobody can be asked. No
    // answer gives the "protected" text, while an empty password is an answer, the word 0, and
    // counts as wrong. The half-right case flips bit 16, turning 0x0A25E09A into 0x0A24E09A: the
    // low half still matches, so a test of that half alone would let it through.
    const struct {
        const char* what;
        QByteArray file;
        std::function<void(QByteArray&)> patch;
        PasswordQuery password;
        QString error; // empty: opens
    } cases[] = {
        {"level 5, its password", level5, {}, withPassword("123"), {}},
        {"level 3.5, its password", level35, {}, withPassword("123"), {}},
        {"no password asked", level5, {}, {}, protectedText},
        {"none given", level5, {}, answering(std::nullopt), protectedText},
        {"wrong password", level5, {}, withPassword("1234"), wrongText},
        {"wrong on level 3.5", level35, {}, withPassword("321"), wrongText},
        {"empty password", level5, {}, withPassword(""), wrongText},
        {"the key half right, the check half wrong", level5, {}, answering(word ^ 0x00010000), wrongText},
        {"auxiliary passwords", level5, [](QByteArray& f) { f[0x3D] = 1; }, withPassword("123"),
         auxiliaryText},
        {"the word at 0x25 too",
         level5,
         [&](QByteArray& f) { setWord(f, 0x25, word); },
         withPassword("123"),
         {}},
        {"another word at 0x25", level5, [&](QByteArray& f) { setWord(f, 0x25, word + 1); },
         withPassword("123"), disagreeText},
        {"the word at 0x25 only",
         level5,
         [&](QByteArray& f) {
             // The word is moved to 0x25 and the place at 0x5C cleared. The table must still open:
             // a zero there counts as no copy, not as a copy that disagrees.
             setWord(f, 0x25, word);
             setWord(f, 0x5C, 0);
         },
         withPassword("123"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Patches a copy, so that the cases sharing one sample do not see each other's changes.
        QByteArray file = c.file;
        if (c.patch)
            c.patch(file);
        EXPECT_EQ(storeErrorOf([&] { parseHeader(file, file.size(), QStringLiteral("t.DB"), c.password); }),
                  c.error);
    }
}

TEST(CodecCrypt, BlocksCutShortOfAChunkAreRefused)
{
    const QByteArray file = sample("leonhad__paradoxdriver/encrypt/encrypted.db");
    // The header is parsed from the whole file, so the error expected below can come only from the
    // decryption of the blocks.
    const TableHeader h = parseHeader(file, file.size(), QStringLiteral("t.DB"), withPassword("123"));
    // One byte less is enough to leave the last chunk incomplete.
    const QByteArray cut = file.first(file.size() - 1);
    QByteArray plain(cut.size(), '\0');
    EXPECT_EQ(
        storeErrorOf([&] {
            decryptDataBlocks(h, cut, reinterpret_cast<unsigned char*>(plain.data()), QStringLiteral("t.DB"));
        }),
        QStringLiteral("La tabella \"t.DB\" è danneggiata: i blocchi cifrati non finiscono con la fine del "
                       "file (file troncato)."));
}
