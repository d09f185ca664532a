// "Anteprima" and "Cronologia" in the window: the preview's list against sostavo-run's on the same
// folder, nothing written by a preview, the real run started from it, a kept run's changes read
// back from its journal, and the undo that leaves every table as before the run. Then the change
// view's model on its own: sorting, filtering, fetching, and the CSV for a spreadsheet.
#include "UiTestSupport.h"

#include "../run/RunTool.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalFormat.h"
#include "ui/ChangeRows.h"
#include "ui/ChangeTableModel.h"
#include "ui/ChangesDialog.h"
#include "ui/HistoryDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <map>

namespace sostavo::test
{
namespace
{

// A file that can't be opened gives the word "unreadable", not an empty array, so a missing export
// never passes for an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// SetUp builds a small database and fills in the window for a change from code 20 to 22.
// toolArguments() says the same to the command line, so the choices in the two places must change
// together or the lists compared in the first test will differ.
class PreviewAndHistory : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.addArticle("A1", "20", 100, 120);
        // The article that must stay as it is: its code is 10, so mgart.DB counts 3 records but
        // only 2 handled.
        db.addArticle("A2", "10", 50, 55);
        db.addArticle("A3", "20", 10.5, 12.6);
        // Currency counts are ten-thousandths: 900000 is 90 net and 1080000 is 108 with 20% added.
        // Both lists price A1, which makes two records with two changed fields each.
        for (const char* list : {"L1", "L2"})
            db.mglis.records.push_back(fixture::makeRecord(
                db.mglis,
                {{QStringLiteral("Codice_Articolo"), txt("A1")},
                 {QStringLiteral("Codice_Listino"), txt(list)},
                 {QStringLiteral("Percentuale_IVA"), FieldValue::floating(20)},
                 {QStringLiteral("Prezzo_Listino"), FieldValue::currency(Currency::fromCount(900000))},
                 {QStringLiteral("Prezzo_Listino_Ivato"),
                  FieldValue::currency(Currency::fromCount(1080000))}}));
        for (const char* code : {"C1", "C2"})
            db.cgana.records.push_back(
                fixture::makeRecord(db.cgana, {{QStringLiteral("Codice"), txt(code)},
                                               {QStringLiteral("Esenzioneiva"), txt("20")}}));
        // Only the first of the two codes is the old one, so this record gives one change and the
        // 10 has to survive.
        db.datiFatturazione.records.push_back(
            fixture::makeRecord(db.datiFatturazione, {{QStringLiteral("Divisione"), txt("D1")},
                                                      {QStringLiteral("IvaSpeseTrasporto"), txt("20")},
                                                      {QStringLiteral("IvaSpeseIncasso"), txt("10")}}));
        db.bolli.records.push_back(
            fixture::makeRecord(db.bolli, {{QStringLiteral("CodiceIVABolli"), txt("20")}}));
        db.tabgenerale.records.push_back(
            fixture::makeRecord(db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ditta di prova")}}));
        // The files must be on disk before the window is shown, since the first showing already
        // reads from the tables.
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();

        QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
        for (const char* name : {"Chkmgart", "Chkmglis", "Chkcgana", "ChkIvatomgart", "ChkIvatomglis"})
            ui->find<QCheckBox>(name)->setChecked(true);
        ui->find<QRadioButton>("RadioButton2")->setChecked(true);
        ui->find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
    }

    // The same run as sostavo-run's options.
    QStringList toolArguments() const
    {
        return {"--db",
                db.path(),
                "--old",
                "20",
                "--new",
                "22",
                "--articles",
                "--lists",
                "--customers",
                "--gross-articles",
                "--gross-lists",
                "--mode",
                "separation",
                "--decimals",
                "2"};
    }

    // Takes in every file in the database folder, by name and whole content. Comparing two of
    // these maps therefore also catches a file added or removed, not just an altered table.
    std::map<QString, QByteArray> tables() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(db.path()).entryList(QDir::Files))
            files[name] = fileBytes(QDir(db.path()).filePath(name));
        return files;
    }

