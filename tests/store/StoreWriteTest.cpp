// Post: only the changed field bytes of the record reach the file, compared byte by byte
// against the file before; the edit-state rules; a read-only table.
#include "OtherProcessLock.h"
#include "StoreTestSupport.h"

#include "data/Errors.h"
#include "data/paradox/Codec.h"

#include <gmock/gmock.h>

using namespace sostavo;
using namespace sostavo::storetest;
using ::testing::HasSubstr;

namespace
{

const QString AllTypesFile = QStringLiteral("tipi.DB");

// One field of every kind the program can write, keyed on Codice.
fixture::TableSpec allTypes()
{
    fixture::TableSpec tableSpec;
    tableSpec.fileName = AllTypesFile;
    tableSpec.keyFields = 1;
    tableSpec.fields = {{"Codice", 'A', 5}, {"Testo", 'A', 10},  {"Corto", 'S', 0},    {"Lungo", 'I', 0},
                        {"Numero", 'N', 0}, {"Importo", '$', 0}, {"Decimale", '#', 2}, {"Data", 'D', 0},
                        {"Flag", 'L', 0},   {"Ora", 'T', 0},     {"Momento", '@', 0}};
    // The records differ only in their key and are already in key order, so K1, K2 and K3 stand at
    // chain positions 0, 1 and 2, the numbers the tests pass to expectedAfterWrite.
    for (const char* code : {"K1", "K2", "K3"}) {
        tableSpec.records.push_back({text(code), text("vecchio"), FieldValue::integer(5),
                                     FieldValue::integer(7), FieldValue::floating(1.5),
                                     FieldValue::floating(2.5),
                                     FieldValue::currency(Currency::fromCount(10000)),
                                     FieldValue::date({730000}), FieldValue::logical(false),
                                     FieldValue::time({1000}), FieldValue::timestamp({63000000000000.0})});
    }
    return tableSpec;
}

// The whole file as it must be after writing value into one field of the record at chain
// position record: the old file with exactly that field's bytes replaced.
QByteArray expectedAfterWrite(const QByteArray& before, const QString& tableName, int record,
                              const QString& fieldName, const FieldValue& value)
{
    // The layout is taken from the old bytes, so a caller must pass a complete table file, a
    // position inside its chain and the name of a field it has.
    const paradox::TableHeader header = paradox::parseHeader(before, before.size(), tableName);
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(header, before, tableName);
    const paradox::FieldDef& field = header.fields[static_cast<std::size_t>(header.fieldIndex(fieldName))];
    const auto codec = paradox::TextCodec::forHeader(header);
    QByteArray expected = before;
    // The start is the record's offset in the file plus the field's offset within the record; for
    // K2 that is offsets[1] + field.offset. The new bytes come from encodeField, so the comparison
    // shows where a Post writes and that nothing else moves. Whether the value itself is right is
    // checked by reading it back.
    expected.replace(offsets[static_cast<std::size_t>(record)] + field.offset, field.width,
                     paradox::encodeField(field, value, *codec, tableName));
    return expected;
}

// value and readBack are separate because a field can give back something other than what was
// written: a ten-character text field returns "troppo lungo" as "troppo lun", and a currency
// written to Importo returns as a float.
struct FieldWrite {
    const char* field;
    FieldValue value;
    FieldValue readBack;
};

// Writes each value into the record found by key (fresh file each time) and checks the file.
void checkSingleFieldPosts(TableFolder& folder, const std::function<void()>& writeTable, const QString& file,
                           const FieldValue& key, int chainPosition, const std::vector<FieldWrite>& writes)
{
    for (const FieldWrite& w : writes) {
        SCOPED_TRACE(w.field);
        // Each write starts from a newly written file, so the comparison sees one change and not
        // those of earlier entries.
        writeTable();
        const QByteArray before = folder.bytes(file);
        {
            auto table = folder.open(file);
            // The table is open without IndexFieldNames, so the search goes by the primary key and
            // the key passed in must be a value of its first field.
            ASSERT_TRUE(table->FindKey(key));
            table->Edit();
            table->WriteField(QString::fromUtf8(w.field), w.value);
            EXPECT_EQ(folder.bytes(file), before) << "nothing is written before Post";
            table->Post();
            EXPECT_FALSE(table->IsEditing());
            EXPECT_EQ(table->ReadField(QString::fromUtf8(w.field)), w.readBack);
        }
        const QByteArray after = folder.bytes(file);
        // An entry whose value equals the stored one would leave the file as it was and still
        // match the expected bytes; this check makes such an entry fail.
        EXPECT_FALSE(differences(before, after).empty());
        EXPECT_EQ(after,
                  expectedAfterWrite(before, file, chainPosition, QString::fromUtf8(w.field), w.value));

        // A second open takes the values from the file, so this read does not depend on what the
        // first table held in memory.
        auto reopened = folder.open(file);
        ASSERT_TRUE(reopened->FindKey(key));
        EXPECT_EQ(reopened->ReadField(QString::fromUtf8(w.field)), w.readBack);
    }
}

} // namespace

