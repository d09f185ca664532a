// "Più codici…": the table of moves (the code boxes' one first, description lookup, search, empty
// rows, cancel), the articles each move reaches (a list file, articles ticked in the picker, or
// every one) and what the window gives the run of them, a run from the window with extra moves
// leaving the bytes sostavo-run leaves with the same --pair options, the set's refusals before
// anything is written, and the window as before while there are none.
#include "UiTestSupport.h"

#include "run/ArticleListFile.h"

#include "../run/RunTool.h"
#include "ui/ArticlePickerDialog.h"
#include "ui/MorePairsDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace sostavo::test
{
namespace
{

// Maps of name to bytes make one comparison cover everything: a changed byte, a missing table and
// an extra table all make two folders unequal. Files that do not match *.DB are not compared.
std::map<QString, QByteArray> tablesIn(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.DB")}, QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        // A table that cannot be opened gets a marker text, so it differs from a readable one
        // instead of looking like an empty file.
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

class MorePairs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The second price of each article below is the first plus the percentage of its code: 100
        // at 20% is 120, and 10 at 11% is 11.1. A4 already has the code that the others are moved
        // to.
        db.addCode(QStringLiteral("20"), "Aliquota 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota 22%", 22);
        db.addCode(QStringLiteral("10"), "Aliquota 10%", 10);
        db.addCode(QStringLiteral("11"), "Aliquota 11%", 11);
        db.addArticle("A1", "20", 100, 120);
        db.addArticle("A2", "10", 50, 55);
        db.addArticle("A3", "11", 10, 11.1);
        db.addArticle("A4", "22", 10, 12.2);
        // One customer for each of 20, 10 and 11 and none for 22, so the moves 20 to 22 and 10 to
        // 11 together change two customers out of three.
        for (const char* vat : {"20", "10", "11"})
            db.cgana.records.push_back(
                fixture::makeRecord(db.cgana, {{QStringLiteral("Codice"), txt(vat)},
                                               {QStringLiteral("Esenzioneiva"), txt(vat)}}));
        db.tabgenerale.records.push_back(
            fixture::makeRecord(db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ditta di prova")}}));
        // The tables have to be on disk before the harness is built on the next line, which is
        // also why the window is held by pointer and not built with the fixture.
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
        // These settings must match the options given to runTool in the comparison tests:
        // articles, customers, gross price of the articles, net mode and two decimals. A change
        // here without one there makes the bytes differ.
        for (const char* name : {"Chkmgart", "Chkcgana", "ChkIvatomgart"})
            ui->find<QCheckBox>(name)->setChecked(true);
        ui->find<QRadioButton>("RadioButton1")->setChecked(true);
        ui->find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
    }

    // Opens "Più codici…"; inDialog plays the user's part, then OK is pressed unless it says no.
    // The dialogs it opens in turn are played by nested.
    void editPairs(const std::function<bool(QDialog&, QTableWidget&)>& inDialog)
    {
        // The same handler is called for the table of moves and for each dialog opened from it;
        // this flag tells the first call from the later ones.
        bool opened = false;
        ui->prompter->onModal = [&](QDialog& dialog) {
            if (opened) {
                // A dialog the test did not expect fails with its name. The assertion leaves only
                // this handler, not the test.
                ASSERT_TRUE(nested) << dialog.objectName().toStdString();
                nested(dialog);
                return;
            }
            ASSERT_EQ(dialog.objectName(), "MorePairsDialog");
            opened = true;
            auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("PairsTable"));
            ASSERT_NE(table, nullptr);
            // A callback that returns false has already closed the dialog itself, usually through
            // ButtonAnnulla, so OK is not pressed after it.
            if (inDialog(dialog, *table))
                QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ButtonOK")), Qt::LeftButton);
        };
        QTest::mouseClick(ui->find<QPushButton>("ButtonPiuCodici"), Qt::LeftButton);
        // The handler refers to locals of this call, so it must not outlive it. nested is dropped
        // as well, so that a later edit cannot run an old one by mistake.
        ui->prompter->onModal = nullptr;
        nested = nullptr;
        // Had the button opened nothing, none of the checks in inDialog would have run and the
        // test would pass without them.
        EXPECT_TRUE(opened);
    }
    static void click(QDialog& dialog, const char* name)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    static void addPair(QDialog& dialog, QTableWidget& table, const char* oldCode, const char* newCode)
    {
        click(dialog, "ButtonAggiungi");
        // The new row is taken to be the last one. It also stays the current row afterwards, on
        // the old code's side.
        const int row = table.rowCount() - 1;
        // Leaving the cell closes the editor that "Aggiungi" opened on it.
        table.setCurrentCell(row, MorePairsDialog::OldDescription);
        // Setting an item's text raises the table's change signal just as an edit does, and the
        // tests read the descriptions right after this without waiting.
        table.item(row, MorePairsDialog::OldCode)->setText(QString::fromLatin1(oldCode));
        table.item(row, MorePairsDialog::NewCode)->setText(QString::fromLatin1(newCode));
    }

    // A list file in a folder of the test's own.
    QString listFile(const char* name, const QByteArray& bytes)
    {
        QFile file(lists.filePath(QString::fromLatin1(name)));
        // The open comes first in the condition, so a failed open never reaches the write. The
        // file is closed when it goes out of scope, before the caller uses the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    }
    static QString articlesCell(QTableWidget& table, int row)
    {
        return table.item(row, MorePairsDialog::Articles)->text();
    }

    // Members are destroyed in reverse order, so the window goes before the database it was opened
    // on. Keep db declared ahead of ui.
    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
    // Set from inside a callback of editPairs, just before the click that opens the second dialog,
    // and good for that one edit only.
    std::function<void(QDialog&)> nested;
    QTemporaryDir lists;
};

TEST_F(MorePairs, TheTableLooksUpAndSearchesCodesAndKeepsOnlyWhatIsConfirmed)
{
    EXPECT_TRUE(ui->find<QLabel>("LabelPiuCodici")->text().isEmpty());
    editPairs([&](QDialog& dialog, QTableWidget& table) {
        EXPECT_EQ(table.rowCount(), 1); // the code boxes' move
        addPair(dialog, table, "10", "99");
        EXPECT_EQ(table.item(1, MorePairsDialog::OldDescription)->text(), "Aliquota 10%");
        EXPECT_EQ(table.item(1, MorePairsDialog::NewDescription)->text(), "codice non trovato");

        // The search fills the code of the current cell's side of the pair.
        table.setCurrentCell(1, MorePairsDialog::NewDescription);
        nested = [&](QDialog& search) {
            ASSERT_EQ(search.objectName(), "FrmCercaIVA");
            auto* grid = search.findChild<QTableView*>(QStringLiteral("DBGrid1"));
            QAbstractItemModel* model = grid->model();
            // The row is found by its code in column 0 and not by its position, so the order of
            // the search list does not matter.
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, 0).data().toString() == QLatin1String("11"))
                    grid->setCurrentIndex(model->index(row, 1));
            click(search, "Button1");
        };
        click(dialog, "ButtonRicerca");
        EXPECT_EQ(table.item(1, MorePairsDialog::NewCode)->text(), "11");
        EXPECT_EQ(table.item(1, MorePairsDialog::NewDescription)->text(), "Aliquota 11%");

        addPair(dialog, table, "", ""); // an empty row is left out
        return true;
    });
    // The move of the code boxes is not among the extra ones, and neither is the empty row. The
    // nullopt stands for a move without a list, which reaches every article.
    EXPECT_EQ(ui->window.extraMoves(), (std::vector<Move>{{"10", "11", std::nullopt}}));
    EXPECT_EQ(ui->find<QLabel>("LabelPiuCodici")->text(), "Anche: 10 → 11");

    // Cancel keeps the moves as they were; removing the last extra row and OK clears them. The
    // code boxes' row is never removed.
    editPairs([&](QDialog& dialog, QTableWidget& table) {
        addPair(dialog, table, "22", "20");
        click(dialog, "ButtonAnnulla");
        return false;
    });
    EXPECT_EQ(ui->window.extraMoves(), (std::vector<Move>{{"10", "11", std::nullopt}}));
    editPairs([&](QDialog& dialog, QTableWidget& table) {
        EXPECT_EQ(table.rowCount(), 2);
        table.setCurrentCell(0, 0);
        // Whether a row may be removed is shown by the button's state, which follows the current
        // cell; hence the cell is set before the button is looked at.
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("ButtonRimuovi"))->isEnabled());
        table.setCurrentCell(1, 0);
        click(dialog, "ButtonRimuovi");
        EXPECT_EQ(table.rowCount(), 1);
        return true;
    });
    EXPECT_TRUE(ui->window.extraMoves().empty());
    EXPECT_TRUE(ui->find<QLabel>("LabelPiuCodici")->text().isEmpty());
}