    void click(QWidget* parent, const char* name) { clickButton(parent, name); }

    // Saves the list of the change dialog through "Esporta…" and returns the file's bytes.
    QByteArray exported(QDialog& dialog, const char* name, bool csv = false)
    {
        const QString path = out.filePath(QString::fromLatin1(name));
        // The path is captured by value because the prompter keeps this function after exported()
        // has returned.
        ui->prompter->onSaveFile = [path](const QString&, const QString&) { return path; };
        // The first filter offered is the tab-separated list and the second the CSV; the order of
        // the filters in the dialog matters here.
        ui->prompter->chooseFilter = [csv](const QStringList& filters) { return filters.value(csv ? 1 : 0); };
        click(&dialog, "Esporta");
        return fileBytes(path);
    }

    // Declared before the window, so it is destroyed after it: the window never outlives its
    // database.
    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
    // Exports go to a folder apart from the database, otherwise each one would show up in tables()
    // as a change.
    QTemporaryDir out;
};

TEST_F(PreviewAndHistory, ThePreviewListsWhatTheCommandLineListsAndWritesNothing)
{
    const auto before = tables();
    QByteArray tsv;
    QByteArray csv;
    QStringList counts;
    int modals = 0;
    // An ASSERT in this function leaves only the function, not the test. The count of modals,
    // checked after the click, shows that the dialog did open, and once only.
    ui->prompter->onModal = [&](QDialog& dialog) {
        ++modals;
        ASSERT_EQ(dialog.objectName(), "Anteprima");
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ConteggioTabelle"));
        ASSERT_NE(table, nullptr);
        // Table, records handled, records changed, records in the table.
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << table->item(row, column)->text();
            // Empty cells are kept by the join, hence "Bolli.DB||1|1" for a table whose records
            // handled are left blank.
            counts << cells.join(u'|');
        }
        tsv = exported(dialog, "anteprima.tsv");
        csv = exported(dialog, "anteprima.csv", true);
    };
    click(&ui->window, "ButtonAnteprima");

    ASSERT_EQ(modals, 1);
    EXPECT_EQ(tables(), before);
    EXPECT_TRUE(journalsOf(db.path()).empty());
    EXPECT_EQ(ui->find<QLabel>("Label4")->text(), "");
    EXPECT_EQ(counts, QStringList({"Bolli.DB||1|1", "CGAna.DB|2|2|2", "Dati_Fatturazione.DB||1|1",
                                   "mgart.DB|2|2|3", "MGLis.DB|2|2|2"}));

    const QString list = out.filePath(QStringLiteral("riga-di-comando.tsv"));
    QStringList arguments = toolArguments();
    arguments << "--dry-run"
              << "--changes" << list;
    const ToolResult tool = runTool(arguments);
    ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    // The 12 changes are 1 in Bolli, 2 in CGAna, 1 in Dati_Fatturazione, 4 in mgart (code and
    // gross price of A1 and A3) and 4 in MGLis (rate and gross price on two lists).
    EXPECT_EQ(tsv.count('\n'), 13); // the header, then every changed field
    EXPECT_EQ(tsv, fileBytes(list));
    EXPECT_EQ(tables(), before);

    // The same list for a spreadsheet: ";" between fields, numbers with a decimal comma.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBFTabella;Chiave;Campo;Valore precedente;Valore nuovo\r\n"));
    // The net price of 10.5 with 22% added is 12.81, where 20% gave 12.6.
    EXPECT_THAT(csv.toStdString(), ::testing::HasSubstr("mgart.DB;Codice=A3;Prezzoivato;12,6;12,81\r\n"));
    EXPECT_THAT(csv.toStdString(), ::testing::HasSubstr("mgart.DB;Codice=A3;CodiceIva;20;22\r\n"));
    // Both formats must hold the same number of lines; only the line ending differs.
    EXPECT_EQ(csv.count("\r\n"), tsv.count('\n'));
}

