// Password-protected tables through the store: refused without their master password, whatever
// the way in, with nothing written; a protected secondary index is not read; a journaled write
// keeps only file bytes (encrypted) in the journal, and its undo and its recovery put back every
// byte it changed and no other.
#include "StoreTestSupport.h"

#include "data/Errors.h"
#include "data/PasswordSource.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalFormat.h"
#include "data/journal/Rollback.h"
#include "data/journal/RunJournal.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace sostavo::storetest
{
namespace
{

// The tests compare whole table files byte for byte, each in a temporary folder of its own, so a
// stray write shows up even when the records still read the same. Passwords reach a table through
// UsePasswords before SetActive or BeginExclusiveWrite opens it, and storeErrorOf turns a refusal
// into text that is checked like any other value. The journal test takes three snapshots of one
// file (before the run, after it, after a later edit) and works out from them what a rollback must
// leave.
const QString Encrypted = QStringLiteral("encrypted.db");
const QString Sample = QStringLiteral("leonhad__paradoxdriver/encrypt/encrypted.db");

// Answers with no value at all, which is not the same as an empty password: the cases below expect
// "non è stata data" for nullopt and "Password errata" for an empty string.
class NoPassword : public PasswordSource
{
  public:
    std::optional<QString> passwordFor(const QString&) override { return std::nullopt; }
};

// An empty result means f returned normally, so success and refusal can share one EXPECT_EQ. Only
// StoreError is caught; another exception escapes and fails the test.
QString storeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StoreError& e) {
        return e.text();
    }
    return {};
}

// The table comes back with its password set but not yet open: the caller opens it with
// SetActive(true) or BeginExclusiveWrite.
std::unique_ptr<ParadoxTable> tableWith(const TableFolder& folder, const char* password)
{
    auto table = std::make_unique<ParadoxTable>(folder.alias(), Encrypted, QString());
    table->UsePasswords(std::make_shared<FixedPassword>(QString::fromLatin1(password)));
    return table;
}

// The keys of texts are zero-based positions in the walk, not key values of the table, which must
// already be open. The cursor moves in the loop's increment, so a record passed over by continue
// still keeps r and the cursor in step: with keys 0, 1 and 3, the third record is never put into
// Edit.
void writeTexts(ParadoxTable& table, const std::map<int, const char*>& texts)
{
    table.First();
    for (int r = 0; r < table.RecordCount(); ++r, table.Next()) {
        const auto change = texts.find(r);
        if (change == texts.end())
            continue;
        table.Edit();
        table.WriteField(QStringLiteral("Text"), text(change->second));
        table.Post();
    }
}

} // namespace

