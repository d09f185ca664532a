// A whole run on a real installation: refused before anything is written when a secondary index
// covers a field the run would write, when another program holds a table, or when the new code
// cannot be written in a table's code page; the exclusive bracket around each section's writes,
// and the flush before each summary.
#include "RunDatabase.h"

#include "data/store/WriteBracket.h"
#include "store/OtherProcessLock.h"
#include "support/ForwardingTable.h"

#include "data/Errors.h"
#include "data/paradox/IndexCoverage.h"
#include "fixture/FixtureWriter.h"

#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

using storetest::anotherProcessCanLock;
using storetest::OtherProcessLock;
using ::testing::HasSubstr;

// Articles, list rows, customers, invoicing and stamp settings, all under code 20.
void fillUnderTwenty(RunDatabase& db)
{
    // A1 and A3 are under 20 and A2 is under 21, so a run from 20 to 22 changes two articles of
    // three: the "2/3" the tests expect. The two list rows and the one customer give "2/2" and
    // "1/1" in the same way.
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addArticle("A2", txt("21"), num(100), num(121));
    db.addArticle("A3", txt("20"), num(50), num(60));
    db.addListRow("A1", "L1", num(20), num(90), num(108));
    db.addListRow("A3", "L1", num(20), num(80), num(96));
    db.addCustomer("C1", txt("20"));
    db.addInvoicing("D1", txt("20"), txt("20"));
    db.addStamp(txt("20"), txt("21"));
}

// The same index can stop a run or not: it depends on whether the ticked options make the run
// write its field, which is why gross is part of the case.
struct CoveringIndex {
    const char* table;
    const char* indexFile;
    const char* field;
    bool gross; // recompute gross prices too
    bool refused;
};

TEST(SafetyRun, ASecondaryIndexOnAWrittenFieldRefusesTheRunBeforeAnyWrite)
{
    // The rows on Prezzoivato show the rule: with gross the run writes that field and is refused,
    // without it the run goes through. MGART.X05 beside a table named mgart checks that the case
    // of the letters does not hide an index.
    const std::vector<CoveringIndex> cases{
        {"mgart", "mgart.X03", "CodiceIva", false, true},
        {"mgart", "MGART.X05", "Prezzoivato", true, true},
        {"mgart", "mgart.X05", "Prezzoivato", false, false}, // prices not written: no harm
        {"mgart", "mgart.X02", "Descrizione", true, false},
        {"MGLis", "MGLis.X03", "Percentuale_IVA", false, true},
        {"MGLis", "MGLis.X04", "Prezzo_Listino", true, true},
        {"CGAna", "CGAna.X03", "Esenzioneiva", false, true},
        {"Dati_Fatturazione", "Dati_Fatturazione.X03", "IvaSpeseIncasso", false, true},
    };
    for (const CoveringIndex& c : cases) {
        SCOPED_TRACE(c.indexFile);
        RunDatabase db;
        fillUnderTwenty(db);
        db.write();
        const QString tableName = QString::fromLatin1(c.table);
        // Any name but the first three falls to datiFatturazione, so a case on another table needs
        // a branch of its own here.
        const fixture::TableSpec& tableSpec = tableName == QLatin1String("mgart")   ? db.mgart
                                              : tableName == QLatin1String("MGLis") ? db.mglis
                                              : tableName == QLatin1String("CGAna") ? db.cgana
                                                                                    : db.datiFatturazione;
        writeSecondaryIndex(db.dir.path(), QString::fromLatin1(c.indexFile), tableSpec,
                            QString::fromLatin1(c.field));
        {
            // The index is one the coverage reader understands, on the intended field.
            const QByteArray tableBytes = db.fileBytes(tableSpec.fileName);
            const QByteArray indexBytes = db.fileBytes(QString::fromLatin1(c.indexFile));
            // Read with the program's own reader: if the fixture's index lay on another field,
            // neither a refusal nor an accepted run would prove anything about this case.
            const paradox::TableHeader header =
                paradox::parseHeader(tableBytes, tableBytes.size(), tableSpec.fileName);
            const paradox::IndexCoverage coverage =
                paradox::readIndexCoverage(indexBytes, indexBytes.size(), header);
            ASSERT_TRUE(coverage.certain) << qPrintable(coverage.doubt);
            ASSERT_EQ(coverage.fields,
                      std::vector<int>{fixture::fieldIndex(tableSpec, QString::fromLatin1(c.field))});
        }
        const auto before = db.allFileBytes();

        // Dati_Fatturazione has no tick of its own. Its codes are written in the articles section,
        // so the last case is reached through tickArticles.
        db.typeCodes("20", "22");
        db.tickArticles(c.gross);
        db.tickPriceLists(c.gross);
        db.tickCustomers();
        db.chooseFromNet();
        if (!c.refused) {
            db.run();
            EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "2/3");
            continue;
        }
        // ADD_FAILURE does not throw, so a run that wrongly succeeds still reaches the byte
        // comparison below.
        try {
            db.run();
            ADD_FAILURE() << "the run wrote through " << c.indexFile;
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(),
                        HasSubstr(qPrintable(QStringLiteral("Tabella \"%1\"").arg(tableSpec.fileName))));
            EXPECT_THAT(error.what(),
                        HasSubstr(qPrintable(QStringLiteral("il campo \"%1\"").arg(QLatin1String(c.field)))));
            EXPECT_THAT(error.what(), HasSubstr(c.indexFile));
        }
        // Every table is checked before the first write: a refusal concerning a later section
        // leaves the earlier ones untouched too.
        const auto after = db.allFileBytes();
        EXPECT_EQ(after, before);
        // The run let go of every table, refused or not.
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(anotherProcessCanLock(db.path(name))) << qPrintable(name);
    }
}