TEST_F(PreviewAndHistory, TheExportNeverReplacesATableOrAJournalWhateverFolderItIsIn)
{
    // The same check as sostavo-run's --changes: a table's or a journal's bytes, or a table's name.
    struct Case {
        const char* file;
        QByteArray bytes; // empty: not there
        const char* says;
    };
    // The first two cases have a harmless name and are refused for their content. The last two are
    // refused for the name alone, one with no file there and one over plain text, and the message
    // repeats the extension as it was typed.
    const Case cases[] = {
        {"elenco.tsv", fileBytes(QDir(db.path()).filePath(QStringLiteral("mgart.DB"))),
         "è una tabella Paradox"},
        {"elenco.tsv", journal::fileHeader(), "è un giornale delle modifiche"},
        {"elenco.Db", {}, "ha il nome di un file delle tabelle Paradox (.Db)"},
        {"elenco.x01", "testo\n", "ha il nome di un file delle tabelle Paradox (.x01)"},
    };
    const auto before = tables();
    int modals = 0;
    ui->prompter->onModal = [&](QDialog& dialog) {
        ++modals;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            const QString path = out.filePath(QString::fromLatin1(c.file));
            if (!c.bytes.isEmpty()) {
                // The file is closed, and its buffer written out, at the end of this block. The
                // export must find the full bytes there when it checks the path.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(c.bytes);
            }
            // Counted before the export so that each case has to bring up exactly one new box; a
            // refusal left from the case before would not do.
            const std::size_t shown = ui->prompter->shown.size();
            exported(dialog, c.file);
            ASSERT_EQ(ui->prompter->shown.size(), shown + 1);
            EXPECT_EQ(ui->prompter->shown.back().kind, ShownBox::Kind::Refusal);
            EXPECT_THAT(ui->prompter->shown.back().text.toStdString(), ::testing::HasSubstr(c.says));
            if (c.bytes.isEmpty())
                EXPECT_FALSE(QFileInfo::exists(path));
            else
                EXPECT_EQ(fileBytes(path), c.bytes);
            // Two cases share the name elenco.tsv, so each must start without the file of the one
            // before. It also lets the folder be checked as empty at the end, which would reveal
            // any file left behind by a refused export.
            QFile::remove(path);
        }
    };
    click(&ui->window, "ButtonAnteprima");
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(tables(), before);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(PreviewAndHistory, ThePreviewRunsOnRequestAndTheHistoryShowsAndUndoesTheRun)
{
    const auto before = tables();
    QByteArray previewList;
    QByteArray keptList;
    ui->prompter->onModal = [&](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("Anteprima")) {
            previewList = exported(dialog, "anteprima.tsv");
            // Clicked last, because it closes the preview and the list has to be exported while
            // the dialog is still open.
            click(&dialog, "Esegui");
        } else if (dialog.objectName() == QLatin1String("Modifiche")) {
            keptList = exported(dialog, "conservate.tsv");
        } else {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        }
    };
    click(&ui->window, "ButtonAnteprima");
    // "Esegui" starts the run once the preview has closed, through the usual confirmation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journalsOf(db.path()).empty(); }, 10000));
    ASSERT_FALSE(ui->prompter->shown.empty());
    EXPECT_EQ(ui->prompter->shown.back().kind, ShownBox::Kind::Confirmation);
    const auto after = tables();
    // Without this the final comparison would prove nothing: a run that changed no table would
    // also leave everything as before.
    EXPECT_NE(after, before);
    EXPECT_TRUE(ui->find<QPushButton>("ButtonRiepilogo")->isEnabled());

    // A value no row count can have, so a dialog that never opened is told from an empty history.
    int historyRows = -1;
    // This function is entered again while it is still running: clicking "Modifiche" inside the
    // history opens a second dialog, which takes the first branch. That click returns once the
    // inner dialog is closed, and only then is the run undone.
    ui->prompter->onModal = [&](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("Modifiche")) {
            keptList = exported(dialog, "conservate.tsv");
            return;
        }
        ASSERT_EQ(dialog.objectName(), "Cronologia");
        auto* runs = dialog.findChild<QTableWidget*>(QStringLiteral("ElencoElaborazioni"));
        historyRows = runs->rowCount();
        EXPECT_EQ(runs->item(0, 1)->text(), "20 -> 22");
        EXPECT_EQ(runs->item(0, 3)->text(), "completata");
        click(&dialog, "Modifiche");
        click(&dialog, "AnnullaElaborazione");
        // The cell is looked up again after the undo, in the same dialog, so the list has to show
        // the new state without being reopened.
        EXPECT_EQ(runs->item(0, 3)->text(), "annullata");
    };
    click(&ui->window, "ButtonCronologia");

    EXPECT_EQ(historyRows, 1);
    // The preview's list was worked out before anything was written, this one is read from the
    // run's journal; equal bytes mean the run did just what was announced.
    EXPECT_EQ(keptList, previewList);
    // Needed before the subtraction below: with fewer than two boxes the unsigned index would wrap
    // round.
    ASSERT_GE(ui->prompter->shown.size(), 2u);
    const ShownBox& question = ui->prompter->shown[ui->prompter->shown.size() - 2];
    EXPECT_EQ(question.kind, ShownBox::Kind::Question);
    EXPECT_THAT(question.text.toStdString(), ::testing::StartsWith("Annullare l'elaborazione del "));
    EXPECT_THAT(ui->prompter->shown.back().text.toStdString(), ::testing::HasSubstr("è stata annullata"));
    EXPECT_EQ(tables(), before);
}

