// The article list file: the lists users bring from a spreadsheet or an invoicing program read
// into their codes, and what is no such list refused with a text that names the file.
#include "run/ArticleListFile.h"

#include "data/Errors.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>

// Runs tables of byte strings through parseArticleList and compares the exact codes or the exact
// Italian refusal, then repeats the check through readArticleListFile with files in a temporary
// folder. The tests share refusalOf, which turns a thrown StoreError into its text, so refusals
// compare as plain strings. Input that a plain literal cannot carry comes from raw and utf16, and
// writeFile puts bytes on disk. PrintTo has to stand in the namespace of QString, since googletest
// finds it by argument-dependent lookup; the Qt macros keep that true when Qt is built inside a
// namespace.
QT_BEGIN_NAMESPACE
// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace sostavo::test
{
namespace
{

using namespace std::string_view_literals;

// For bytes with NULs inside: a QByteArray made from a plain literal ends at the first NUL, while
// a sv literal carries its length. "A\0001\0\n\0"sv is six bytes, A 00 1 00 0A 00, because an
// octal escape takes at most three digits.
QByteArray raw(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// text in UTF-16 of the given order, after its byte order mark.
QByteArray utf16(const QString& text, QStringEncoder::Encoding order)
{
    // An encoder made without the WriteBom flag emits no byte order mark, so the mark is put in
    // front by hand.
    QStringEncoder encoder(order);
    const QByteArray bom = order == QStringEncoder::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
    return bom + QByteArray(encoder.encode(text));
}

// The text of the StoreError that run throws; empty when it throws none.
QString refusalOf(const std::function<void()>& run)
{
    // Only StoreError is turned into text; another exception passes through and fails the test.
    try {
        run();
    } catch (const StoreError& e) {
        return e.text();
    }
    return {};
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, not the
// calling test. The file is flushed and closed when the QFile goes out of scope, so the caller can
// read it at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(ArticleListFile, ReadsTheCodesOfTheListsUsersMake)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList codes;
    };
    // The first literal is split after the BOM because a hex escape swallows every hex digit that
    // follows, and the C of "Codice" is one. Expected codes have outer spaces trimmed and inner
    // ones kept: " AB 12 " gives "AB 12". In the header case the code is the second column, so
    // "solo descrizione", which has no second column, adds nothing and only K1 remains.
    const Case cases[] = {
        {"Excel CSV: ';', BOM, CR LF, a header",
         "\xEF\xBB\xBF"
         "Codice;Descrizione;Prezzo\r\nA001;Vite 4x20;0,12\r\nA002;\"Dado; M4\";0,05\r\n",
         {"A001", "A002"}},
        {"TSV whose code is not in the first column",
         "Descrizione\tCodice\tPrezzo\nVite\tV-10\t1,5\nDado\tD-4\t0,2\n",
         {"V-10", "D-4"}},
        {"Windows-1252 accents in the header and in a code",
         "Descrizione articolo \xE8;Codice\r\nCaff\xE8 in grani;CAF\xC8-1\r\nT\xE8 verde;T-2\r\n",
         {"CAFÈ-1", "T-2"}},
        {"UTF-8 accents without BOM", "Codice\nCAFÈ\nPERÙ-2\n", {"CAFÈ", "PERÙ-2"}},
        {"quoted codes with spaces, the separator and a quote inside",
         "\"AB 12\",Vite\n  \" CD,3 \" ,Dado\n\"E\"\"F\",Tubo\n",
         {"AB 12", "CD,3", "E\"F"}},
        {"a quoted line break in another column",
         "Codice,Note\nA1,\"riga uno\r\nriga due\"\nA2,x\n",
         {"A1", "A2"}},
        {"one code per line, blank lines, lone CR, no last line end",
         "A1\n\n   \nA2\r\rA3\r\n\r\n AB 12 ",
         {"A1", "A2", "A3", "AB 12"}},
        {"UTF-16LE with BOM: Excel's Unicode text",
         utf16(QStringLiteral("Codice\tDescrizione\r\nÀ-1\tMela\r\nB2\tPera\r\n"), QStringEncoder::Utf16LE),
         {"À-1", "B2"}},
        {"UTF-16BE with BOM", utf16(QStringLiteral("X1\nX2\n"), QStringEncoder::Utf16BE), {"X1", "X2"}},
        {"duplicates kept once, where they first appear", "B\nA\n B \nA\nC\n", {"B", "A", "C"}},
        {"lines of separators and empty codes passed over", ";;\nX;1\n;2\n ; \nY;3\n", {"X", "Y"}},
        {"the header found whatever its case and spaces",
         "Descrizione; CODICE \nsolo descrizione\nVite;K1\n",
         {"K1"}},
        {"tab before ';'", "A;1\tx\nB;2\ty\n", {"A;1", "B;2"}},
        {"a separator inside quotes does not count", "\"A;1\",x\n\"B;2\",y\n", {"A;1", "B;2"}},
        {"a quote inside a code is kept", "12\" TUBO\nA\n", {"12\" TUBO", "A"}},
        {"a DOS text's Ctrl-Z at the end", "A1\r\nA2\r\n\x1A", {"A1", "A2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expectations run inside the lambda, so a refusal skips them; the check on the empty
        // refusal below then fails with the reason, and the remaining cases still run.
        const QString refusal = refusalOf([&] {
            const ArticleList list = parseArticleList(c.bytes, QStringLiteral("elenco.csv"));
            EXPECT_EQ(list.source, QStringLiteral("elenco.csv"));
            EXPECT_EQ(list.codes, c.codes);
        });
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    }
}

TEST(ArticleListFile, RefusesWhatIsNoListWithTheReason)
{
    const QString notText =
        QStringLiteral("Il file \"elenco.csv\" non è un elenco in formato testo: dal foglio di "
                       "calcolo, salvarlo come CSV o come testo.");
    const QString noCode = QStringLiteral("Il file \"elenco.csv\" non contiene nessun codice di articolo.");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal;
    };
    const Case cases[] = {
        {"empty", "", QStringLiteral("Il file \"elenco.csv\" è vuoto.")},
        {"a BOM only", "\xEF\xBB\xBF", QStringLiteral("Il file \"elenco.csv\" è vuoto.")},
        {"a workbook (.xlsx)", raw("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00[Content_Types].xml"sv),
         notText},
        {"a PDF",
         "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 4 >>\nstream\n\x01\x9C\x02\x03\nendstream\n",
         notText},
        {"UTF-16 without BOM", raw("A\0001\0\n\0"sv), notText},
        {"only blank lines and separators", "\r\n  \n;;\n", noCode},
        {"a header and nothing else", "Codice;Descrizione\r\n", noCode},
        {"a quote never closed", "A1\nA2\n\"A3;x\nA4\n",
         QStringLiteral("Il file \"elenco.csv\" ha delle virgolette aperte alla riga 3 e mai chiuse.")},
        {"larger than the limit", QByteArray(MaxArticleListFileSize + 1, 'A'),
         QStringLiteral("Il file \"elenco.csv\" è troppo grande per un elenco di articoli (oltre 64 MB).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Input wrongly accepted gives an empty string, which matches no expected text, so it
        // fails here too.
        EXPECT_EQ(refusalOf([&] { parseArticleList(c.bytes, QStringLiteral("elenco.csv")); }), c.refusal);
    }
}

TEST(ArticleListFile, ReadsAFileAsItsNameWithoutTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening a file for writing does not create its folder, so this one must exist first.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("export")));
    const QString path = dir.filePath(QStringLiteral("export/Articoli IVA 4.csv"));
    writeFile(path, "Codice;Descrizione\r\nPANE;Pane comune\r\nLATTE;Latte fresco\r\n");

    // The comparison covers source and codes together: the source loses "export/" but keeps the
    // spaces and the extension.
    EXPECT_EQ(readArticleListFile(path),
              (ArticleList{QStringLiteral("Articoli IVA 4.csv"), {"PANE", "LATTE"}}));
}

// Unlike the source of a list that was read, a refusal carries the whole path, even when it is the
// content that is refused, as with the workbook.
TEST(ArticleListFile, RefusesAFileThatCannotBeReadNamingItsPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Never written, so the path stays missing inside a folder that does exist.
    const QString missing = dir.filePath(QStringLiteral("manca.csv"));
    const QString binary = dir.filePath(QStringLiteral("listino.xlsx"));
    writeFile(binary, raw("PK\x03\x04\x14\x00\x06\x00"sv));

    const struct {
        QString path;
        QString refusal;
    } cases[] = {
        {missing, QStringLiteral("Il file \"%1\" non esiste.").arg(missing)},
        {dir.path(), QStringLiteral("Impossibile leggere il file \"%1\": è una cartella.").arg(dir.path())},
        {binary, QStringLiteral("Il file \"%1\" non è un elenco in formato testo: dal foglio di calcolo, "
                                "salvarlo come CSV o come testo.")
                     .arg(binary)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(refusalOf([&] { readArticleListFile(c.path); }), c.refusal);
    }
}

} // namespace
} // namespace sostavo::test