TEST_F(MorePairs, ListsImportedOrTickedLimitTheMovesAndReachTheRunOnlyThroughOk)
{
    // Four lines give two articles: the blank line is dropped, the spaces around A9 are trimmed
    // and the second A1 is not counted. A9 is in no table, and importing still keeps it.
    const QString list = listFile("lista.csv", "A1\r\n\r\n  A9 \r\nA1\r\n");
    editPairs([&](QDialog& dialog, QTableWidget& table) {
        // The code boxes' move: their codes, not editable here, and every article to begin with.
        for (const int column : {MorePairsDialog::OldCode, MorePairsDialog::NewCode}) {
            EXPECT_FALSE(table.item(0, column)->flags() & Qt::ItemIsEditable);
            EXPECT_TRUE(table.item(0, column)->toolTip().contains("finestra principale"));
        }
        EXPECT_EQ(table.item(0, MorePairsDialog::OldCode)->text(), "20");
        EXPECT_EQ(table.item(0, MorePairsDialog::NewCode)->text(), "22");
        EXPECT_EQ(articlesCell(table, 0), "tutti");

        QStringList filters;
        // Stands in for the file dialog and keeps the filters it was offered, so that they can be
        // checked after the click.
        ui->prompter->onOpenFile = [&](const QString&, const QStringList& offered) {
            filters = offered;
            return list;
        };
        // No row has been selected yet, and the list goes to the first row, the move of the code
        // boxes.
        click(dialog, "ButtonImportaElenco");
        EXPECT_EQ(filters, (QStringList{"Elenchi di articoli (*.csv *.txt)", "Tutti i file (*)"}));
        EXPECT_EQ(articlesCell(table, 0), "lista.csv, 2 articoli");

        // The picker on the row's old code lists only its articles.
        addPair(dialog, table, "10", "11");
        table.setCurrentCell(1, MorePairsDialog::Articles);
        nested = [&](QDialog& picker) {
            ASSERT_EQ(picker.objectName(), "ArticlePickerDialog");
            auto* view = picker.findChild<QTableView*>(QStringLiteral("ArticlesTable"));
            // A2 is the only article with code 10, so one row shows that the picker filters by the
            // old code of the current row.
            ASSERT_EQ(view->model()->rowCount(), 1);
            EXPECT_EQ(view->model()->index(0, 0).data().toString(), "A2");
            click(picker, "ButtonSpuntaVisibili");
            click(picker, "ButtonOK");
        };
        click(dialog, "ButtonScegliArticoli");
        EXPECT_EQ(articlesCell(table, 1), "1 articolo scelto a mano");
        return true;
    });
    const ArticleList fromFile{"lista.csv", {"A1", "A9"}};
    const ArticleList ticked{HandPickedSource, {"A2"}};
    EXPECT_EQ(ui->window.codeBoxesArticles(), fromFile);
    const std::vector<DescribedMove> moves = ui->window.moreMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].move, (Move{"10", "11", ticked}));
    EXPECT_EQ(moves[0].oldDescription, "Aliquota 10%");
    EXPECT_EQ(moves[0].newDescription, "Aliquota 11%");
    auto* label = ui->find<QLabel>("LabelPiuCodici");
    EXPECT_EQ(label->toolTip(),
              "Solo elenco lista.csv, 2 articoli; anche: 10 → 11 (1 articolo scelto a mano)");
    // The text in the window may be cut to fit and then ends in one extra character. Without its
    // last character it must still be the beginning of the tooltip, wherever the cut falls.
    EXPECT_TRUE(label->toolTip().startsWith(label->text().chopped(1))) << label->text().toStdString();

    // "Tutti gli articoli" drops a row's list; Annulla drops that again.
    for (const bool confirmed : {false, true}) {
        editPairs([&](QDialog& dialog, QTableWidget& table) {
            EXPECT_EQ(articlesCell(table, 0), "lista.csv, 2 articoli");
            EXPECT_EQ(articlesCell(table, 1), "1 articolo scelto a mano");
            table.setCurrentCell(1, MorePairsDialog::OldCode);
            click(dialog, "ButtonTuttiArticoli");
            EXPECT_EQ(articlesCell(table, 1), "tutti");
            if (!confirmed)
                click(dialog, "ButtonAnnulla");
            return confirmed;
        });
        EXPECT_EQ(ui->window.codeBoxesArticles(), fromFile);
        EXPECT_EQ(ui->window.extraMoves(),
                  (std::vector<Move>{{"10", "11", confirmed ? std::nullopt : std::optional(ticked)}}));
    }
    EXPECT_EQ(label->toolTip(), "Solo elenco lista.csv, 2 articoli; anche: 10 → 11");
}