// The lock is on MGART.PX, not on mgart.DB, yet the run has to refuse the table and name both
// files. With the lock gone, the same choices are run again, this time to the end.
TEST(SafetyRun, AnotherProgramHoldingATableRefusesTheRunBeforeAnyWrite)
{
    RunDatabase db;
    fillUnderTwenty(db);
    db.write();
    QFile px(db.path(QStringLiteral("MGART.PX")));
    ASSERT_TRUE(px.open(QIODevice::WriteOnly));
    px.write(QByteArray(2048, '\0'));
    px.close();
    const auto before = db.allFileBytes();

    db.typeCodes("20", "22");
    db.tickArticles(true);
    db.tickCustomers();
    db.chooseFromNet();
    {
        // A scope of its own ends the lock before the second run. Without the check on holding(),
        // a lock that was not obtained would look like a run that ignored it.
        OtherProcessLock other(db.path(QStringLiteral("MGART.PX")));
        ASSERT_TRUE(other.holding());
        try {
            db.run();
            ADD_FAILURE() << "the run went on while another program held MGART.PX";
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), HasSubstr("Tabella \"mgart.DB\""));
            EXPECT_THAT(error.what(), HasSubstr("MGART.PX"));
            EXPECT_THAT(error.what(), HasSubstr("in uso da un altro programma"));
        }
        EXPECT_EQ(db.allFileBytes(), before);
    }
    // Stale directory lock files that nobody holds do not stop the next run.
    for (const char* name : {"PDOXUSRS.LCK", "PARADOX.LCK"}) {
        QFile lock(db.path(QString::fromLatin1(name)));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("left behind");
    }
    db.run();
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label9], "2/3");
    EXPECT_EQ(db.view.summaries[RunView::Summary::Label11], "1/1");
    EXPECT_EQ(db.fileBytes(QStringLiteral("PDOXUSRS.LCK")), "left behind");
    EXPECT_EQ(db.fileBytes(QStringLiteral("PARADOX.LCK")), "left behind");
}

