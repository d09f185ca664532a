// Writes through the store into password-protected tables, copies of the real samples and tables
// that pxlib writes protected (an independent writer), checked by pxlib, which decrypts them on
// its own: the written fields hold the new values and nothing else of the records moved, and the
// file changed in exactly one byte for each plain byte that changed, at the place that carries it.
#include "store/StoreTestSupport.h"

#include "data/Errors.h"
#include "data/PasswordSource.h"
#include "data/paradox/Crypt.h"
#include "pxlib/PxlibReader.h"

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <deque>
#include <set>

using namespace sostavo;
using namespace sostavo::storetest;
using sostavo::test::PxlibReader;

namespace
{

// Writes with pxlib a table protected by password: Id I, Nome A20, Prezzo N, rows records
// (Id n, "riga n", n * 1.5) over several blocks.
void writeWithPxlib(const QString& path, const char* password, int rows)
{
    pxdoc_t* doc = PX_new();
    // Fatal assertions return from the function they stand in, so this one must return void. Its
    // caller carries on after such a failure.
    ASSERT_NE(doc, nullptr);
    // pxlib frees the field list and names with the document, from its own allocator.
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 3 * sizeof(pxfield_t), "fields"));
    const struct {
        const char* name;
        char type;
        int length;
    } layout[] = {{"Id", pxfLong, 4}, {"Nome", pxfAlpha, 20}, {"Prezzo", pxfNumber, 8}};
    for (int i = 0; i < 3; ++i) {
        fields[i].px_fname = PX_strdup(doc, layout[i].name);
        fields[i].px_ftype = layout[i].type;
        fields[i].px_flen = layout[i].length;
        fields[i].px_fdc = 0;
    }
    ASSERT_EQ(PX_create_file(doc, fields, 3, path.toLocal8Bit().constData(), pxfFileTypNonIndexDB), 0);
    ASSERT_EQ(PX_set_parameter(doc, "password", password), 0);
    ASSERT_EQ(PX_set_parameter(doc, "tablename", "listino"), 0);
    // The fields lie one after the other as in the layout: Id at 0, Nome at 4, Prezzo at 24, 32
    // bytes in all. The offsets below are written by hand, so a change to the layout has to be
    // made there too.
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int n = 1; n <= rows; ++n) {
        record.fill('\0');
        QByteArray name = QByteArrayLiteral("riga ") + QByteArray::number(n);
        PX_put_data_long(doc, record.data(), 4, n);
        PX_put_data_alpha(doc, record.data() + 4, 20, name.data());
        PX_put_data_double(doc, record.data() + 24, 8, n * 1.5);
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}

// Keeps pxlib's order, and a record it cannot read still takes its place as an empty array, so an
// index means the same record in every list made here.
std::vector<QByteArray> pxlibRecords(const PxlibReader& px)
{
    std::vector<QByteArray> records;
    for (int r = 0; r < px.recordCount(); ++r)
        records.push_back(px.record(r));
    return records;
}

// One field to change. Positions count from zero, so record 4 is the fifth row and is reached with
// four calls of Next.
struct FieldWrite {
    int record; // position in the chain
    const char* field;
    FieldValue value;
};

