// Damaged and unfriendly surroundings: files shorter than their header says, a read-only table,
// a read-only folder, and a disk that refuses a write (whole or in part). Each gives a clear
// error or works, and no byte of the books is lost or half-written.
#include "StoreTestSupport.h"

#include "data/Errors.h"

#include <QDirIterator>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

namespace sostavo::storetest
{
namespace
{

using ::testing::AnyOf;
using ::testing::HasSubstr;

const QString Mgart = QStringLiteral("mgart.DB");

// mgart in 1 KB blocks with enough articles for several blocks; every article under code 20.
fixture::TableSpec mgartSpec()
{
    fixture::TableSpec tableSpec = fixture::mgartTable();
    tableSpec.blockSizeKb = 1;
    for (int i = 0; i < 40; ++i)
        tableSpec.records.push_back(fixture::makeRecord(
            tableSpec, {{"Codice", FieldValue::text(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')))},
                        {"CodiceIva", text("20")},
                        {"Prezzounitario", FieldValue::floating(10 + i)},
                        {"Prezzoivato", FieldValue::floating(12 + i)}}));
    return tableSpec;
}

QStringList folderListing(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        names << it.next();
    names.sort();
    return names;
}

TEST(SafetyDamaged, AFileShorterThanItsHeaderSaysIsRefusedClearlyAndLeftAlone)
{
    TableFolder folder;
    folder.write(mgartSpec());
    const QByteArray whole = folder.bytes(Mgart);
    ASSERT_GT(whole.size(), 0x800 + 3 * 1024);
    const qsizetype cuts[] = {
        0, 0x20, 0x57, 0x100, 0x7FF, 0x800 + 10, 0x800 + 1024 + 500, whole.size() - 1024};
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        {
            QFile file(folder.filePath(Mgart));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(whole.left(cut));
        }
        ParadoxTable table(folder.alias(), Mgart, QStringLiteral("Codice"));
        try {
            table.SetActive(true);
            ADD_FAILURE() << "a table cut to " << cut << " bytes opened";
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), HasSubstr("\"mgart.DB\""));
            EXPECT_THAT(error.what(), AnyOf(HasSubstr("danneggiata"), HasSubstr("troppo corto")));
        }
        EXPECT_FALSE(table.Active());
        EXPECT_EQ(folder.bytes(Mgart), whole.left(cut));
    }
}

TEST(SafetyDamaged, AReadOnlyTableIsRefusedBeforeAnythingIsWritten)
{
    TableFolder folder;
    folder.write(mgartSpec());
    makeReadOnly(folder.filePath(Mgart));
    if (readOnlyIsIgnored(folder.filePath(Mgart)))
        GTEST_SKIP() << "the read-only attribute does not stop this user (wine as root)";
    const QByteArray before = folder.bytes(Mgart);

    WithoutWriteRights unprivileged(folder.path());
    auto table = folder.open(Mgart, QStringLiteral("Codice"));
    try {
        table->BeginExclusiveWrite({QStringLiteral("CodiceIva")});
        ADD_FAILURE() << "a read-only table was taken for writing";
    } catch (const StoreError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Tabella \"mgart.DB\""));
        EXPECT_THAT(error.what(), HasSubstr("accesso in scrittura negato"));
    }
    EXPECT_EQ(table->ReadField(QStringLiteral("CodiceIva")), text("20")) << "still readable";
    EXPECT_EQ(folder.bytes(Mgart), before);
}

TEST(SafetyDamaged, AReadOnlyFolderIsNoObstacleBecauseNothingIsCreatedInIt)
{
    TableFolder folder;
    folder.write(mgartSpec());
    // The table itself is writable by everyone (the unprivileged user below keeps root's group).
    QFile::setPermissions(folder.filePath(Mgart), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                      QFileDevice::ReadOther | QFileDevice::WriteOther);
    const QStringList listing = folderListing(folder.path());
    {
        // The folder stays root's, readable and searchable by everyone, writable by nobody else.
        WithoutWriteRights unprivileged(folder.path());
        auto table = folder.open(Mgart, QStringLiteral("Codice"));
        table->BeginExclusiveWrite({QStringLiteral("CodiceIva")});
        table->Edit();
        table->WriteField(QStringLiteral("CodiceIva"), text("22"));
        table->Post();
        table->FlushWrites();
        table->EndExclusiveWrite();
    }
    EXPECT_EQ(folderListing(folder.path()), listing);
    EXPECT_EQ(walk(*folder.open(Mgart, QStringLiteral("Codice")), QStringLiteral("CodiceIva")).first(),
              QStringLiteral("22"));
}