// A table handle that records the bracket and the posts into the view's log, so their order
// against the progress and summary calls shows.
class RecordingTable final : public ForwardingTable, public WriteBracket
{
  public:
    RecordingTable(std::unique_ptr<TableStore> inner, QString name, QStringList& log)
        : ForwardingTable(std::move(inner)), m_name(std::move(name)), m_log(log)
    {
    }
    // Logged after the real call, here and in the bracket methods, so a call that throws leaves no
    // entry.
    void Post() override
    {
        ForwardingTable::Post();
        m_log << QStringLiteral("post ") + m_name;
    }
    // Gives out this wrapper in place of the table's own bracket, which is how the calls get
    // recorded. It is null when the inner table has none, so the methods below use
    // inner().writeBracket() without testing it.
    WriteBracket* writeBracket() override { return inner().writeBracket() ? this : nullptr; }
    void BeginExclusiveWrite(const QStringList& fields) override
    {
        inner().writeBracket()->BeginExclusiveWrite(fields);
        m_log << QStringLiteral("begin %1 %2").arg(m_name, fields.join(u','));
    }
    void JournalWrites(RunJournal* journal) override { inner().writeBracket()->JournalWrites(journal); }
    void CheckWritable(const QString& name, const FieldValue& value) override
    {
        inner().writeBracket()->CheckWritable(name, value);
    }
    void FlushWrites() override
    {
        inner().writeBracket()->FlushWrites();
        m_log << QStringLiteral("flush ") + m_name;
    }
    void EndExclusiveWrite() noexcept override
    {
        inner().writeBracket()->EndExclusiveWrite();
        m_log << QStringLiteral("end ") + m_name;
    }
    void KeepWritesInMemory() override { inner().writeBracket()->KeepWritesInMemory(); }
    void ObserveChanges(ChangeObserver observer) override
    {
        inner().writeBracket()->ObserveChanges(std::move(observer));
    }

  private:
    QString m_name;
    QStringList& m_log;
};

// Wraps the five tables a run writes. Each table is moved into its wrapper before the wrapper
// takes its place in db.dm, so the run finds it where it looks for the table. db.dm has to exist
// by then, and the log in db.view is kept by reference, so it has to outlive the wrappers.
void recordTables(RunDatabase& db)
{
    TDMTutto& dm = *db.dm;
    dm.Mgart = std::make_unique<RecordingTable>(std::move(dm.Mgart), QStringLiteral("Mgart"), db.view.log);
    dm.mglis = std::make_unique<RecordingTable>(std::move(dm.mglis), QStringLiteral("mglis"), db.view.log);
    dm.cgana = std::make_unique<RecordingTable>(std::move(dm.cgana), QStringLiteral("cgana"), db.view.log);
    dm.Dati_Fatturazione = std::make_unique<RecordingTable>(std::move(dm.Dati_Fatturazione),
                                                            QStringLiteral("Dati_Fatturazione"), db.view.log);
    dm.Bolli = std::make_unique<RecordingTable>(std::move(dm.Bolli), QStringLiteral("Bolli"), db.view.log);
}

// Leaves out progress entries and folds neighbouring posts to one table, so the expected lists do
// not depend on how many records change. For example "post mglis", a progress entry and "post
// mglis" come out as one "post mglis".
QStringList bracketEntries(const QStringList& log)
{
    QStringList entries;
    for (const QString& entry : log) {
        if (entry.startsWith(QLatin1String("begin ")) || entry.startsWith(QLatin1String("flush ")) ||
            entry.startsWith(QLatin1String("end ")) || entry.startsWith(QLatin1String("summary ")) ||
            (entry.startsWith(QLatin1String("post ")) && (entries.isEmpty() || entries.last() != entry)))
            entries << entry;
    }
    return entries;
}