TEST(StoreProtected, ATableOpensOnlyWithItsMasterPasswordAndARefusalWritesNothing)
{
    const QString protectedText = QStringLiteral(
        "La tabella \"encrypted.db\" è protetta da password: per aprirla serve la sua password principale, "
        "che non è stata data.");
    const QString wrongText = QStringLiteral("Password errata per la tabella \"encrypted.db\".");
    const struct {
        const char* what;
        std::shared_ptr<PasswordSource> passwords;
        // Offset in the table file of the single byte replaced by patch before the table is
        // opened.
        int patchAt; // -1: none
        char patch;
        QString error; // empty: opens
    } cases[] = {
        {"its password", std::make_shared<FixedPassword>(QStringLiteral("123")), -1, 0, {}},
        {"no password source", nullptr, -1, 0, protectedText},
        {"the user gives up", std::make_shared<NoPassword>(), -1, 0, protectedText},
        {"a wrong password", std::make_shared<FixedPassword>(QStringLiteral("1234")), -1, 0, wrongText},
        {"an empty password", std::make_shared<FixedPassword>(QString()), -1, 0, wrongText},
        {"auxiliary passwords", std::make_shared<FixedPassword>(QStringLiteral("123")), 0x3D, 1,
         QStringLiteral(
             "La tabella \"encrypted.db\" ha anche password ausiliarie, che questo programma non "
             "gestisce: si possono aprire solo tabelle protette dalla sola password principale (le "
             "password ausiliarie si tolgono con Paradox).")},
        {"two words that disagree", std::make_shared<FixedPassword>(QStringLiteral("123")), 0x25, 0x11,
         QStringLiteral(
             "La tabella \"encrypted.db\" non può essere usata: le due copie del codice della password "
             "nell'intestazione (byte 0x25 e 0x5C) non coincidono.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableFolder folder;
        folder.copySample(Sample);
        // Both patched cases give the right password, so the refusal can come only from the
        // header. Writing 0x11 at 0x25 alters one copy of the password word and leaves the one at
        // 0x5C alone, which makes the two disagree.
        if (c.patchAt >= 0) {
            QByteArray bytes = folder.bytes(Encrypted);
            bytes[c.patchAt] = c.patch;
            QFile file(folder.filePath(Encrypted));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        // Taken after the patch, so the comparison at the end sees only what the opening attempts
        // did.
        const QByteArray before = folder.bytes(Encrypted);

        // Opened to read, and opened by a run under its hold, with the same answer.
        ParadoxTable reading(folder.alias(), Encrypted, QString());
        reading.UsePasswords(c.passwords);
        EXPECT_EQ(storeErrorOf([&] { reading.SetActive(true); }), c.error);
        EXPECT_EQ(reading.Active(), c.error.isEmpty());
        if (c.error.isEmpty()) {
            EXPECT_EQ(walk(reading, QStringLiteral("Text")),
                      (QStringList{"Value 1", "Value 2", "Value 3", "Last one"}));
            // The reading handle is closed before the second one asks for an exclusive hold on the
            // same file.
            reading.SetActive(false);
        }
        ParadoxTable run(folder.alias(), Encrypted, QString());
        run.UsePasswords(c.passwords);
        EXPECT_EQ(storeErrorOf([&] { run.BeginExclusiveWrite({QStringLiteral("Text")}); }), c.error);
        // Also reached when BeginExclusiveWrite has thrown, so ending a hold that was never
        // obtained must do no harm. No record is edited in any case, so the bytes must match even
        // where the table opened.
        run.EndExclusiveWrite();
        EXPECT_EQ(folder.bytes(Encrypted), before);
    }
}

TEST(StoreProtected, AProtectedSecondaryIndexRefusesTheWriteAsAnIndexItCannotRead)
{
    // CUSTOMER has a secondary index on City: a write of another field looks into it first.
    const QString customer = QStringLiteral("CUSTOMER.DB");
    // The pass with the index in clear is the control: same table, password and edit, so only the
    // index's protection can explain the refusal in the other pass.
    for (const bool indexProtected : {false, true}) {
        SCOPED_TRACE(indexProtected ? "index protected" : "index in clear");
        TableFolder folder;
        folder.copySample(QStringLiteral("leonhad__paradoxdriver/db/CUSTOMER.DB"));
        protectWithPassword(folder.filePath(customer), "Segreto7");
        if (indexProtected) {
            QFile index(folder.filePath(QStringLiteral("CUSTOMER.X06")));
            ASSERT_TRUE(index.open(QIODevice::ReadWrite));
            ASSERT_TRUE(index.seek(0x5C));
            const std::uint32_t word = paradox::passwordWord("Segreto7");
            // The word is stored low byte first: 0x12345678 would become 78 56 34 12. Only these
            // four header bytes change and the rest of the index stays as it was, so the refusal
            // rests on the header word alone.
            const char bytes[] = {char(word & 0xFF), char(word >> 8 & 0xFF), char(word >> 16 & 0xFF),
                                  char(word >> 24 & 0xFF)};
            ASSERT_EQ(index.write(bytes, 4), 4);
        }
        const QByteArray before = folder.bytes(customer);
        ParadoxTable table(folder.alias(), customer, QString());
        // The index was marked with this same password, so it is refused even though the password
        // that matches it is at hand.
        table.UsePasswords(std::make_shared<FixedPassword>(QStringLiteral("Segreto7")));
        // The whole write runs inside one call because the test does not fix which step refuses,
        // only the message and that the table file is unchanged.
        const QString error = storeErrorOf([&] {
            table.BeginExclusiveWrite({QStringLiteral("Street")});
            table.Edit();
            table.WriteField(QStringLiteral("Street"), text("Via Roma 1"));
            table.Post();
            table.FlushWrites();
        });
        table.EndExclusiveWrite();
        if (indexProtected) {
            EXPECT_EQ(error,
                      QStringLiteral("Tabella \"CUSTOMER.DB\": non è possibile stabilire quali campi "
                                     "comprende l'indice secondario nel file \"%1\" (l'indice è protetto "
                                     "da password), e la modifica potrebbe renderlo errato: nessuna tabella "
                                     "è stata modificata.")
                          .arg(QDir::toNativeSeparators(folder.filePath(QStringLiteral("CUSTOMER.X06")))));
            EXPECT_EQ(folder.bytes(customer), before);
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(table.ReadField(QStringLiteral("Street")), text("Via Roma 1"));
            EXPECT_NE(folder.bytes(customer), before);
        }
    }
}

TEST(StoreProtected, AJournaledWriteKeepsFileBytesAndIsPutBackByUndoAndByRecovery)
{
    // The four records lie in the first chunk of the block: their file bytes are mingled.
    const std::map<int, const char*> runTexts = {{0, "Primo"}, {1, "Secondo valore"}, {3, "Ultimo"}};
    // Both folders live to the end: a folder made after another was removed may take its identity
    // (under wine a folder's file index is the host's inode, which is used again), and with it
    // the journals of the other.
    std::map<RollbackMode, TableFolder> folders;
    for (const RollbackMode mode : {RollbackMode::Undo, RollbackMode::Recover}) {
        SCOPED_TRACE(mode == RollbackMode::Undo ? "undo" : "recovery");
        TableFolder& folder = folders[mode];
        folder.copySample(Sample);
        const QByteArray before = folder.bytes(Encrypted);
        {
            auto table = tableWith(folder, "123");
            table->BeginExclusiveWrite({QStringLiteral("Text")});
            // The journal is attached after the hold is taken and before the first edit, so that
            // it covers every change of the run. The table gets only a raw pointer; this
            // unique_ptr keeps the journal alive through the flush and the end of the hold.
            std::unique_ptr<RunJournal> journal =
                RunJournal::create(folder.path(), QStringLiteral("run"), {});
            table->JournalWrites(journal.get());
            writeTexts(*table, runTexts);
            table->FlushWrites();
            table->EndExclusiveWrite();
            if (mode == RollbackMode::Undo)
                journal->end(QStringLiteral("completed"), QString(), {});
            // else left open, as a run killed after its writes leaves it
        }
        const QByteArray after = folder.bytes(Encrypted);

        // The journal holds what the file held and holds, at the bytes that changed and no other.
        const std::vector<JournalSummary> journals = journalsOf(folder.path());
        ASSERT_EQ(journals.size(), 1u);
        QFile journalFile(journals[0].path);
        ASSERT_TRUE(journalFile.open(QIODevice::ReadOnly));
        const journal::Contents contents = journal::parse(journalFile.readAll());
        ASSERT_TRUE(contents.usable());
        // A set of single byte positions, so how the changes are cut into spans does not matter: a
        // span at offset 100 of length 3 adds 100, 101 and 102.
        std::set<qsizetype> journaled;
        for (const journal::Span& span : contents.spans) {
            EXPECT_EQ(contents.oldBytes(span), QByteArrayView(before).sliced(span.offset, span.length));
            EXPECT_EQ(contents.newBytes(span), QByteArrayView(after).sliced(span.offset, span.length));
            for (qsizetype i = 0; i < span.length; ++i)
                journaled.insert(static_cast<qsizetype>(span.offset) + i);
        }
        // Equality in both directions: a changed byte missing from the journal fails, and so does
        // a journaled byte that did not change. The helper also expects both files to have the
        // same size.
        const std::vector<qsizetype> changed = differences(before, after);
        EXPECT_EQ(journaled, std::set<qsizetype>(changed.begin(), changed.end()));
        if (mode == RollbackMode::Undo) {
            // Counts records, not bytes or spans: runTexts changes three of the four.
            EXPECT_EQ(journals[0].written.value(Encrypted).toInteger(), 3);
        }

        // Nothing touched the file after the interrupted run, so recovery must give back the first
        // snapshot exactly.
        if (mode == RollbackMode::Recover) {
            rollBackJournal(journals[0], folder.path(), RollbackMode::Recover);
            EXPECT_EQ(folder.bytes(Encrypted), before);
            continue;
        }
        // The record the run left alone, edited since: its bytes share the chunk with the run's,
        // and the undo keeps them.
        {
            // A plain edit with no exclusive hold and no journal, standing for later work by
            // someone else. The handle is dropped before the file is read again.
            auto table = tableWith(folder, "123");
            table->SetActive(true);
            writeTexts(*table, {{2, "Cambiato dopo"}});
        }
        const QByteArray edited = folder.bytes(Encrypted);
        rollBackJournal(journals[0], folder.path(), RollbackMode::Undo);
        // Start from the bytes before the run and keep each byte the later edit changed. With
        // before 10, after 20 and edited 20 the result is 10; with before 10, after 10 and edited
        // 30 it is 30; where both changed the byte (10, 20, 30) the later 30 stays.
        QByteArray expected = before;
        for (qsizetype i = 0; i < edited.size(); ++i)
            if (edited[i] != after[i])
                expected[i] = edited[i];
        EXPECT_EQ(folder.bytes(Encrypted), expected);
        // Equal bytes alone would not show that the mixed chunk still decrypts, so the table is
        // opened again with its password: the run's three records have their old texts and the
        // third keeps the later one.
        auto table = tableWith(folder, "123");
        table->SetActive(true);
        EXPECT_EQ(walk(*table, QStringLiteral("Text")),
                  (QStringList{"Value 1", "Value 2", "Cambiato dopo", "Last one"}));
    }
}

} // namespace sostavo::storetest
