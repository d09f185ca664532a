// The preview of a run (--dry-run) against the real run on the same copy of a database, and the
// change list (--changes) against the bytes the real run changed, decoded; the kept run's list
// read back from its journal.
#include "RunDatabase.h"
#include "RunTool.h"
#include "store/OtherProcessLock.h"

#include "data/Errors.h"
#include "data/changes/ChangeList.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/RunJournal.h"
#include "data/paradox/Codec.h"
#include "run/RunControl.h"
#include "support/JournalCrash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace sostavo::test
{
namespace
{

// Leaves the journal of a dead run on the folder and returns the path of the first one listed
// there, so that the caller can delete it when done. The loop ends on its first turn; an empty
// path means that no journal was listed.
QString deadRunJournal(const QString& folder)
{
    journalOfADeadRun(folder);
    for (const JournalSummary& journal : journalsOf(folder))
        return journal.path;
    return QString();
}

// Every section has work (see fillThreeSections), and a second stamp-duty record holds the old
// code in both its fields.
void fillEverySection(RunDatabase& db)
{
    fillThreeSections(db);
    // This is the second stamp-duty record, which change lists name "n. 2". With both fields under
    // the old code, one record gives two change lines, and their order can be checked.
    db.addStamp(txt("20"), txt("20"));
}

// A filled database closed for sostavo-run, and a folder apart for its change lists.
struct ToolCopy {
    // The order matters: the records are filled in first, then written to files, and only then are
    // the handles dropped, because sostavo-run is to open the same files itself. Tests that call
    // the run in this process use a RunDatabase directly and keep its handles.
    explicit ToolCopy(const std::function<void(RunDatabase&)>& fill = fillEverySection)
    {
        fill(db);
        db.write();
        db.dm.reset();
    }
    // A path in the separate folder. A list asked for in the tables' folder is refused, and it
    // would also show up as a new file in folderFiles.
    QString list(const char* name) const { return out.filePath(QString::fromLatin1(name)); }

    RunDatabase db;
    QTemporaryDir out;
};

// Every file of the folder with its bytes.
std::map<QString, QByteArray> folderFiles(const QString& folder)
{
    // Keyed by file name, so comparing two of these maps also catches a file that was added or
    // removed, not just changed bytes. A file that cannot be opened gets a marker text instead of
    // passing for an empty one.
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

QStringList journalFiles()
{
    // Names only, for every database that keeps journals there: a before and after comparison
    // shows a journal created or deleted, not one rewritten in place.
    return QDir(journalFolder()).entryList(QDir::Files);
}

// The lines of a change list after its header, which must be the expected one.
QStringList changeLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no change list " << qPrintable(path);
        return {};
    }
    // Splitting at line breaks leaves an empty last part when the text ends with one. A header and
    // two changes give four parts; taking off the first and the last leaves the two changes.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(lines.takeFirst(), "Tabella\tChiave\tCampo\tValore precedente\tValore nuovo");
    EXPECT_EQ(lines.takeLast(), ""); // every line ends with a line break
    return lines;
}

// Takes its own copy, so the caller's list keeps its order. Duplicates stay, so two sorted lists
// are equal only if each line occurs equally often in both.
QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// Every field whose bytes differ between two versions of a table file, decoded with the codec, as
// the lines of a change list (records in the order of the file).
QStringList byteDifference(const QString& fileName, const QByteArray& before, const QByteArray& after)
{
    // Layout and offsets come from the old bytes and are used for both versions. That holds only
    // while no record has moved, which the comparison of the offsets below checks.
    const paradox::TableHeader header = paradox::parseHeader(before, before.size(), fileName);
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(header, before, fileName);
    EXPECT_EQ(paradox::recordOffsets(header, after, fileName), offsets);
    const auto codec = paradox::TextCodec::forHeader(header);
    QStringList lines;
    for (std::size_t r = 0; r < offsets.size(); ++r) {
        const auto* old = reinterpret_cast<const unsigned char*>(before.constData()) + offsets[r];
        const auto* now = reinterpret_cast<const unsigned char*>(after.constData()) + offsets[r];
        QStringList key;
        // The key is read from the old bytes, from the first primaryKeyFields fields of the
        // header. A table without a primary key leaves it empty, and the line then names the
        // record by its place counted from one: r = 0 becomes "n. 1".
        for (int f = 0; f < header.primaryKeyFields; ++f) {
            const paradox::FieldDef& field = header.fields[static_cast<std::size_t>(f)];
            key << field.name + u'=' + plainValueText(paradox::decodeField(field, old, *codec));
        }
        // Raw bytes decide whether a field changed, and decoding serves only to write the line. A
        // record with two changed fields gives two lines, in the order of the fields in the
        // header.
        for (const paradox::FieldDef& field : header.fields) {
            if (std::equal(old + field.offset, old + field.offset + field.width, now + field.offset))
                continue;
            lines << QStringList{fileName,
                                 key.isEmpty() ? QStringLiteral("n. %1").arg(r + 1) : key.join(u';'),
                                 field.name, plainValueText(paradox::decodeField(field, old, *codec)),
                                 plainValueText(paradox::decodeField(field, now, *codec))}
                         .join(u'\t');
        }
    }
    return lines;
}

// The tables in the order their first lines come.
QStringList tablesInOrder(const QStringList& lines)
{
    QStringList tables;
    for (const QString& line : lines) {
        // Only the previous table is compared, so a table whose lines come in two separate
        // stretches is listed twice. A comparison with the expected order therefore also fails
        // when the lines of two tables are mixed.
        const QString table = line.section(u'\t', 0, 0);
        if (tables.isEmpty() || tables.last() != table)
            tables << table;
    }
    return tables;
}

// A view that, each time a section starts walking, asks whether another program could take
// every table the run writes at that moment.
class CheckingView final : public FakeView
{
  public:
    // The tables to try to lock. Emptying this list switches the lock question off while the
    // checks are still counted.
    QStringList files;
    QString folder;
    // Shows that the question was really asked: an empty heldFiles would prove nothing if no check
    // had run.
    int checks = 0;
    QStringList heldFiles;

    void processEvents() override
    {
        FakeView::processEvents();
        // processEvents can be called many times within a section, so a new status text is the
        // sign that the next one has begun. Without this test the locks would be tried again at
        // each call, and the count of checks would not match the sections.
        if (statusTexts.size() == m_checkedAt)
            return;
        m_checkedAt = statusTexts.size();
        ++checks;
        for (const QString& file : files)
            if (!storetest::anotherProcessCanLock(QDir(folder).filePath(file)))
                heldFiles << file;
    }

  private:
    // Starts at zero, so the first status text already triggers a check.
    qsizetype m_checkedAt = 0;
};

void tickEverySection(FakeView& view)
{
    view.tick(RunView::Tick::Chkmgart);
    view.tick(RunView::Tick::Chkmglis);
    view.tick(RunView::Tick::Chkcgana);
    view.tick(RunView::Tick::ChkIvatomgart);
    view.tick(RunView::Tick::ChkIvatomglis);
    view.radioButton1Enabled = true;
    view.tick(RunView::Tick::RadioButton2);
    view.texts[RunView::TextBox::Edit1] = QStringLiteral("2");
}

TEST(Preview, HoldsAndWritesNothingAndLeavesTheRealRunOnTheSameHandlesItsOwnDecisions)
{
    // The handles in db.dm stay open here, unlike in ToolCopy, since both the preview and the real
    // run are called in this process on the same handles.
    RunDatabase db;
    fillEverySection(db);
    db.write();
    CheckingView view;
    view.folder = db.dir.path();
    view.files = {fixture::MgartFile, fixture::MglisFile, fixture::CganaFile, fixture::DatiFatturazioneFile,
                  fixture::BolliFile};
    db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));
    // typeCodes fills the database's own view, so the texts are copied to the checking view. This
    // must come before tickEverySection, which sets Edit1 in the same map; copying afterwards
    // would replace its value.
    view.texts = db.view.texts;
    tickEverySection(view);
    const auto before = folderFiles(db.dir.path());
    const QStringList journalsBefore = journalFiles();

    QByteArray previewList;
    RunMode preview;
    preview.preview = true;
    // Called for each change while the run goes on. The list is captured by reference, so it has
    // to outlive the call to runReplacement.
    preview.changes = [&](const RecordChange& change) { appendChangeLines(previewList, change); };
    runReplacement(*db.dm, view, nullptr, preview);

    // One check for each of the three sections ticked: articles, price lists and customers. This
    // gives the empty heldFiles below its meaning.
    EXPECT_EQ(view.checks, 3);
    EXPECT_TRUE(view.heldFiles.isEmpty()) << qPrintable(view.heldFiles.join(u' '));
    EXPECT_EQ(folderFiles(db.dir.path()), before);
    EXPECT_EQ(journalFiles(), journalsBefore);
    EXPECT_TRUE(journalsOf(db.dir.path()).empty());
    // A copy, because the real run goes through the same view and sets its summaries again.
    const auto previewSummaries = view.summaries;
    // The price-list section saw A1 and A3 under their new code, moved in memory only.
    EXPECT_EQ(previewSummaries.at(RunView::Summary::Label10), "3/5");

    // The same handles run for real: they read the files again and decide the same.
    QByteArray realList;
    RunMode real;
    real.changes = [&](const RecordChange& change) { appendChangeLines(realList, change); };
    // With no files to try, the view asks for no locks during the real run. Only the preview is
    // required to leave the tables free for other programs.
    view.files.clear();
    runReplacement(*db.dm, view, nullptr, real);
    EXPECT_EQ(view.summaries, previewSummaries);
    // Compares the text byte for byte, so the order of the changes counts as well as their
    // content.
    EXPECT_EQ(realList, previewList);
    // The real run must have written something; otherwise two runs that both did nothing would
    // pass the comparisons above.
    EXPECT_NE(folderFiles(db.dir.path()), before);
    EXPECT_EQ(journalsOf(db.dir.path()).size(), 1u);
}