// Whether pxlib reads value in the field (A, N, $, S, I) of record.
::testing::AssertionResult pxlibReads(const PxlibReader& px, const QByteArray& record,
                                      const paradox::FieldDef& field, const FieldValue& value)
{
    // The offset comes from our own parse of the header while the bytes come from pxlib, so a
    // right value also shows that both agree on where the field lies.
    const char* data = record.constData() + field.offset;
    switch (field.type) {
    case paradox::FieldType::Alpha: {
        // The readers used here are opened without a target encoding, so pxlib returns the stored
        // bytes as they are and the expected text is turned into bytes for the comparison.
        const auto text = px.alpha(data, field.width);
        if (text && *text == value.asText().toLatin1())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pxlib reads " << (text ? text->toStdString() : "NULL");
    }
    case paradox::FieldType::Number:
    case paradox::FieldType::Money: {
        const auto number = px.doubleValue(data, 8);
        // Compared without tolerance, since the 8 bytes of the field hold a whole double. In the
        // failure messages of the numeric types a NULL shows as -1.
        if (number && *number == value.asFloat())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pxlib reads " << (number ? *number : -1.0);
    }
    case paradox::FieldType::Short: {
        const auto number = px.shortValue(data, 2);
        if (number && *number == value.asInteger())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pxlib reads " << (number ? *number : -1);
    }
    case paradox::FieldType::Long: {
        const auto number = px.longValue(data, 4);
        if (number && *number == value.asInteger())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pxlib reads " << (number ? *number : -1);
    }
    default:
        // An unhandled type fails instead of passing unchecked, so a case that writes another type
        // needs its own branch here.
        return ::testing::AssertionFailure() << "no check for this field type";
    }
}

// AtOnce activates the table and ends each change with Post. InARun makes the same changes between
// BeginExclusiveWrite and FlushWrites with EndExclusiveWrite. The file must pass the same checks
// either way.
enum class Mode { AtOnce, InARun };

