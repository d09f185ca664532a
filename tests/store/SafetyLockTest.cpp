// Exclusive writing against other programs: a second process holding any file of the table's
// family (or the engine's directory lock files) refuses BeginExclusiveWrite before anything is
// written; stale lock files that nobody holds neither block nor get touched; while the bracket is
// held, no other process can lock any file of the family.
#include "OtherProcessLock.h"
#include "StoreTestSupport.h"

#include "data/Errors.h"
#include "support/HelperProcess.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace sostavo::storetest
{
namespace
{

using ::testing::HasSubstr;

// Builds a throwaway table folder, lets a second process hold or probe files in it, and checks how
// BeginExclusiveWrite and the calls after it behave. The tests start from writeMgartFamily, which
// lays out the table, its companions and the decoys. Edits go in through replaceFirstCode, between
// BeginExclusiveWrite and EndExclusiveWrite. folderBytes takes a snapshot of the folder before and
// after, so a stray file or a changed byte shows up, while anotherProcessCanLock tells from
// outside which files are held.
const QString Mgart = QStringLiteral("mgart.DB");
// The field announced to BeginExclusiveWrite is the same one replaceFirstCode writes, so the two
// change together.
const QStringList FieldsToWrite{QStringLiteral("CodiceIva")};

// Files of the mgart family (names in the mixed case real folders have), and files that only
// look related: a lock on those must not matter.
const QStringList FamilyFiles{QStringLiteral("MGART.PX"), QStringLiteral("mgart.MB"),
                              QStringLiteral("Mgart.VAL"), QStringLiteral("MGART.YG1"),
                              QStringLiteral("mgart.Y03")};
// Each name misses the family by one detail: another extension, a longer base name, a different
// base name, or a further extension after a family one.
const QStringList Decoys{QStringLiteral("mgart.TV"), QStringLiteral("mgartx.PX"), QStringLiteral("other.DB"),
                         QStringLiteral("mgart.PX.bak")};

// Replaces whatever the file held, since WriteOnly truncates. A failed ASSERT returns from this
// helper alone; the calling test is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// mgart with three articles under code 20, its family and the decoys.
void writeMgartFamily(const TableFolder& folder)
{
    fixture::TableSpec tableSpec = fixture::mgartTable();
    for (const char* code : {"A1", "A2", "A3"})
        tableSpec.records.push_back(
            fixture::makeRecord(tableSpec, {{"Codice", text(code)},
                                            {"CodiceIva", text("20")},
                                            {"Prezzounitario", FieldValue::floating(10)}}));
    folder.write(tableSpec);
    // The companions are plain filler, 4096 equal bytes, not real index or memo files. Opening and
    // writing the table must therefore work without making sense of their contents.
    for (const QString& name : FamilyFiles + Decoys)
        writeFile(folder.filePath(name), QByteArray(4096, '\x11'));
}

// Maps file name to content, so comparing two results catches created, deleted and altered files
// at once. Hidden and system files are listed too, because a lock or temporary file could be one
// of those. Subfolders are not entered.
std::map<QString, QByteArray> folderBytes(const TableFolder& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        files[it.fileName()] = folder.bytes(it.fileName());
    }
    return files;
}

// Changes the first record from 20 to 22. It opens no bracket and flushes nothing itself: callers
// hold the table first, and the change reaches the disk through a later call such as FlushWrites
// or EndExclusiveWrite.
void replaceFirstCode(ParadoxTable& table)
{
    table.First();
    table.Edit();
    table.WriteField(QStringLiteral("CodiceIva"), text("22"));
    table.Post();
}

// One lock for the second process to take, with the range in fcntl terms: start 0 and length 0
// mean the whole file, however long it is. expected is the part of the error text that differs
// from case to case.
struct HeldFile {
    const char* file;
    short type;
    off_t start;
    off_t length;
    const char* expected;
    bool bsdFlock = false;
};

class RefusedWhileHeld : public ::testing::TestWithParam<HeldFile>
{
};

TEST_P(RefusedWhileHeld, BeforeAnythingIsWrittenAndNamingTheFile)
{
    const HeldFile held = GetParam();
    TableFolder folder;
    writeMgartFamily(folder);
    const QString heldName = QString::fromLatin1(held.file);
    // The engine's lock files are not part of what writeMgartFamily creates. They have to exist
    // before the snapshot below, or they would count as files the refusal had created.
    if (!QFileInfo::exists(folder.filePath(heldName)))
        writeFile(folder.filePath(heldName), QByteArray(512, '\0'));
    const auto before = folderBytes(folder);

    OtherProcessLock other(folder.filePath(heldName), held.type, held.start, held.length, held.bsdFlock);
    ASSERT_TRUE(other.holding());
    // Opening stands outside the try block: a lock held elsewhere must not stop the table from
    // being opened, just from being written.
    auto table = folder.open(Mgart);
    try {
        table->BeginExclusiveWrite(FieldsToWrite);
        ADD_FAILURE() << "another process holds " << held.file;
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Tabella \"mgart.DB\""));
        EXPECT_THAT(error.what(), HasSubstr(held.expected));
        EXPECT_THAT(error.what(), HasSubstr(qPrintable(QDir::toNativeSeparators(folder.filePath(heldName)))));
        EXPECT_THAT(error.what(), HasSubstr("chiudere il gestionale su tutti i computer e riprovare"));
    }
    for (const QString& name : QStringList{Mgart} + FamilyFiles) {
        // The held file is skipped because the other process still has it. With mgart.MB held,
        // five of the six files are probed; with PDOXUSRS.LCK held, all six are.
        if (name != heldName) {
            EXPECT_TRUE(anotherProcessCanLock(folder.filePath(name))) << "a refusal leaves nothing locked";
        }
    }
    // Compared before the other process stops, because the write further down changes the table on
    // purpose.
    EXPECT_EQ(folderBytes(folder), before);

    // Once the other program is gone the same handle goes ahead.
    other.stop();
    table->BeginExclusiveWrite(FieldsToWrite);
    replaceFirstCode(*table);
    table->EndExclusiveWrite();
    // Walks a freshly opened handle, so the values come from the file and not from what the
    // writing handle remembers.
    EXPECT_EQ(walk(*folder.open(Mgart), QStringLiteral("CodiceIva")),
              (QStringList{QStringLiteral("22"), QStringLiteral("20"), QStringLiteral("20")}));
}

