// "Codici in uso…": the dialog shows the codes of the VAT table with their counts and the codes
// the books use that the table lacks; choosing a code puts it in "Codice IVA da sostituire" with
// its description. The button waits while a run is in progress.
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace sostavo::test
{
namespace
{

// Opens the dialog of the codes in use, compares its tables cell by cell and checks which code
// comes back to the window. The fixture writes records whose counts can be worked out by hand. The
// prompter's onModal handler receives the open dialog, so both the checks and the user's choice
// happen inside it, and the window is read once the click that opened it has returned. The other
// test starts a run and presses the same button from within it.
class CodesInUseWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        db.addCode(QStringLiteral("20"), "Aliquota 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota 22%", 22);
        // No rate is given here, and the dialog is expected to show an empty rate cell for it.
        db.addCode(QStringLiteral("E15"), txt("Esente art. 15"));
        // A1 and A2 give "20" its article count of 2. "X9" is not among the codes added above, so
        // A3 puts it in the table of missing codes with a count of 1.
        db.addArticle("A1", "20", 100, 120);
        db.addArticle("A2", "20", 50, 60);
        db.addArticle("A3", "X9", 10, 11);
        // These rows name no VAT code, only article A1, which is under "20": they are the 2
        // price-list rows counted for that code.
        for (const char* list : {"L1", "L2"})
            db.mglis.records.push_back(fixture::makeRecord(
                db.mglis, {{QStringLiteral("Codice_Articolo"), txt("A1")},
                           {QStringLiteral("Codice_Listino"), txt(list)},
                           {QStringLiteral("Percentuale_IVA"), FieldValue::floating(20)}}));
        // No article A9 exists, so this row belongs to no code and becomes the 1 in "Righe listino
        // senza articolo: 1".
        db.mglis.records.push_back(
            fixture::makeRecord(db.mglis, {{QStringLiteral("Codice_Articolo"), txt("A9")},
                                           {QStringLiteral("Codice_Listino"), txt("L1")}}));
        db.cgana.records.push_back(fixture::makeRecord(
            db.cgana, {{QStringLiteral("Codice"), txt("C1")}, {QStringLiteral("Esenzioneiva"), txt("E15")}}));
        db.bolli.records.push_back(
            fixture::makeRecord(db.bolli, {{QStringLiteral("CodiceIVABolli"), txt("22")}}));
        db.tabgenerale.records.push_back(
            fixture::makeRecord(db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt("Ditta di prova")}}));
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
    }

    static QStringList rowTexts(const QTableWidget& table, int row)
    {
        QStringList texts;
        for (int column = 0; column < table.columnCount(); ++column)
            texts << (table.item(row, column) ? table.item(row, column)->text() : QStringLiteral("<none>"));
        return texts;
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

TEST_F(CodesInUseWindow, TheDialogShowsTheCountsAndTheCodeChosenGoesIntoTheOldCodeBox)
{
    struct Case {
        const char* name;
        std::function<void(QDialog&, QTableWidget&)> choose; // on the row of "22"
        const char* chosen;
    };
    const Case cases[] = {
        {"a double-click on the row",
         [](QDialog&, QTableWidget& codes) {
             // visualItemRect answers in the viewport's coordinates, and the viewport is what
             // takes the mouse events of the cells, so both clicks go there.
             const QRect cell = codes.visualItemRect(codes.item(1, 1));
             QTest::mouseClick(codes.viewport(), Qt::LeftButton, {}, cell.center());
             QTest::mouseDClick(codes.viewport(), Qt::LeftButton, {}, cell.center());
         },
         "22"},
        {"the row selected, then the button",
         [](QDialog& dialog, QTableWidget& codes) {
             auto* use = dialog.findChild<QPushButton*>(QStringLiteral("UsaCodice"));
             ASSERT_NE(use, nullptr);
             EXPECT_FALSE(use->isEnabled()); // nothing chosen yet
             codes.selectRow(1);
             ASSERT_TRUE(use->isEnabled());
             QTest::mouseClick(use, Qt::LeftButton);
         },
         "22"},
        {"closed without a choice",
         [](QDialog& dialog, QTableWidget& codes) {
             // Selecting a row is not yet choosing it: closing the dialog with "22" selected must
             // leave the code box empty.
             codes.selectRow(1);
             QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Chiudi")), Qt::LeftButton);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "22" of one case would still be there in the next, and could pass for
        // its result.
        ui->find<QLineEdit>("CodIVA1")->clear();
        // The checks on the dialog sit in the handler; if no dialog opened, none would run and
        // only this flag would tell.
        bool shown = false;
        ui->prompter->onModal = [&](QDialog& dialog) {
            shown = true;
            ASSERT_EQ(dialog.objectName(), "CodiciInUso");
            auto* codes = dialog.findChild<QTableWidget*>(QStringLiteral("TabellaCodici"));
            auto* unknown = dialog.findChild<QTableWidget*>(QStringLiteral("TabellaCodiciAssenti"));
            auto* withoutArticle = dialog.findChild<QLabel*>(QStringLiteral("RigheSenzaArticolo"));
            ASSERT_TRUE(codes && unknown && withoutArticle);
            ASSERT_EQ(codes->rowCount(), 3);
            // After code, description and rate come the counts: articles, price-list rows, the
            // cgana records and the bolli records. The last two are told apart by "E15" with 0, 0,
            // 1, 0 and "22" with 0, 0, 0, 1.
            EXPECT_EQ(rowTexts(*codes, 0), QStringList({"20", "Aliquota 20%", "20", "2", "2", "0", "0"}));
            EXPECT_EQ(rowTexts(*codes, 1), QStringList({"22", "Aliquota 22%", "22", "0", "0", "0", "1"}));
            EXPECT_EQ(rowTexts(*codes, 2), QStringList({"E15", "Esente art. 15", "", "0", "0", "1", "0"}));
            for (int column = 2; column < codes->columnCount(); ++column)
                EXPECT_TRUE(codes->item(0, column)->textAlignment() & Qt::AlignRight) << column;
            EXPECT_FALSE(codes->item(0, 1)->textAlignment() & Qt::AlignRight);
            ASSERT_EQ(unknown->rowCount(), 1);
            EXPECT_FALSE(unknown->isHidden());
            EXPECT_EQ(rowTexts(*unknown, 0), QStringList({"X9", "1", "0", "0", "0"}));
            EXPECT_EQ(withoutArticle->text(), "Righe listino senza articolo: 1");
            c.choose(dialog, *codes);
        };
        QTest::mouseClick(ui->find<QPushButton>("ButtonCodiciInUso"), Qt::LeftButton);
        EXPECT_TRUE(shown);
        EXPECT_EQ(ui->find<QLineEdit>("CodIVA1")->text(), QString::fromLatin1(c.chosen));
        // *c.chosen is the first character, which is zero for the empty string: no code chosen, no
        // description expected.
        EXPECT_EQ(ui->find<QLineEdit>("DesCodIVA1")->text(), *c.chosen ? "Aliquota 22%" : "");
    }
    EXPECT_TRUE(ui->prompter->errors().empty());
    EXPECT_TRUE(ui->find<QPushButton>("ButtonCodiciInUso")->isEnabled());
}

TEST_F(CodesInUseWindow, TheButtonWaitsWhileARunIsInProgress)
{
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
    QTest::keyClicks(ui->find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
    ui->find<QCheckBox>("Chkmgart")->setChecked(true);
    // Starts as true, so the check for false at the end also proves that the timer fired and read
    // the button.
    bool enabledDuringRun = true;
    bool shown = false;
    ui->prompter->onModal = [&](QDialog&) { shown = true; };
    // The confirmation comes before the records are worked through, so the button is not read here
    // but from a queued call. Returning true lets the run go on.
    ui->prompter->onConfirmation = [&](const QString&) {
        // Fires from the record loop, when the run lets the window process its events.
        QTimer::singleShot(0, [&] {
            auto* button = ui->find<QPushButton>("ButtonCodiciInUso");
            enabledDuringRun = button->isEnabled();
            // A disabled button ignores the click, so no dialog opens and shown stays false.
            QTest::mouseClick(button, Qt::LeftButton);
        });
        return true;
    };
    QTest::mouseClick(ui->find<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_FALSE(shown);
    // The click on "Button1" returns when the run is over, and by then the button must be usable
    // again.
    EXPECT_TRUE(ui->find<QPushButton>("ButtonCodiciInUso")->isEnabled());
}

} // namespace
} // namespace sostavo::test