TEST(StorePost, WritesOnlyTheBytesOfTheChangedField)
{
    TableFolder folder;
    // Currency counts are in ten-thousandths: -199900 is -19.99 and 220000 is 22. Importo takes
    // either a float or a currency and reads back as a float, while Decimale reads back as a
    // currency.
    const std::vector<FieldWrite> writes = {
        {"Testo", text("nuovo"), text("nuovo")},
        {"Testo", text("troppo lungo"), text("troppo lun")},
        {"Testo", FieldValue(), FieldValue()},
        {"Corto", FieldValue::integer(-22), FieldValue::integer(-22)},
        {"Lungo", FieldValue::integer(100000), FieldValue::integer(100000)},
        {"Numero", FieldValue::floating(122.0), FieldValue::floating(122.0)},
        {"Importo", FieldValue::floating(19.99), FieldValue::floating(19.99)},
        {"Importo", FieldValue::currency(Currency::fromCount(-199900)), FieldValue::floating(-19.99)},
        {"Decimale", FieldValue::currency(Currency::fromCount(220000)),
         FieldValue::currency(Currency::fromCount(220000))},
        {"Data", FieldValue::date({736695}), FieldValue::date({736695})},
        {"Flag", FieldValue::logical(true), FieldValue::logical(true)},
        {"Ora", FieldValue::time({37800000}), FieldValue::time({37800000})},
    };
    checkSingleFieldPosts(
        folder, [&] { folder.write(allTypes()); }, AllTypesFile, text("K2"), 1, writes);
}

TEST(StorePost, WritesOnlyTheChangedFieldOfARealSample)
{
    TableFolder folder;
    const QString file = QStringLiteral("TypSammlung.DB");
    // The values must differ from those stored in the sample's record, or the check for a changed
    // file fails. Field names pass through fromUtf8, which the umlaut in Währung depends on.
    const std::vector<FieldWrite> writes = {
        {"Integer kurz", FieldValue::integer(22), FieldValue::integer(22)},
        {"Integer lang", FieldValue::integer(-7), FieldValue::integer(-7)},
        {"Währung", FieldValue::floating(12.34), FieldValue::floating(12.34)},
        {"BCD", FieldValue::currency(Currency::fromCount(1234567)),
         FieldValue::currency(Currency::fromCount(1234567))},
        {"Datum", FieldValue::date({736695}), FieldValue::date({736695})},
        {"Logisch", FieldValue::logical(false), FieldValue::logical(false)},
    };
    // "Zweite Zeile" is the last record in key order ("AAA…", "Erste…", "Fünfter…", "Null…", "Zweite…").
    checkSingleFieldPosts(
        folder, [&] { folder.copySample(QStringLiteral("celebithil__Rparadox/TypSammlung.DB")); }, file,
        text("Zweite Zeile"), 4, writes);
}