TEST(Preview, TheToolPreviewsWhatTheRunDoesAndTheChangeListIsTheRunsByteDifference)
{
    struct Case {
        const char* name;
        QStringList options;
    };
    const Case cases[] = {
        {"every section, by separation",
         {"--articles", "--lists", "--customers", "--gross-articles", "--gross-lists", "--mode", "separation",
          "--decimals", "2"}},
        {"articles and price lists from net",
         {"--articles", "--lists", "--gross-lists", "--mode", "net", "--decimals", "1"}},
        {"price lists alone", {"--lists"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database, since the real run of the case before has already moved
        // its records to the new code.
        const ToolCopy copy;
        const RunDatabase& db = copy.db;
        const QString previewFile = copy.list("anteprima.tsv");
        const QString realFile = copy.list("modifiche.tsv");
        const QStringList run = QStringList{"--db", db.dir.path(), "--old", "20", "--new", "22"} + c.options;
        const auto before = folderFiles(db.dir.path());
        const QStringList journalsBefore = journalFiles();

        // The preview has to come first: both commands work on the same files, and after the real
        // run the records would no longer hold the old code.
        const ToolResult preview = runTool(run + QStringList{"--dry-run", "--changes", previewFile});
        EXPECT_EQ(preview.exitCode, 0) << preview.err.toStdString();
        EXPECT_TRUE(preview.err.isEmpty()) << preview.err.toStdString();
        EXPECT_EQ(folderFiles(db.dir.path()), before);
        EXPECT_EQ(journalFiles(), journalsBefore);

        const ToolResult real = runTool(run + QStringList{"--changes", realFile});
        EXPECT_EQ(real.exitCode, 0) << real.err.toStdString();
        // The preview prints the same counts as the run and adds one closing line, so any
        // difference in a count fails here.
        EXPECT_EQ(preview.out, real.out + "Anteprima: nessuna tabella è stata modificata.\n");
        const QStringList lines = changeLines(realFile);
        EXPECT_EQ(changeLines(previewFile), lines);

        const auto after = folderFiles(db.dir.path());
        QStringList difference;
        // Only the .DB files are decoded as tables; the folder's other files are left out of this
        // comparison. A table the run did not touch adds no lines.
        for (const auto& [name, bytes] : before)
            if (name.endsWith(QLatin1String(".DB")))
                difference << byteDifference(name, bytes, after.at(name));
        // The change list follows the order of the run, while the difference follows file names
        // and then records. Both are sorted, so this checks which lines there are; their order is
        // checked in the next test.
        EXPECT_EQ(sorted(lines), sorted(difference));
        // Two empty lists would also be equal, so the case must have changed something.
        EXPECT_FALSE(lines.isEmpty());
    }
}

TEST(Preview, TheChangeListKeepsTheRunsOrderAndWritesValuesWithoutARegionalFormat)
{
    const ToolCopy copy;
    const RunDatabase& db = copy.db;
    const QString list = copy.list("modifiche.tsv");

    const ToolResult result =
        runTool({"--db", db.dir.path(), "--old", "20", "--new", "22", "--articles", "--lists", "--customers",
                 "--gross-articles", "--gross-lists", "--mode", "separation", "--decimals", "2", "--dry-run",
                 "--changes", list});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    const QStringList lines = changeLines(list);
    // The invoicing and stamp-duty tables come between articles and price lists because they
    // change along with the articles. Each table must come in a single stretch, or tablesInOrder
    // would name it twice.
    EXPECT_EQ(tablesInOrder(lines),
              (QStringList{fixture::MgartFile, fixture::DatiFatturazioneFile, fixture::BolliFile,
                           fixture::MglisFile, fixture::CganaFile}));
    // Separation takes the net out of the old gross price and adds the new rate: 120 / 1.20 = 100
    // and 100 * 1.22 = 122; for the price list, 108 / 1.20 = 90 and 90 * 1.22 = 109.8. The decimal
    // mark is a point and no zero is added to fill two decimals, so 109.8 is not written 109.80.
    for (const char* line : {
             "mgart.DB\tCodice=A1\tCodiceIva\t20\t22",
             "mgart.DB\tCodice=A1\tPrezzoivato\t120\t122",
             "Dati_Fatturazione.DB\tDivisione=D1\tIvaSpeseTrasporto\t20\t22",
             "Bolli.DB\tn. 1\tCodiceIVASpesePostali\t20\t22",
             "Bolli.DB\tn. 2\tCodiceIVABolli\t20\t22",
             "Bolli.DB\tn. 2\tCodiceIVASpesePostali\t20\t22",
             "MGLis.DB\tCodice_Articolo=A1;Codice_Listino=L1\tPercentuale_IVA\t20\t22",
             "MGLis.DB\tCodice_Articolo=A1;Codice_Listino=L1\tPrezzo_Listino_Ivato\t108\t109.8",
             "CGAna.DB\tCodice=C1\tEsenzioneiva\t20\t22",
         })
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    // The two fields of the second stamp-duty record are posted one after the other.
    EXPECT_EQ(lines.indexOf("Bolli.DB\tn. 2\tCodiceIVASpesePostali\t20\t22"),
              lines.indexOf("Bolli.DB\tn. 2\tCodiceIVABolli\t20\t22") + 1);
}

// A preview does not stop at a record that would stop the run: it lists every one, with where and
// why, and goes on with the others. The run stops at the first of them, with the error the preview
// listed for it, having changed the records before it.
TEST(Preview, APreviewListsEveryRecordThatWouldStopTheRunWhichStopsAtTheFirst)
{
    const ToolCopy copy([](RunDatabase& db) {
        // From net at 22 %, A1 goes from 120 to 122 and A3 from 60 to 61. A3 stands between the
        // two blank records and the invoicing record comes after them, so their lines show that
        // the preview went on past each stop.
        db.addArticle("A1", txt("20"), num(100), num(120));
        db.addArticle("A2", txt("20"), blank, blank); // from net: a blank gross price cannot be rounded
        db.addArticle("A3", txt("20"), num(50), num(60));
        db.addArticle("A4", txt("20"), blank, blank);
        db.addInvoicing("D1", txt("20"), txt("20"));
    });
    const RunDatabase& db = copy.db;
    const QString previewFile = copy.list("anteprima.tsv");
    const QString realFile = copy.list("modifiche.tsv");
    const QStringList run{"--db",       db.dir.path(),      "--old",  "20",  "--new",      "22",
                          "--articles", "--gross-articles", "--mode", "net", "--decimals", "2"};
    const auto before = folderFiles(db.dir.path());
    const QStringList journalsBefore = journalFiles();

    // The preview runs before the real run, which changes A1 on these same files and would leave
    // the preview less to list.
    const ToolResult preview = runTool(run + QStringList{"--dry-run", "--changes", previewFile});
    EXPECT_EQ(folderFiles(db.dir.path()), before);
    EXPECT_EQ(journalFiles(), journalsBefore);
    const ToolResult real = runTool(run + QStringList{"--changes", realFile});

    // The preview puts the place first and the reason after it, on one line for each record. The
    // run's own error, checked further down, gives the same two parts the other way round, on two
    // lines.
    const QStringList stopping{"Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\". "
                               "Could not convert variant of "
                               "type (Null) into type (Double)",
                               "Tabella \"mgart.DB\", record con Codice = \"A4\", campo \"Prezzoivato\". "
                               "Could not convert variant of "
                               "type (Null) into type (Double)"};
    // A preview that finds records which would stop the run fails too, although it has written
    // nothing to the tables, so a script can tell from the exit code.
    EXPECT_EQ(preview.exitCode, 1);
    // Two of the four articles count as changed, A1 and A3; the two that would stop the run are
    // left out of the first number and listed below the counts.
    EXPECT_EQ(preview.out, "articoli 2/4\nlistini 0/0\nclienti 0/0\n"
                           "Record da correggere, che fermerebbero l'elaborazione: 2\n  " +
                               stopping.join(QStringLiteral("\n  ")) +
                               "\nAnteprima: nessuna tabella è stata modificata.\n");
    EXPECT_EQ(preview.err, "Anteprima: 2 record fermerebbero l'elaborazione (elencati sopra).\n");
    // The records around them would change as the run would change them.
    EXPECT_EQ(
        changeLines(previewFile),
        (QStringList{"mgart.DB\tCodice=A1\tCodiceIva\t20\t22", "mgart.DB\tCodice=A1\tPrezzoivato\t120\t122",
                     "mgart.DB\tCodice=A3\tCodiceIva\t20\t22", "mgart.DB\tCodice=A3\tPrezzoivato\t60\t61",
                     "Dati_Fatturazione.DB\tDivisione=D1\tIvaSpeseTrasporto\t20\t22",
                     "Dati_Fatturazione.DB\tDivisione=D1\tIvaSpeseIncasso\t20\t22"}));

    EXPECT_EQ(real.exitCode, 1);
    // A run that stops prints no counts; what it has to say goes to the error output.
    EXPECT_TRUE(real.out.isEmpty()) << real.out.toStdString();
    EXPECT_TRUE(
        real.err.startsWith("Could not convert variant of type (Null) into type (Double)\n"
                            "Tabella \"mgart.DB\", record con Codice = \"A2\", campo \"Prezzoivato\".\n"))
        << real.err.toStdString();
    // The real run then says what it had changed before the error, and how to put it back.
    EXPECT_THAT(real.err.section(u'\n', 2).toStdString(), ::testing::HasSubstr("ha già modificato 1 record"));
    // The message counts records, not fields: A1 is one record, though it gives two lines in the
    // change list.
    EXPECT_THAT(real.err.toStdString(), ::testing::HasSubstr("--undo"));
    const QStringList lines = changeLines(realFile);
    // The list of a stopped run holds just what was written before the error. A3 and the invoicing
    // record, which the preview listed, are missing because the run never reached them.
    EXPECT_EQ(lines, (QStringList{"mgart.DB\tCodice=A1\tCodiceIva\t20\t22",
                                  "mgart.DB\tCodice=A1\tPrezzoivato\t120\t122"}));
    // A1's change is still in the file after the error: the run does not take it back by itself,
    // which is why its message points to --undo. Nothing is sorted here, as the articles are
    // walked in the order of the file.
    EXPECT_EQ(
        byteDifference(fixture::MgartFile, before.at(fixture::MgartFile), db.fileBytes(fixture::MgartFile)),
        lines);
}

TEST(Preview, TheHistoryWritesTheLastRunsChangesFromItsJournalAlsoOnceUndone)
{
    const ToolCopy copy;
    const RunDatabase& db = copy.db;
    const QString runList = copy.list("modifiche.tsv");
    const QString kept = copy.list("conservate.tsv");
    const QStringList history{"--db", db.dir.path(), "--history", "--changes", kept};

    // With no run on this folder yet, asking for its changes is an error and not an empty list.
    const ToolResult none = runTool(history);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "Nessuna elaborazione di cui scrivere le modifiche.\n");

    ASSERT_EQ(runTool({"--db", db.dir.path(), "--old", "20", "--new", "22", "--articles", "--lists",
                       "--customers", "--gross-articles", "--gross-lists", "--mode", "separation",
                       "--decimals", "2", "--changes", runList})
                  .exitCode,
              0);
    const QStringList lines = changeLines(runList);
    // The order of the two passes matters: the first reads the journal while the tables hold the
    // new values, the second undoes the run and reads it again with the old values back in place.
    for (const bool undone : {false, true}) {
        SCOPED_TRACE(undone ? "after its undo" : "after the run");
        if (undone) {
            ASSERT_EQ(runTool({"--db", db.dir.path(), "--undo"}).exitCode, 0);
        }
        // Both passes write to the same path. The second must replace the first list, since added
        // lines would make the comparison below fail.
        const ToolResult result = runTool(history);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_THAT(result.out.toStdString(), ::testing::HasSubstr("Modifiche dell'elaborazione del "));
        // Sorted on both sides, so the list read from the journal must hold the same changes but
        // may give them in another order than the run did.
        EXPECT_EQ(sorted(changeLines(kept)), sorted(lines));
    }

    // A record the run changed, changed again by someone else: its old values are lost.
    ASSERT_EQ(runTool({"--db", db.dir.path(), "--old", "20", "--new", "22", "--customers"}).exitCode, 0);
    {
        QByteArray bytes = db.fileBytes(fixture::CganaFile);
        // The length is given so that the zero byte after the code is part of the search; without
        // it, C1 could also match the start of a longer code such as C10.
        const qsizetype at = bytes.indexOf(QByteArray("C1\0", 3));
        ASSERT_GT(at, 0);
        const qsizetype code = bytes.indexOf("22", at);
        // The run has just moved C1 from 20 to 22. Changing the second digit makes it 25, which is
        // neither the value before the run nor the one after it.
        bytes[code + 1] = '5';
        // The file is emptied on opening and written again whole, at the same length, so the
        // records keep their places. The enclosing block closes it before the tool reads the
        // table.
        QFile file(db.path(fixture::CganaFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The same command that worked twice above now fails, and its error has to name the record
    // that was changed.
    const ToolResult changed = runTool(history);
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_THAT(changed.err.toStdString(), ::testing::HasSubstr("Codice = \"C1\""));
    EXPECT_THAT(changed.err.toStdString(), ::testing::HasSubstr("modificato dopo l'elaborazione"));
}

TEST(Preview, RefusalsComeBeforeAnyTableIsOpened)
{
    struct Case {
        const char* name;
        const char* listName; // in the tables' folder; none when empty
        bool interrupted;     // a run a crash interrupted on the folder
        const char* says;
    };
    // In the second case the list would overwrite the articles table itself. The third uses no
    // list, so only the interrupted run can be the reason for the refusal.
    const Case cases[] = {
        {"a change list beside the tables", "modifiche.tsv", false,
         "non può stare nella cartella delle tabelle"},
        {"a change list in place of a table", "mgart.DB", false,
         "non può stare nella cartella delle tabelle"},
        {"a preview before an interrupted run is rolled back", "", true, "--recover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolCopy copy;
        const RunDatabase& db = copy.db;
        // The interrupted run is set up before the snapshot below, so whatever it leaves in the
        // folder belongs to the state that must stay unchanged.
        const QString interrupted = c.interrupted ? deadRunJournal(db.dir.path()) : QString();
        const auto before = folderFiles(db.dir.path());
        // Every case asks only for a preview, so these refusals hold even for a command that would
        // not write to the tables.
        QStringList run{"--db", db.dir.path(), "--old", "20", "--new", "22", "--articles", "--dry-run"};
        if (*c.listName)
            run << "--changes" << db.path(QString::fromLatin1(c.listName));

        const ToolResult result = runTool(run);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err.toStdString(), ::testing::HasSubstr(c.says));
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        // Covers the change list as well: a new file beside the tables, or a table replaced by the
        // list, would make the folder differ.
        EXPECT_EQ(folderFiles(db.dir.path()), before);
        // The refused preview must neither roll back nor remove the interrupted run's journal, and
        // must not start one of its own.
        EXPECT_EQ(journalsOf(db.dir.path()).size(), c.interrupted ? 1u : 0u);
        // Journals are kept in journalFolder() and not with the tables, so this one would outlast
        // the copy's temporary folder.
        if (c.interrupted)
            QFile::remove(interrupted);
    }
}

} // namespace
} // namespace sostavo::test