// Read locks refuse as well as write locks, and a lock on a single byte is as good as one on the
// whole file, so the check has to cover the full range of each file. The engine's lock files get a
// message of their own about the data folder.
INSTANTIATE_TEST_SUITE_P(
    SafetyLock, RefusedWhileHeld,
    ::testing::Values(
        HeldFile{"MGART.PX", F_WRLCK, 0, 0, "è in uso da un altro programma"},
        // a reader that locks one byte of the table, as the engine does for a record
        HeldFile{"mgart.DB", F_RDLCK, 0x900, 1, "è in uso da un altro programma"},
        HeldFile{"Mgart.VAL", F_RDLCK, 0, 0, "è in uso da un altro programma"},
        HeldFile{"mgart.MB", F_WRLCK, 100, 4, "è in uso da un altro programma"},
        HeldFile{"MGART.YG1", F_WRLCK, 0, 0, "è in uso da un altro programma"},
        // programs that only take BSD flocks
        HeldFile{"mgart.DB", F_RDLCK, 0, 0, "è in uso da un altro programma", true},
        HeldFile{"MGART.PX", F_WRLCK, 0, 0, "è in uso da un altro programma", true},
        HeldFile{"PDOXUSRS.LCK", F_WRLCK, 0x40, 1, "il gestionale sta usando la cartella dei dati"},
        HeldFile{"paradox.lck", F_RDLCK, 0, 1, "il gestionale sta usando la cartella dei dati"}));

TEST(SafetyLock, StaleLockFilesNeitherBlockNorAreTouched)
{
    TableFolder folder;
    writeMgartFamily(folder);
    writeFile(folder.filePath(QStringLiteral("PDOXUSRS.LCK")), QByteArray("\x01\x02 stale session", 16));
    writeFile(folder.filePath(QStringLiteral("PARADOX.LCK")), QByteArray(64, '\x7f'));
    // Equal bytes would not reveal a lock file rewritten with the same content, so its
    // modification time is compared as well.
    const QDateTime lockTime = QFileInfo(folder.filePath(QStringLiteral("PDOXUSRS.LCK"))).lastModified();
    auto before = folderBytes(folder);

    auto table = folder.open(Mgart);
    table->BeginExclusiveWrite(FieldsToWrite);
    replaceFirstCode(*table);
    table->FlushWrites();
    table->EndExclusiveWrite();

    auto after = folderBytes(folder);
    // Proves that the edit reached the disk; without it the comparison below would also pass if
    // nothing had been written. The table is then taken out of both maps, leaving the files that
    // must be identical.
    EXPECT_NE(after[Mgart], before[Mgart]);
    after.erase(Mgart);
    before.erase(Mgart);
    EXPECT_EQ(after, before) << "no file created, changed or deleted besides the table";
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("PDOXUSRS.LCK"))).lastModified(), lockTime);
}