// Writes the fields through the store, at once or as a run does, and checks the file with pxlib.
void writeAndCheck(TableFolder& folder, const QString& fileName, const char* password,
                   const std::vector<FieldWrite>& writes, Mode mode)
{
    // The raw, still encrypted bytes, taken before the store touches the file. They serve twice:
    // to work out where the records lie, and to find which file bytes changed.
    const QByteArray before = folder.bytes(fileName);
    const PxlibReader pxBefore(folder.filePath(fileName));
    const std::vector<QByteArray> recordsBefore = pxlibRecords(pxBefore);
    {
        // The table lives in its own block, so it is destroyed before the file is read again for
        // the checks.
        auto table = std::make_unique<ParadoxTable>(folder.alias(), fileName, QString());
        table->UsePasswords(std::make_shared<FixedPassword>(QString::fromLatin1(password)));
        // Has one name for each write, so names can repeat: the table written by pxlib gives Nome,
        // Prezzo, Prezzo, Nome. The names are UTF-8 literals, some with accented letters such as
        // Währung, hence fromUtf8.
        QStringList fields;
        for (const FieldWrite& w : writes)
            fields << QString::fromUtf8(w.field);
        if (mode == Mode::InARun)
            table->BeginExclusiveWrite(fields);
        else
            table->SetActive(true);
        for (const FieldWrite& w : writes) {
            // Each write finds its record again from the start, so it does not depend on where the
            // previous one left the table, and two writes to one record are two separate edits.
            table->First();
            for (int i = 0; i < w.record; ++i)
                table->Next();
            table->Edit();
            table->WriteField(QString::fromUtf8(w.field), w.value);
            table->Post();
        }
        if (mode == Mode::InARun) {
            table->FlushWrites();
            table->EndExclusiveWrite();
        }
    }
    const QByteArray after = folder.bytes(fileName);
    // The writes must happen in place. The comparison byte by byte and the record offsets, worked
    // out from the old contents, make sense only if the size stays the same.
    ASSERT_EQ(after.size(), before.size());

    const auto word = paradox::passwordWord(QByteArrayView(password));
    // The password callback ignores its arguments and gives the word computed from the case's
    // password, so the header can be parsed without a password source.
    const paradox::TableHeader header = paradox::parseHeader(
        before, before.size(), fileName, [word](const paradox::TableHeader&, const paradox::TextCodec&) {
            return std::optional<std::uint32_t>(word);
        });
    // As large as the whole file, so that a position in the decrypted copy can be used as a
    // position in the file.
    QByteArray plain(before.size(), '\0');
    paradox::decryptDataBlocks(header, before, reinterpret_cast<unsigned char*>(plain.data()), fileName);
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(header, plain, fileName);

    const PxlibReader pxAfter(folder.filePath(fileName));
    const std::vector<QByteArray> recordsAfter = pxlibRecords(pxAfter);
    ASSERT_EQ(recordsAfter.size(), recordsBefore.size());
    // From here on, index r is taken as the same record in our offsets and in pxlib's lists, so
    // the counts have to match.
    ASSERT_EQ(offsets.size(), recordsBefore.size());
    // Every plain byte that changed lies in a written field, and one file byte carries it.
    std::set<qsizetype> carriers;
    for (std::size_t r = 0; r < recordsBefore.size(); ++r) {
        for (int j = 0; j < header.recordSize; ++j) {
            if (recordsBefore[r][j] == recordsAfter[r][j])
                continue;
            // Looks for a write to this very record whose field covers byte j. In the table
            // written by pxlib, a write to Nome accounts for bytes 4 to 23 and one to Prezzo for
            // bytes 24 to 31.
            const bool written = std::any_of(writes.begin(), writes.end(), [&](const FieldWrite& w) {
                const auto& f =
                    header.fields[static_cast<std::size_t>(header.fieldIndex(QString::fromUtf8(w.field)))];
                return static_cast<std::size_t>(w.record) == r && j >= f.offset && j < f.offset + f.width;
            });
            EXPECT_TRUE(written) << "record " << r << " byte " << j;
            // Gives the place and the value of the file byte that must carry the new plain byte.
            // The place is taken from the result, not assumed to be that of the plain byte.
            const paradox::FileByte carrier = paradox::encryptedByteAt(
                header, offsets[r] + j, static_cast<unsigned char>(recordsAfter[r][j]));
            EXPECT_EQ(static_cast<unsigned char>(after.at(carrier.offset)), carrier.value);
            carriers.insert(static_cast<qsizetype>(carrier.offset));
        }
    }
    // If nothing had been written, both sets below would be empty and equal, and the comparison
    // would pass without proving anything.
    EXPECT_FALSE(carriers.empty());
    const std::vector<qsizetype> changed = differences(before, after);
    // Equality checks both directions: no byte outside the carriers moved, the file's header
    // included, and every carrier really differs from before.
    EXPECT_EQ(std::set<qsizetype>(changed.begin(), changed.end()), carriers);
    for (const FieldWrite& w : writes) {
        SCOPED_TRACE(w.field);
        const auto& f =
            header.fields[static_cast<std::size_t>(header.fieldIndex(QString::fromUtf8(w.field)))];
        // Read from the finished file, so a case must not write two different values to the same
        // field of the same record.
        EXPECT_TRUE(pxlibReads(pxAfter, recordsAfter[static_cast<std::size_t>(w.record)], f, w.value));
    }
    EXPECT_TRUE(pxAfter.messages().isEmpty()) << pxAfter.messages().join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(ProtectedTablesVsPxlib, AWriteChangesOnlyTheFileBytesThatCarryTheWrittenFields)
{
    // Each case names a file, how to put it in the folder, its password and the writes. Positions
    // count from zero: 199 in the last case is the last of its 200 rows, which held "riga 200"
    // before.
    const struct {
        const char* what;
        QString fileName;
        std::function<void(TableFolder&)> put;
        const char* password;
        std::vector<FieldWrite> writes;
    } cases[] = {
        {"level 5, engine-written",
         QStringLiteral("encrypted.db"),
         [](TableFolder& f) { f.copySample(QStringLiteral("leonhad__paradoxdriver/encrypt/encrypted.db")); },
         "123",
         {{0, "Text", text("Primo valore")}, {2, "Text", text("Tre")}}},
        {"level 3.5, engine-written",
         QStringLiteral("encrypted35.db"),
         [](TableFolder& f) {
             f.copySample(QStringLiteral("leonhad__paradoxdriver/encrypt/encrypted35.db"));
         },
         "123",
         {{1, "B", text("Secondo")}, {1, "A", FieldValue::floating(3.25)}}},
        {"level 7, keyed, records over two chunks",
         QStringLiteral("TypSammlung_encrypted.DB"),
         [](TableFolder& f) {
             f.copySample(QStringLiteral("../paradox-protected/cran__Rparadox/TypSammlung_encrypted.DB"));
         },
         "rparadox",
         {{0, "Währung", FieldValue::floating(12.5)},
          {0, "Integer lang", FieldValue::integer(77)},
          {3, "Integer kurz", FieldValue::integer(-4)},
          {4, "Währung", FieldValue::floating(-0.75)}}},
        {"written by pxlib, several blocks",
         QStringLiteral("listino.db"),
         [](TableFolder& f) { writeWithPxlib(f.filePath(QStringLiteral("listino.db")), "Segreto7", 200); },
         "Segreto7",
         {{4, "Nome", text("quinta")},
          {4, "Prezzo", FieldValue::floating(99.25)},
          {70, "Prezzo", FieldValue::floating(0.5)},
          {199, "Nome", text("ultima riga")}}},
    };
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::AtOnce, Mode::InARun}) {
            SCOPED_TRACE(std::string(c.what) + (mode == Mode::AtOnce ? ", at once" : ", in a run"));
            // A new folder for each mode, so that both start from the untouched table and not from
            // what the other mode wrote.
            TableFolder folder;
            c.put(folder);
            writeAndCheck(folder, c.fileName, c.password, c.writes, mode);
        }
    }
}