#ifndef Q_OS_WIN
// Windows has no file-size limit to play the full disk with (RLIMIT_FSIZE is POSIX): there the
// refused writes are tried through a stand-in FileIo by the journal's tests.

// A disk that takes no byte at or past `limit` (the file-size limit refuses such writes, and
// shortens one that crosses it, as a full disk or an exhausted quota would).
class DiskRefusingFrom
{
  public:
    explicit DiskRefusingFrom(rlim_t limit)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~DiskRefusingFrom()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(SafetyDamaged, ADiskThatRefusesAWriteLeavesTheRecordWhollyAsItWas)
{
    // CodiceIva (offset 70, A3: "20" becomes "31") and Prezzoivato (offset 81, $: its first bytes
    // change): one span from 70 to at least 82. Outside a run Post writes at once and keeps the
    // edit when the disk refuses; during a run (the table held) the write comes with the batch.
    struct Refusal {
        const char* what;
        int limitInRecord;
    };
    for (const bool held : {false, true}) {
        for (const Refusal refusal :
             {Refusal{"the whole write", 0}, Refusal{"the first byte of the span", 70},
              Refusal{"the second byte", 71}, Refusal{"the middle of the span", 81},
              Refusal{"the second field's second byte", 82}}) {
            SCOPED_TRACE(testing::Message() << refusal.what << (held ? ", held" : ""));
            TableFolder folder;
            folder.write(mgartSpec());
            const QByteArray before = folder.bytes(Mgart);
            auto table = folder.open(Mgart, QStringLiteral("Codice"));
            ASSERT_TRUE(table->FindKey(text("A020")));
            const qsizetype recordOffset = before.indexOf(table->currentRecordBytes().toByteArray());
            ASSERT_GT(recordOffset, 0x800);

            if (held)
                table->BeginExclusiveWrite({QStringLiteral("CodiceIva"), QStringLiteral("Prezzoivato")});
            const auto edit = [&] {
                table->Edit();
                table->WriteField(QStringLiteral("CodiceIva"), text("31"));
                table->WriteField(QStringLiteral("Prezzoivato"), FieldValue::floating(99.5));
            };
            edit();
            try {
                DiskRefusingFrom disk(static_cast<rlim_t>(recordOffset + refusal.limitInRecord));
                table->Post();
                table->FlushWrites();
                ADD_FAILURE() << "the refused write went unnoticed";
            } catch (const StoreError& error) {
                EXPECT_THAT(error.what(), HasSubstr("scrittura nel file"));
                EXPECT_THAT(error.what(), HasSubstr("non riuscita"));
                EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("in parte")));
            }
            EXPECT_EQ(folder.bytes(Mgart), before) << "no byte of the record written";
            if (held) {
                // The batch is gone; the table reads the file again and the record is as before.
                table->Refresh();
                ASSERT_TRUE(table->FindKey(text("A020")));
                EXPECT_EQ(table->ReadField(QStringLiteral("CodiceIva")), text("20"));
                edit();
            } else {
                EXPECT_TRUE(table->IsEditing()) << "the edit waits, unwritten";
            }

            // Space again: the same edit goes in whole.
            table->Post();
            table->FlushWrites();
            table->EndExclusiveWrite();
            auto fresh = folder.open(Mgart, QStringLiteral("Codice"));
            ASSERT_TRUE(fresh->FindKey(text("A020")));
            EXPECT_EQ(fresh->ReadField(QStringLiteral("CodiceIva")), text("31"));
            EXPECT_EQ(fresh->ReadField(QStringLiteral("Prezzoivato")), FieldValue::floating(99.5));
            for (const qsizetype at : differences(before, folder.bytes(Mgart))) {
                EXPECT_GE(at, recordOffset + 70);
                EXPECT_LT(at, recordOffset + 89);
            }
        }
    }
}
#endif

} // namespace
} // namespace sostavo::storetest