TEST(SafetyLock, KeepsEveryOtherProcessOutOfTheFamilyUntilTheEnd)
{
    TableFolder folder;
    writeMgartFamily(folder);
    auto table = folder.open(Mgart);
    const QStringList family = QStringList{Mgart} + FamilyFiles;

    table->BeginExclusiveWrite(FieldsToWrite);
    replaceFirstCode(*table);
    table->BeginExclusiveWrite({QStringLiteral("Prezzoivato")}); // more fields, same hold
    // Reading the table again goes through the held descriptor and does not drop the hold.
    table->Refresh();
    // The posted 22 must survive both the second BeginExclusiveWrite and the Refresh.
    EXPECT_EQ(table->ReadField(QStringLiteral("CodiceIva")), text("22"));
#ifdef Q_OS_WIN
    // Share mode 0 keeps this program's other handles out as well.
    EXPECT_THROW(walk(*folder.open(Mgart), QStringLiteral("CodiceIva")), StoreError);
#else
    EXPECT_EQ(walk(*folder.open(Mgart), QStringLiteral("CodiceIva")).first(), QStringLiteral("22"));
#endif
    // Probed after the walk above for a reason: with classic POSIX record locks, closing another
    // descriptor of the same file drops the locks of the whole process. The hold must outlast that
    // second handle being opened and closed.
    for (const QString& name : family)
        EXPECT_FALSE(anotherProcessCanLock(folder.filePath(name))) << qPrintable(name);
    for (const QString& name : Decoys)
        EXPECT_TRUE(anotherProcessCanLock(folder.filePath(name))) << qPrintable(name);

    // A single end releases the family although BeginExclusiveWrite ran twice: the calls are not
    // counted.
    table->EndExclusiveWrite();
    for (const QString& name : family)
        EXPECT_TRUE(anotherProcessCanLock(folder.filePath(name))) << qPrintable(name);

    // Closing the table, or dropping it, lets go as well.
    table->BeginExclusiveWrite(FieldsToWrite);
    table->SetActive(false);
    EXPECT_TRUE(anotherProcessCanLock(folder.filePath(Mgart)));
    table->SetActive(true);
    table->BeginExclusiveWrite(FieldsToWrite);
    table.reset();
    EXPECT_TRUE(anotherProcessCanLock(folder.filePath(Mgart)));
}

// Another Sostavo program holding the table (another window's run, say) is named as such: closing
// the invoicing program would not help.
TEST(SafetyLock, ATableAnotherSostavoHoldsIsSaidToBeItsNotTheInvoicingPrograms)
{
    TableFolder folder;
    writeMgartFamily(folder);
    auto table = folder.open(Mgart);
    {
        test::HelperProcess other(test::HelperProcess::HoldTable, {folder.filePath(Mgart)});
        ASSERT_EQ(other.readyLine(), "1");
        try {
            table->BeginExclusiveWrite(FieldsToWrite);
            ADD_FAILURE() << "another Sostavo holds the table";
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), HasSubstr("Tabella \"mgart.DB\": la tabella è in uso da un altro "
                                                "programma di Sostavo (test_store"));
            EXPECT_THAT(error.what(), HasSubstr(qPrintable(QStringLiteral("processo %1;").arg(other.pid()))));
            EXPECT_THAT(error.what(), HasSubstr("attendere che finisca quello che sta facendo e riprovare"));
            EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("gestionale")));
        }
    }
    // Gone, it leaves no mark: the next hold is this program's.
    table->BeginExclusiveWrite(FieldsToWrite);
    table->EndExclusiveWrite();

    // Held by the invoicing program (no Sostavo mark), the refusal says to close that.
    test::HelperProcess invoicing(test::HelperProcess::HoldAlone, {folder.filePath(Mgart)});
    if (invoicing.readyLine() == "1") {
        try {
            table->BeginExclusiveWrite(FieldsToWrite);
            ADD_FAILURE() << "another program holds the table";
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), HasSubstr("chiudere il gestionale su tutti i computer e riprovare"));
        }
    }
}

TEST(SafetyLock, FamilyFilesThatMayNotBeWrittenAreHeldForReading)
{
    TableFolder folder;
    writeMgartFamily(folder);
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // When run as root, the bracket below works as another user, who needs write permission on the
    // table itself. The two companions made read-only next are what the test is about.
    QFile::setPermissions(folder.filePath(Mgart), everyone | QFileDevice::WriteOwner |
                                                      QFileDevice::WriteGroup | QFileDevice::WriteOther);
    makeReadOnly(folder.filePath(QStringLiteral("MGART.PX")));
    makeReadOnly(folder.filePath(QStringLiteral("Mgart.VAL")));
    auto table = folder.open(Mgart);
    {
        // The scope limits the reduced rights to taking the hold and editing. The destructor
        // restores the user before the probes run.
        WithoutWriteRights unprivileged(folder.path());
        table->BeginExclusiveWrite(FieldsToWrite);
        replaceFirstCode(*table);
    }
    EXPECT_FALSE(anotherProcessCanLock(folder.filePath(QStringLiteral("MGART.PX"))));
    EXPECT_FALSE(anotherProcessCanLock(folder.filePath(QStringLiteral("Mgart.VAL"))));
    table->EndExclusiveWrite();
    EXPECT_TRUE(anotherProcessCanLock(folder.filePath(QStringLiteral("MGART.PX"))));
}

// Both handles live in one process, where classic POSIX record locks do not conflict with each
// other, so the exclusion cannot rest on those alone.
TEST(SafetyLock, TwoHandlesOnOneTableExcludeEachOther)
{
    TableFolder folder;
    writeMgartFamily(folder);
    auto first = folder.open(Mgart);
    auto second = folder.open(Mgart);
    first->BeginExclusiveWrite(FieldsToWrite);
    EXPECT_THROW(second->BeginExclusiveWrite(FieldsToWrite), StoreError);
    first->EndExclusiveWrite();
    // No end is called for this hold: second is destroyed before the folder and lets go then.
    EXPECT_NO_THROW(second->BeginExclusiveWrite(FieldsToWrite));
}

} // namespace
} // namespace sostavo::storetest