TEST_F(MorePairs, AListThatCannotBeReadIsRefusedAndTheRowKeepsItsOwn)
{
    const ArticleList kept{"buona.csv", {"A1"}};
    ui->window.setMoreMoves({}, kept);
    // A null refusal means that no box at all may appear, as for a user who closes the file
    // dialog.
    struct Case {
        QString path; // empty: the file dialog cancelled
        const char* refusal;
    };
    const Case cases[] = {
        {lists.filePath(QStringLiteral("manca.csv")), "manca.csv"},
        {listFile("vuota.csv", "\r\n  \r\n"), "vuota.csv"},
        {QString(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ui->prompter->shown.clear();
        ui->prompter->onOpenFile = [&](const QString&, const QStringList&) { return c.path; };
        editPairs([&](QDialog& dialog, QTableWidget& table) {
            click(dialog, "ButtonImportaElenco");
            // The dialog is then confirmed with OK, so the check of codeBoxesArticles below shows
            // that a failed import changes nothing even when the edit is accepted.
            EXPECT_EQ(articlesCell(table, 0), "buona.csv, 1 articolo");
            return true;
        });
        if (c.refusal) {
            ASSERT_EQ(ui->prompter->shown.size(), 1u);
            EXPECT_EQ(ui->prompter->shown[0].kind, ShownBox::Kind::Refusal);
            // Only the file's name is looked for, so the wording of the refusal may change as long
            // as it says which file it is about.
            EXPECT_TRUE(ui->prompter->shown[0].text.contains(QString::fromLatin1(c.refusal)))
                << ui->prompter->shown[0].text.toStdString();
        } else {
            EXPECT_TRUE(ui->prompter->shown.empty());
        }
        EXPECT_EQ(ui->window.codeBoxesArticles(), kept);
    }
}

TEST_F(MorePairs, ARunWithThemLeavesTheBytesOfTheCommandLineWithTheSamePairs)
{
    QTemporaryDir copy;
    // The copy is made before either run, so both begin with the same bytes: the tool changes the
    // copy and the window the original.
    for (const QString& name : QDir(db.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(db.path()).filePath(name), copy.filePath(name)));
    const ToolResult tool = runTool({"--db", copy.path(), "--pair", "20:22", "--pair", "10:11", "--articles",
                                     "--customers", "--gross-articles", "--mode", "net", "--decimals", "2"});
    ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    // A1 moves from 20 to 22 and A2 from 10 to 11, two of the four articles. A3 already had 11 and
    // is not counted as changed.
    EXPECT_EQ(tool.out, "articoli 2/4\nlistini 0/0\nclienti 2/3\n");

    editPairs([&](QDialog& dialog, QTableWidget& table) {
        addPair(dialog, table, "10", "11");
        return true;
    });
    QTest::mouseClick(ui->find<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_TRUE(ui->prompter->errors().empty());
    // The summaries count the records of both pairs together.
    EXPECT_EQ(ui->find<QLabel>("Label9")->text(), "2/4");
    EXPECT_EQ(ui->find<QLabel>("Label11")->text(), "2/3");
    EXPECT_EQ(tablesIn(db.path()), tablesIn(copy.path()));
}

TEST_F(MorePairs, ALimitedRunLeavesTheBytesOfTheCommandLineWithTheSameLists)
{
    QTemporaryDir copy;
    for (const QString& name : QDir(db.path()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(db.path()).filePath(name), copy.filePath(name)));
    const QString first = listFile("prima.txt", "A1\nZZ\n");
    // The first line is a heading. The report below says one changed and none not found for this
    // file, so neither the heading nor the second column is taken for an article.
    const QString second = listFile("seconda.csv", "Codice;Nome\nA2;due\n");
    // Each --article-list stands after the pair it limits, which is the same pairing that
    // setMoreMoves is given below.
    const ToolResult tool = runTool({"--db", copy.path(), "--pair", "20:22", "--article-list", first,
                                     "--pair", "10:11", "--article-list", second, "--articles", "--customers",
                                     "--gross-articles", "--mode", "net", "--decimals", "2"});
    ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    // Only the beginning is compared, because the text may go on after the three counts. The
    // customers stay at 0/3 here, against 2/3 in the run without lists.
    EXPECT_TRUE(tool.out.startsWith("articoli 2/4\nlistini 0/0\nclienti 0/3\n")) << tool.out.toStdString();

    ui->window.setMoreMoves({{"10", "11", readArticleListFile(second)}}, readArticleListFile(first));
    QTest::mouseClick(ui->find<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_TRUE(ui->prompter->errors().empty());
    EXPECT_EQ(ui->find<QLabel>("Label9")->text(), "2/4");
    EXPECT_EQ(ui->find<QLabel>("Label11")->text(), "0/3") << "a limited move leaves the customers alone";
    EXPECT_EQ(tablesIn(db.path()), tablesIn(copy.path()));
    // What each list found, after the run: in the status line, with no box (the confirmation is the
    // only one).
    EXPECT_EQ(ui->prompter->shown.size(), 1u);
    auto* status = ui->find<QLabel>("Label4");
    // Cut to the window's width (where depends on the font); whole in the tooltip.
    QString shown = status->text();
    // Without the ellipsis at its end, a cut text must be a prefix of the tooltip; a text that
    // fitted is compared as it is.
    if (shown.endsWith(QChar(0x2026)))
        shown.chop(1);
    EXPECT_TRUE(shown.startsWith("Elenco prima.txt: 1 cambiato")) << shown.toStdString();
    EXPECT_TRUE(status->toolTip().startsWith(shown)) << shown.toStdString();
    EXPECT_LE(status->x() + status->width(), ui->window.width());
    EXPECT_TRUE(status->toolTip().startsWith(
        "Elenco prima.txt: 1 cambiato, 0 saltati, 1 non trovato, 0 restano; "
        "Elenco seconda.csv: 1 cambiato, 0 saltati, 0 non trovati, 0 restano\n"));
    EXPECT_TRUE(status->toolTip().contains("Coppia 20 -> 22, elenco prima.txt (2 codici):"))
        << status->toolTip().toStdString();
    EXPECT_TRUE(status->toolTip().contains("non trovati: 1 (ZZ)")) << status->toolTip().toStdString();
}

TEST_F(MorePairs, ThePreviewOfALimitedMoveSaysWhatItsListFinds)
{
    // One article for each outcome: A1 has code 20 and will move, A2 has code 10 and is skipped,
    // and ZZ is in no table.
    ui->window.setMoreMoves({}, readArticleListFile(listFile("prima.txt", "A1\nA2\nZZ\n")));
    QString shown;
    // The handler is set directly because editPairs accepts only the table of moves as the first
    // dialog.
    ui->prompter->onModal = [&](QDialog& dialog) {
        ASSERT_EQ(dialog.objectName(), "Anteprima");
        auto* lists = dialog.findChild<QPlainTextEdit*>(QStringLiteral("EsitoElenchi"));
        ASSERT_NE(lists, nullptr);
        EXPECT_FALSE(lists->isHidden());
        // The text is copied out while the dialog exists and judged after the click. If no preview
        // opened, shown stays empty and the checks below fail.
        shown = lists->toPlainText();
    };
    QTest::mouseClick(ui->find<QPushButton>("ButtonAnteprima"), Qt::LeftButton);
    ui->prompter->onModal = nullptr;
    EXPECT_TRUE(ui->prompter->errors().empty());
    EXPECT_TRUE(shown.contains("in elenco con il codice 20, passano a 22: 1 (A1)")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("in elenco con un altro codice IVA, saltati: 1 (A2 (10))"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("clienti, dati di fatturazione e bolli non sono toccati"))
        << shown.toStdString();
}

TEST_F(MorePairs, ASetThatMayNotRunIsRefusedBeforeAnythingIsWritten)
{
    const auto before = tablesIn(db.path());
    struct Case {
        const char* oldCode;
        const char* newCode;
        const char* refusal;
    };
    // Each pair is wrong only together with the 20:22 of the code boxes or with the table of
    // codes: the first starts from the code the other ends in, the second repeats its old code,
    // and the third ends in 98, which was never added.
    const Case cases[] = {
        {"22", "10", "Le coppie 20:22 e 22:10 sono concatenate"},
        {"20", "11", "Il codice IVA \"20\" da sostituire è indicato in due coppie, 20:22 e 20:11"},
        {"10", "98", "Codice IVA \"destinazione\" errato o mancante nella coppia 10:98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        ui->window.setMorePairs(
            {{QString::fromLatin1(c.oldCode), QString::fromLatin1(c.newCode), std::nullopt}});
        // The preview has to refuse the set just as the run does, so both buttons are tried on
        // each case.
        for (const char* button : {"ButtonAnteprima", "Button1"}) {
            // Clearing before each click makes sure that the box checked below comes from this
            // button and not from the one before.
            ui->prompter->shown.clear();
            QTest::mouseClick(ui->find<QPushButton>(button), Qt::LeftButton);
            ASSERT_FALSE(ui->prompter->shown.empty());
            const ShownBox& last = ui->prompter->shown.back();
            EXPECT_EQ(last.kind, ShownBox::Kind::Refusal);
            EXPECT_TRUE(last.text.startsWith(QString::fromUtf8(c.refusal))) << last.text.toStdString();
        }
    }
    // Compared once after all six clicks, since a write by any one of them would still show here.
    EXPECT_EQ(tablesIn(db.path()), before);
}

} // namespace
} // namespace sostavo::test