TEST(ProtectedTablesVsPxlib, ATableWhosePasswordChangedAsksForTheNewOne)
{
    // Asked once while the header keeps its word; a file written again under another password
    // asks again, and a password that no longer matches is refused.
    class Answers : public PasswordSource
    {
      public:
        // Handed out from the front, one for each question. Once they run out the source answers
        // nothing, and asked still counts the question.
        std::deque<QString> answers;
        int asked = 0;
        std::optional<QString> passwordFor(const QString& tableName) override
        {
            EXPECT_EQ(tableName, QStringLiteral("listino.db"));
            ++asked;
            if (answers.empty())
                return std::nullopt;
            QString next = answers.front();
            answers.pop_front();
            return next;
        }
    };
    TableFolder folder;
    const QString path = folder.filePath(QStringLiteral("listino.db"));
    writeWithPxlib(path, "uno", 10);
    auto answers = std::make_shared<Answers>();
    // The first answer opens the table, the second is the old password offered for the rewritten
    // file, and the third is the right one for it.
    answers->answers = {QStringLiteral("uno"), QStringLiteral("uno"), QStringLiteral("due")};
    ParadoxTable table(folder.alias(), QStringLiteral("listino.db"), QString());
    table.UsePasswords(answers);
    table.SetActive(true);
    // Neither reading again nor closing and reopening may ask a second time while the file is
    // unchanged, so the count stays at one.
    table.Refresh();
    table.SetActive(false);
    table.SetActive(true);
    EXPECT_EQ(answers->asked, 1);

    // Same name, rows and contents as before, under another password: what the table remembers no
    // longer fits the file.
    QFile::remove(path);
    writeWithPxlib(path, "due", 10);
    try {
        // Takes the second answer, "uno", which no longer fits. The refusal must reach the caller
        // as a StoreError with this exact text, and a read that succeeds is reported as a failure.
        table.Refresh();
        ADD_FAILURE() << "read with the old password";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Password errata per la tabella \"listino.db\"."));
    }
    EXPECT_EQ(answers->asked, 2);
    // The refusal must not stick: the same table object asks again, gets "due" and reads the new
    // file. The row count and the first name show that the contents were decrypted with it.
    table.Refresh();
    EXPECT_EQ(answers->asked, 3);
    EXPECT_EQ(table.RecordCount(), 10);
    EXPECT_EQ(table.ReadField(QStringLiteral("Nome")), text("riga 1"));
}