TEST_F(PreviewAndHistory, NoSaidToTheUndoQuestionLeavesTheRunAndALongPreviewStopsOnRequest)
{
    ASSERT_EQ(runTool(toolArguments()).exitCode, 0);
    const auto afterRun = tables();
    // The answer "no" to the undo; the test before sets no answer and the undo goes ahead.
    ui->prompter->onQuestion = [](const QString&) { return false; };
    ui->prompter->onModal = [&](QDialog& dialog) { click(&dialog, "AnnullaElaborazione"); };
    click(&ui->window, "ButtonCronologia");
    EXPECT_EQ(tables(), afterRun);

    // Stopped at its first turn: no dialog, nothing written, the window usable again.
    ASSERT_EQ(runTool({"--db", db.path(), "--undo"}).exitCode, 0);
    // Taken after the undo from the command line, so the preview starts from tables that still
    // hold the old code.
    const auto before = tables();
    const QString statusBefore = ui->find<QLabel>("Label4")->text();
    bool shown = false;
    ui->prompter->onModal = [&](QDialog&) { shown = true; };
    // Queued before the first click because that click does not return until the preview is over.
    // The timer fires when the preview first lets events through, and a second click on the same
    // button then stops it.
    QTimer::singleShot(0,
                       [&] { QTest::mouseClick(ui->find<QPushButton>("ButtonAnteprima"), Qt::LeftButton); });
    click(&ui->window, "ButtonAnteprima");
    EXPECT_FALSE(shown);
    EXPECT_EQ(ui->find<QLabel>("Label4")->text(), statusBefore);
    EXPECT_EQ(ui->find<QPushButton>("ButtonAnteprima")->text(), "&Anteprima…");
    EXPECT_TRUE(ui->find<QPushButton>("Button1")->isEnabled());
    EXPECT_EQ(tables(), before);
}