// The order is the point: in each section the posts come after the begins, the flushes after the
// posts and the summary last, so a count is shown once its writes are flushed. At the end all five
// tables are flushed before the first one is let go.
TEST(SafetyRun, EachSectionIsBracketedAndFlushedBeforeItsSummaryAndReleasedAtTheRunsEnd)
{
    RunDatabase db;
    fillUnderTwenty(db);
    db.write();
    recordTables(db);
    db.typeCodes("20", "22");
    db.tickArticles(true);
    // No gross prices here, unlike the articles, so mglis is opened for Percentuale_IVA alone.
    db.tickPriceLists();
    db.tickCustomers();
    db.chooseFromNet();

    db.run();

    // Every table the run writes is held before the first section starts; each section checks its
    // own again when it opens.
    const QStringList expected{
        "begin Mgart CodiceIva,Prezzounitario,Prezzoivato",
        "begin Dati_Fatturazione IvaSpeseTrasporto,IvaSpeseIncasso",
        "begin Bolli CodiceIVABolli,CodiceIVASpesePostali",
        "begin mglis Percentuale_IVA",
        "begin cgana Esenzioneiva",
        "begin Mgart CodiceIva,Prezzounitario,Prezzoivato",
        "begin Dati_Fatturazione IvaSpeseTrasporto,IvaSpeseIncasso",
        "begin Bolli CodiceIVABolli,CodiceIVASpesePostali",
        "post Mgart",
        "post Dati_Fatturazione",
        "post Bolli",
        "flush Mgart",
        "flush Dati_Fatturazione",
        "flush Bolli",
        "summary 9 2/3",
        "begin mglis Percentuale_IVA",
        "post mglis",
        "flush mglis",
        "summary 10 2/2",
        "begin cgana Esenzioneiva",
        "post cgana",
        "flush cgana",
        "summary 11 1/1",
        "flush Mgart",
        "flush Dati_Fatturazione",
        "flush Bolli",
        "flush mglis",
        "flush cgana",
        "end Mgart",
        "end mglis",
        "end cgana",
        "end Dati_Fatturazione",
        "end Bolli",
    };
    EXPECT_EQ(bracketEntries(db.view.log).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// The index on CGAna makes the customers' begin throw after the articles' tables were taken. Five
// ends still have to close the log, for mglis too, which is not ticked, and for cgana, whose begin
// failed: an end has to be accepted without a begin before it.
TEST(SafetyRun, ARunEndingInAnErrorStillLetsGoOfEveryTable)
{
    RunDatabase db;
    fillUnderTwenty(db);
    db.write();
    writeSecondaryIndex(db.dir.path(), QStringLiteral("CGAna.X03"), db.cgana, QStringLiteral("Esenzioneiva"));
    recordTables(db);
    db.typeCodes("20", "22");
    db.tickArticles();
    db.tickCustomers();

    EXPECT_THROW(db.run(), StoreError);

    const QStringList entries = bracketEntries(db.view.log);
    // Too short a log stops here, since mid() below would start before the first entry.
    ASSERT_GE(entries.size(), 5);
    EXPECT_EQ(entries.mid(entries.size() - 5),
              (QStringList{"end Mgart", "end mglis", "end cgana", "end Dati_Fatturazione", "end Bolli"}));
    // A begin is logged once it has succeeded, so no entry means the table refused.
    EXPECT_FALSE(entries.contains(QStringLiteral("begin cgana Esenzioneiva")));
    for (const auto& [name, bytes] : db.allFileBytes())
        EXPECT_TRUE(anotherProcessCanLock(db.path(name))) << qPrintable(name);
}

// A lossy conversion would store "?1" for "€1" and raise no error. The run has to refuse instead,
// shown once on the articles and once on the customers, each with a database of its own.
TEST(SafetyRun, ANewCodeTheTablesCodePageCannotHoldIsRefusedNeverStoredAsAQuestionMark)
{
    struct Section {
        const char* what;
        void (*tick)(RunDatabase&);
        QString table;
    };
    const Section sections[] = {
        {"articles", [](RunDatabase& db) { db.tickArticles(); }, fixture::MgartFile},
        {"customers", [](RunDatabase& db) { db.tickCustomers(); }, fixture::CganaFile},
    };
    for (const Section& section : sections) {
        SCOPED_TRACE(section.what);
        RunDatabase db;
        // The VAT table (code page 1252) knows the euro sign; the tables the code goes into
        // (code page 850) have no code for it.
        db.addCode("€1", "Codice con l'euro", num(22));
        fillUnderTwenty(db);
        for (fixture::TableSpec* tableSpec : {&db.mgart, &db.cgana, &db.datiFatturazione, &db.bolli}) {
            // Set on the specs before db.write() makes files of them. MGLis is left out: without
            // gross prices the run writes a percentage there, not the code.
            tableSpec->codePage = 850;
            tableSpec->sortOrder = QStringLiteral("ascii");
        }
        db.write();
        const auto before = db.allFileBytes();
        db.typeCodes("20", "€1");
        // If the VAT table did not have the new code, the run might stop for that and the code
        // page would go untested.
        ASSERT_FALSE(db.view.texts[RunView::TextBox::DesCodIVA2].isEmpty());
        section.tick(db);
        try {
            db.run();
            ADD_FAILURE() << "the euro sign went into a code page 850 table";
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(),
                        HasSubstr(qPrintable(QStringLiteral("Tabella \"%1\"").arg(section.table))));
            EXPECT_THAT(error.what(), HasSubstr("il carattere \"€\" non esiste nella codifica"));
        }
        EXPECT_EQ(db.allFileBytes(), before);
    }
}

} // namespace
} // namespace sostavo::test