TEST(StorePost, AValueThatDoesNotFitWritesNothingAndKeyFieldsAreRefused)
{
    TableFolder folder;
    folder.write(allTypes());
    const QByteArray before = folder.bytes(AllTypesFile);
    auto table = folder.open(AllTypesFile);

    EXPECT_THROW(table->WriteField(QStringLiteral("Testo"), text("x")), StoreError) << "not in edit state";
    table->Edit();
    // 40000 is above 32767, the most a signed 16-bit field can hold. The refusal comes at
    // WriteField and not at Post, and the edited record keeps its old 5.
    EXPECT_THROW(table->WriteField(QStringLiteral("Corto"), FieldValue::integer(40000)), StoreError);
    EXPECT_EQ(table->ReadField(QStringLiteral("Corto")), FieldValue::integer(5));
    EXPECT_THROW(table->WriteField(QStringLiteral("Codice"), text("K9")), StoreError);
    // Both writes were refused, so the edited record still equals the stored one; Post has nothing
    // to write and simply ends the edit.
    table->Post();
    EXPECT_FALSE(table->IsEditing());
    EXPECT_EQ(folder.bytes(AllTypesFile), before);
}

TEST(StorePost, LeavesOtherRecordsAsTheyAreOnDiskAndRefusesAStaleRecord)
{
    TableFolder folder;
    folder.write(allTypes());
    const QByteArray original = folder.bytes(AllTypesFile);
    auto table = folder.open(AllTypesFile, QStringLiteral("Codice"));

    // Another program changes K3 after we read the file: a Post on K2 must not undo that.
    const QByteArray patched =
        expectedAfterWrite(original, AllTypesFile, 2, QStringLiteral("Testo"), text("altrui"));
    {
        // WriteOnly truncates the file and the whole patched content goes in. The inner scope
        // closes it, which flushes the bytes to the file before the table posts.
        QFile file(folder.filePath(AllTypesFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(patched);
    }
    ASSERT_TRUE(table->FindKey(text("K2")));
    table->Edit();
    table->WriteField(QStringLiteral("Numero"), FieldValue::floating(-2.5));
    table->Post();
    // The expectation starts from patched, not original: K3 keeps "altrui" while K2 gets the new
    // number. Had Post written back all that was read at opening, K3 would show "vecchio" again.
    EXPECT_EQ(
        folder.bytes(AllTypesFile),
        expectedAfterWrite(patched, AllTypesFile, 1, QStringLiteral("Numero"), FieldValue::floating(-2.5)));

    // ...but K3 itself is no longer what we read: writing it would mix two versions of it.
    ASSERT_TRUE(table->FindKey(text("K3")));
    // Edit and WriteField still succeed on the stale record. The clash surfaces only at Post, and
    // the edit then stays open with its value unwritten.
    table->Edit();
    table->WriteField(QStringLiteral("Lungo"), FieldValue::integer(1));
    const QByteArray beforeRefused = folder.bytes(AllTypesFile);
    EXPECT_THROW(table->Post(), StoreError);
    EXPECT_TRUE(table->IsEditing());
    EXPECT_EQ(folder.bytes(AllTypesFile), beforeRefused);
}

// A preview: the checks of the bracket without its hold, posts that later reads see (a Refresh
// among them) and that never reach the file, each reported with its decoded values.
TEST(StorePreview, PostsStayInMemoryThroughRefreshUntilTheBracketEnds)
{
    TableFolder folder;
    folder.write(allTypes());
    const QByteArray before = folder.bytes(AllTypesFile);
    auto table = folder.open(AllTypesFile, QStringLiteral("Codice"));
    std::vector<RecordChange> changes;
    table->ObserveChanges([&](const RecordChange& change) { changes.push_back(change); });

    // Memory mode is switched on before the bracket opens, and the bracket then takes no lock:
    // another process can still lock the file, as the check after it shows.
    table->KeepWritesInMemory();
    table->BeginExclusiveWrite({QStringLiteral("Testo"), QStringLiteral("Lungo")});
    EXPECT_TRUE(anotherProcessCanLock(folder.filePath(AllTypesFile)));
    ASSERT_TRUE(table->FindKey(text("K2")));
    table->Edit();
    // Lungo is written first although Testo comes first in the table; the change report must list
    // them in table order all the same.
    table->WriteField(QStringLiteral("Lungo"), FieldValue::integer(99));
    table->WriteField(QStringLiteral("Testo"), text("nuovo"));
    table->Post();
    ASSERT_TRUE(table->FindKey(text("K3")));
    table->Edit();
    table->WriteField(QStringLiteral("Lungo"), FieldValue::integer(1));
    table->Refresh(); // posts the pending edit, and keeps both records as posted
    table->FlushWrites();
    ASSERT_TRUE(table->FindKey(text("K2")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Lungo")), FieldValue::integer(99));
    EXPECT_EQ(table->ReadField(QStringLiteral("Testo")), text("nuovo"));
    ASSERT_TRUE(table->FindKey(text("K3")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Lungo")), FieldValue::integer(1));
    EXPECT_EQ(folder.bytes(AllTypesFile), before);

    // One change per record posted: the explicit Post of K2, then the post that Refresh made of
    // K3. FlushWrites adds none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].table, AllTypesFile);
    EXPECT_EQ(changes[0].key,
              (std::vector<std::pair<QString, FieldValue>>{{QStringLiteral("Codice"), text("K2")}}));
    ASSERT_EQ(changes[0].fields.size(), 2u); // in the order of the table's fields
    EXPECT_EQ(changes[0].fields[0].field, QStringLiteral("Testo"));
    EXPECT_EQ(changes[0].fields[0].before, text("vecchio"));
    EXPECT_EQ(changes[0].fields[0].after, text("nuovo"));
    EXPECT_EQ(changes[0].fields[1].field, QStringLiteral("Lungo"));
    EXPECT_EQ(changes[0].fields[1].before, FieldValue::integer(7));
    EXPECT_EQ(changes[0].fields[1].after, FieldValue::integer(99));
    EXPECT_EQ(changes[1].key.front().second, text("K3"));

    // The end of the bracket gives the file's values back and Post writes again.
    table->EndExclusiveWrite();
    table->ObserveChanges({});
    table->Refresh();
    ASSERT_TRUE(table->FindKey(text("K2")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Lungo")), FieldValue::integer(7));
    table->Edit();
    table->WriteField(QStringLiteral("Lungo"), FieldValue::integer(5));
    table->Post();
    // Built from the bytes before the preview with only Lungo changed to 5, so any leftover of the
    // previewed "nuovo" in K2 or of the 1 in K3 would fail here.
    EXPECT_EQ(folder.bytes(AllTypesFile),
              expectedAfterWrite(before, AllTypesFile, 1, QStringLiteral("Lungo"), FieldValue::integer(5)));
    EXPECT_EQ(changes.size(), 2u);
}

// What happens to a changed, unchanged or cancelled edit when the cursor moves on.
TEST(StoreEditState, PendingEditIsWrittenBackOnlyIfChanged)
{
    struct Move {
        const char* name;
        std::function<void(TableStore&)> apply;
    };
    const Move moves[] = {
        {"Next", [](TableStore& t) { t.Next(); }},
        {"First", [](TableStore& t) { t.First(); }},
        {"FindKey", [](TableStore& t) { t.FindKey(text("K3")); }},
        {"Refresh", [](TableStore& t) { t.Refresh(); }},
    };
    enum class Edit { Changed, SameValue, Cancelled };

    for (const Move& move : moves) {
        // Four moves by three kinds of edit make twelve runs, each in a new folder with a new
        // file, so none sees another's write.
        for (const Edit edit : {Edit::Changed, Edit::SameValue, Edit::Cancelled}) {
            SCOPED_TRACE(std::string(move.name) + " after edit " + std::to_string(static_cast<int>(edit)));
            TableFolder folder;
            folder.write(allTypes());
            const QByteArray before = folder.bytes(AllTypesFile);
            auto table = folder.open(AllTypesFile, QStringLiteral("Codice"));
            ASSERT_TRUE(table->FindKey(text("K2")));
            table->Edit();
            table->Edit(); // no effect while editing
            // 7 is the value allTypes() stores, so SameValue goes through WriteField without
            // changing the record.
            table->WriteField(QStringLiteral("Lungo"), FieldValue::integer(edit == Edit::SameValue ? 7 : 99));
            EXPECT_EQ(table->ReadField(QStringLiteral("Lungo")),
                      FieldValue::integer(edit == Edit::SameValue ? 7 : 99))
                << "reads in edit state come from the edited record";
            if (edit == Edit::Cancelled) {
                table->Cancel();
                EXPECT_EQ(table->ReadField(QStringLiteral("Lungo")), FieldValue::integer(7));
            }
            move.apply(*table);
            EXPECT_FALSE(table->IsEditing());

            // Read while the table is still open: the move itself must have written the edit, not
            // the table's destruction.
            const QByteArray after = folder.bytes(AllTypesFile);
            if (edit == Edit::Changed)
                EXPECT_EQ(after, expectedAfterWrite(before, AllTypesFile, 1, QStringLiteral("Lungo"),
                                                    FieldValue::integer(99)));
            else
                EXPECT_EQ(after, before);
        }
    }
}

TEST(StoreEditState, DestroyingOrClosingTheTableDropsThePendingEdit)
{
    TableFolder folder;
    folder.write(allTypes());
    const QByteArray before = folder.bytes(AllTypesFile);
    {
        // The inner scope destroys the table while an edit is pending. Code that wants the value
        // kept has to call Post or move the cursor first.
        auto table = folder.open(AllTypesFile);
        table->Edit();
        table->WriteField(QStringLiteral("Testo"), text("perso"));
    }
    EXPECT_EQ(folder.bytes(AllTypesFile), before);

    auto table = folder.open(AllTypesFile);
    table->Edit();
    table->WriteField(QStringLiteral("Testo"), text("perso"));
    table->SetActive(false);
    EXPECT_FALSE(table->IsEditing());
    EXPECT_EQ(folder.bytes(AllTypesFile), before);
}

TEST(StoreReadOnly, OpensAndReadsButRefusesPostWithTheRecordLeftInEditState)
{
    TableFolder folder;
    folder.write(allTypes());
    const QString path = folder.filePath(AllTypesFile);
    makeReadOnly(path);
    if (readOnlyIsIgnored(path))
        GTEST_SKIP() << "the read-only attribute does not stop this user (wine as root)";
    const QByteArray before = folder.bytes(AllTypesFile);

    // Declared between folder and table: locals are destroyed in reverse order, so the table goes
    // first, then this guard, and only then the folder.
    WithoutWriteRights unprivileged(folder.path());
    auto table = folder.open(AllTypesFile, QStringLiteral("Codice"));
    ASSERT_TRUE(table->FindKey(text("K2")));
    EXPECT_EQ(table->ReadField(QStringLiteral("Testo")), text("vecchio"));
    table->Refresh();

    table->Edit();
    table->WriteField(QStringLiteral("Testo"), text("vecchio"));
    table->Post(); // nothing changed: nothing to write, no error
    EXPECT_FALSE(table->IsEditing());

    table->Edit();
    table->WriteField(QStringLiteral("Testo"), text("nuovo"));
    // A try block stands in place of EXPECT_THROW because the message is checked as well: it must
    // contain the table's file name in quotes and the Italian word for writing.
    try {
        table->Post();
        ADD_FAILURE() << "Post on a read-only file succeeded";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"tipi.DB\""));
        EXPECT_THAT(error.what(), HasSubstr("scrittura"));
    }
    EXPECT_TRUE(table->IsEditing());
    // The failed Post keeps the edited value, so reads still give "nuovo" while the file holds
    // "vecchio".
    EXPECT_EQ(table->ReadField(QStringLiteral("Testo")), text("nuovo"));
    EXPECT_THROW(table->Next(), StoreError) << "the changed record is written back first, and fails again";
    EXPECT_TRUE(table->IsEditing());
    EXPECT_EQ(folder.bytes(AllTypesFile), before);
}