// A change list of n articles whose net price goes from i to i + 0.5 and whose name is "Art i".
std::shared_ptr<ChangeRows> articleRows(int n)
{
    // Each article adds two rows, so article i has its price at row 2i and its description at row
    // 2i + 1. The tests below rely on this for their counts and row numbers.
    auto rows = std::make_shared<ChangeRows>();
    const ChangeObserver observe = rows->observer();
    for (int i = 0; i < n; ++i) {
        RecordChange change;
        change.table = QStringLiteral("mgart.DB");
        change.key = {{QStringLiteral("Codice"), FieldValue::text(QStringLiteral("A%1").arg(i))}};
        change.fields = {
            {QStringLiteral("Prezzounitario"), FieldValue::floating(i), FieldValue::floating(i + 0.5)},
            {QStringLiteral("Descrizione"), FieldValue::text(QStringLiteral("Art %1").arg(i)),
             FieldValue::text(QStringLiteral("Nuovo;\"%1\"").arg(i))}};
        observe(change);
    }
    return rows;
}

QStringList column(const ChangeTableModel& model, int column, int rows)
{
    QStringList texts;
    for (int row = 0; row < rows; ++row)
        texts << model.data(model.index(row, column)).toString();
    return texts;
}

TEST(ChangeView, SortsNumbersByValueFiltersAnyColumnAndFetchesRowsInBlocks)
{
    const auto rows = articleRows(3000);
    ChangeTableModel model(rows);
    ASSERT_EQ(rows->size(), 6000);
    // The model reports only the rows fetched so far, not the 6000 it has.
    EXPECT_EQ(model.rowCount(), ChangeTableModel::FetchBlock);
    ASSERT_TRUE(model.canFetchMore({}));
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 6000);

    // Descending by the old value: numbers by value (2999 before 300), then the texts.
    model.sort(ChangeRows::Before, Qt::DescendingOrder);
    // Sorting and filtering finish later, with the model busy meanwhile. Waiting here keeps events
    // running; reading the rows at once could show the old order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 30000));
    // Texts rank above numbers, so they lead in descending order. Among themselves they go
    // character by character, which puts "Art 999" ahead of "Art 2999".
    EXPECT_EQ(column(model, ChangeRows::Before, 3), QStringList({"Art 999", "Art 998", "Art 997"}));
    model.sort(ChangeRows::Before, Qt::AscendingOrder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 30000));
    // Sorted as text, 10 would follow 1; by value it is 2.
    EXPECT_EQ(column(model, ChangeRows::Before, 4), QStringList({"0,00", "1,00", "2,00", "3,00"}));
    // The other columns move with the sorted one: the row whose old price is 0 still shows its own
    // new price, 0.5.
    EXPECT_EQ(column(model, ChangeRows::After, 2), QStringList({"0,50", "1,50"}));

    // Any case, any column; the sort holds within the filter.
    model.setFilterText(QStringLiteral("a299"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 30000));
    EXPECT_EQ(model.matchingRows(), 22); // A299, A2990..A2999, two fields each
    // The rows are still in order of old price, 299 and then 2990. The description rows of the
    // same articles match too, through their key, but sort after the numbers.
    EXPECT_EQ(column(model, ChangeRows::Key, 2), QStringList({"Codice=A299", "Codice=A2990"}));
    model.setFilterText(QStringLiteral("NUOVO;\"12\""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 30000));
    // One row and not two: the text is only in the new description. The closing quote in the
    // filter keeps out 120 to 129 and the like.
    ASSERT_EQ(model.matchingRows(), 1);
    EXPECT_EQ(model.data(model.index(0, ChangeRows::After)).toString(), "Nuovo;\"12\"");

    // The CSV: texts quoted where they hold ";" or quotes, numbers with a decimal comma.
    EXPECT_EQ(rows->csvLine(24), "mgart.DB;Codice=A12;Prezzounitario;12;12,5\r\n");
    // Row numbers here are those of the list as it was filled, 2 x 12 + 1 for this one, whatever
    // the view has sorted or filtered; the model is down to one row by now. Each quote inside the
    // text is doubled and the whole is wrapped in one more pair, which gives three at the end.
    EXPECT_EQ(rows->csvLine(25), "mgart.DB;Codice=A12;Descrizione;Art 12;\"Nuovo;\"\"12\"\"\"\r\n");
}

} // namespace
} // namespace sostavo::test
