// The code search dialog: how it opens on the VAT table, how a pick comes back into either code
// box, and the ways of closing it.
#include "UiTestSupport.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace sostavo::test
{
namespace
{

// Opens the code search from the main window and plays the user inside it. search() installs a
// callback, clicks a "Ricerca" button and lets the callback act while the dialog is up; the tests
// then check the pick the dialog kept, the code boxes and their descriptions. Window and dialog
// work on the same VAT table, so a lookup in one moves the other.
class SearchDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The code field must be set to four characters before the table is written, so that
        // "22AB" fits and the cut to three can be tested.
        fixture::field(db.codIva, QStringLiteral("Codice")).size = 4;
        db.addCode(QStringLiteral("10"), "Aliquota ridotta 10%", 10);
        db.addCode(QStringLiteral("20"), "Aliquota ordinaria 20%", 20);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.addCode(QStringLiteral("22AB"), "Codice lungo", 22);
        db.addCode(QStringLiteral("4"), "Aliquota ridotta 4%", 4);
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
    }

    QLineEdit* edit(const char* name) { return ui->find<QLineEdit>(name); }
    QTableView* grid() { return ui->findInDialog<QTableView>("DBGrid1"); }
    QPushButton* okButton() { return ui->findInDialog<QPushButton>("Button1"); }
    QPushButton* cancelButton() { return ui->findInDialog<QPushButton>("Button2"); }

    // The grid's row showing code, -1 when none does.
    int rowOf(const QString& code)
    {
        // Column 0 holds the code; the text is compared as the grid shows it.
        QAbstractItemModel* model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == code)
                return row;
        }
        return -1;
    }
    // The current cell may be in any column, and selectCode() uses column 1, so the code is read
    // from column 0 of the same row. With no current cell the result is an empty string.
    QString currentGridCode() { return grid()->currentIndex().siblingAtColumn(0).data().toString(); }
    void selectCode(const QString& code)
    {
        const int row = rowOf(code);
        // Stops before an invalid row reaches the model. The ASSERT leaves this helper only, not
        // the test or callback that called it.
        ASSERT_GE(row, 0) << code.toStdString();
        grid()->setCurrentIndex(grid()->model()->index(row, 1));
    }

    // Opens the dialog from a "Ricerca" button; pick plays the user's part.
    void search(const char* button, std::function<void(QDialog&)> pick)
    {
        // The click returns once the dialog is finished with, so a callback may capture the
        // caller's locals by reference. It is removed afterwards, because a dialog opened later
        // would otherwise run it with references that may be dead.
        ui->prompter->onModal = std::move(pick);
        QTest::mouseClick(ui->find<QPushButton>(button), Qt::LeftButton);
        ui->prompter->onModal = nullptr;
    }
    void pickWithOk(const char* button, const QString& code)
    {
        search(button, [&](QDialog& dialog) {
            selectCode(code);
            QTest::mouseClick(okButton(), Qt::LeftButton);
            // OK has to close the dialog by itself; nothing else in this callback does.
            EXPECT_FALSE(dialog.isVisible());
        });
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

TEST_F(SearchDialog, LooksAsDesigned)
{
    // The dialog exists from the start and is examined here without being opened.
    TFrmCercaIVA& dialog = ui->dialog;
    EXPECT_EQ(dialog.windowTitle(), "Cerca IVA");
    EXPECT_EQ(dialog.size(), QSize(320, 287));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(grid()->geometry(), QRect(7, 6, 298, 239));
    EXPECT_EQ(okButton()->geometry(), QRect(82, 253, 75, 23));
    EXPECT_EQ(cancelButton()->geometry(), QRect(162, 253, 75, 23));
    EXPECT_EQ(okButton()->text(), "OK");
    EXPECT_EQ(cancelButton()->text(), "&Annulla");
    EXPECT_TRUE(okButton()->isDefault());
    EXPECT_EQ(dialog.font().pointSize(), 8);
    // Nothing is picked until OK is used for the first time.
    EXPECT_TRUE(dialog.CodIVAScelto().isEmpty());

    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(grid()->verticalHeader()->isHidden());
    EXPECT_FALSE(grid()->horizontalHeader()->isHidden());
    EXPECT_TRUE(grid()->showGrid());
    QHeaderView* header = grid()->horizontalHeader();
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive) << column;
    EXPECT_EQ(grid()->columnWidth(1), 204);
    EXPECT_EQ(grid()->columnWidth(2), 32);
    EXPECT_GT(grid()->columnWidth(0), 0);
    const QPalette palette = grid()->palette();
    // The same colour with and without focus keeps the chosen row clearly marked while the user is
    // on a button.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
}

TEST_F(SearchDialog, OkPutsTheHighlightedCodeIntoTheBoxOfItsButton)
{
    // Button3 serves the first code box and Button4 the second. The description is filled by the
    // lookup that the new code sets off, and the other box must keep what it has.
    pickWithOk("Button3", QStringLiteral("20"));
    EXPECT_EQ(edit("CodIVA1")->text(), "20");
    EXPECT_EQ(edit("DesCodIVA1")->text(), "Aliquota ordinaria 20%");
    EXPECT_TRUE(edit("CodIVA2")->text().isEmpty());

    pickWithOk("Button4", QStringLiteral("10"));
    EXPECT_EQ(edit("CodIVA2")->text(), "10");
    EXPECT_EQ(edit("DesCodIVA2")->text(), "Aliquota ridotta 10%");
    EXPECT_EQ(edit("CodIVA1")->text(), "20");
    EXPECT_TRUE(ui->prompter->shown.empty());
}

TEST_F(SearchDialog, ALongerCodeComesBackAsItsFirstThreeCharacters)
{
    pickWithOk("Button3", QStringLiteral("22AB"));
    // The cut happens in the dialog's own pick, so the code box receives "22A", and its lookup
    // searches for that and not for "22AB".
    EXPECT_EQ(ui->dialog.CodIVAScelto(), "22A");
    EXPECT_EQ(edit("CodIVA1")->text(), "22A");
    EXPECT_TRUE(edit("DesCodIVA1")->text().isEmpty()); // "22A" is no code
}

TEST_F(SearchDialog, OpensOnTheTablesCurrentRecordAndMovesIt)
{
    // Just opened, the table stands on its first record.
    search("Button3", [&](QDialog&) { EXPECT_EQ(currentGridCode(), "10"); });

    // A lookup moves the table, and the grid opens there.
    edit("CodIVA1")->setText(QStringLiteral("22"));
    // The lookup came from the first code box, yet the dialog opened for the second one starts
    // there too: both use the table's single current record.
    search("Button4", [&](QDialog&) {
        EXPECT_EQ(currentGridCode(), "22");
        // Moving in the grid moves the table's current record.
        selectCode(QStringLiteral("4"));
        EXPECT_EQ(ui->dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("4"));
        selectCode(QStringLiteral("10"));
        EXPECT_EQ(ui->dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("10"));
    });
    // Where the user left the grid is where it opens next time.
    search("Button4", [&](QDialog&) { EXPECT_EQ(currentGridCode(), "10"); });
    // A lookup that finds nothing does not move it.
    edit("CodIVA1")->setText(QStringLiteral("99"));
    // Had the failed search for "99" moved the record, the grid would no longer open on "10".
    search("Button4", [&](QDialog&) { EXPECT_EQ(currentGridCode(), "10"); });
}

TEST_F(SearchDialog, AnnullaEmptiesThePickAndTheBoxKeepsItsCode)
{
    // Leaves "20" as the dialog's pick, so that finding it empty later shows that "Annulla"
    // cleared it.
    pickWithOk("Button3", QStringLiteral("20"));
    edit("CodIVA2")->setText(QStringLiteral("4"));
    search("Button4", [&](QDialog& dialog) {
        selectCode(QStringLiteral("22"));
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(ui->dialog.CodIVAScelto().isEmpty());
    // An empty pick is not copied: the box keeps the "4" it had before the dialog opened.
    EXPECT_EQ(edit("CodIVA2")->text(), "4");
    EXPECT_EQ(edit("CodIVA1")->text(), "20");
}

TEST_F(SearchDialog, TheCloseBoxLeavesThePickAsItWas)
{
    // Leaves "22" as the pick, in the first box only.
    pickWithOk("Button3", QStringLiteral("22"));
    search("Button4", [&](QDialog& dialog) {
        selectCode(QStringLiteral("4"));
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(ui->dialog.CodIVAScelto(), "22");
    // Unlike "Annulla", closing this way keeps the earlier pick, and the caller then copies it:
    // the second box gets "22", although row "4" was highlighted and nothing was confirmed.
    EXPECT_EQ(edit("CodIVA2")->text(), "22");
    EXPECT_EQ(edit("DesCodIVA2")->text(), "Aliquota ordinaria 22%");
}

TEST_F(SearchDialog, EnterPicksEscDoesNothing)
{
    search("Button3", [&](QDialog& dialog) {
        selectCode(QStringLiteral("10"));
        grid()->setFocus();
        // Esc is sent to the grid and then to the dialog itself, because a QDialog normally closes
        // on it; neither may do so here.
        QTest::keyClick(grid(), Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        // Return has to work with the focus in the grid, where the user is while moving among the
        // codes.
        QTest::keyClick(grid(), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(edit("CodIVA1")->text(), "10");
}

TEST_F(SearchDialog, DoubleClickPicks)
{
    search("Button3", [&](QDialog& dialog) {
        const QModelIndex index = grid()->model()->index(rowOf(QStringLiteral("4")), 1);
        // visualRect() is in viewport coordinates, so the mouse events below go to the viewport
        // and not to the grid.
        const QPoint where = grid()->visualRect(index).center();
        // A real double click begins with a single one, which makes the row current before the
        // second click picks it.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, where);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(edit("CodIVA1")->text(), "4");
}

TEST_F(SearchDialog, PickingTheCodeAlreadyInTheBoxRunsNoLookup)
{
    edit("CodIVA1")->setText(QStringLiteral("22"));
    // Connected after the code is set, so it counts only changes made by the pick. QLineEdit emits
    // textChanged only when the text differs, so putting "22" over "22" stays silent and starts no
    // lookup.
    QSignalSpy changes(edit("CodIVA1"), &QLineEdit::textChanged);
    // The description box would be refilled by a lookup.
    edit("DesCodIVA1")->setText(QStringLiteral("marker"));
    pickWithOk("Button3", QStringLiteral("22"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(edit("DesCodIVA1")->text(), "marker");
}

TEST(SearchDialogErrors, ABlankCodeFailsAndTheDialogStaysOpen)
{
    UiDatabase db;
    db.addCode(QString(), "Senza codice", 0); // blank key: the first record
    db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
    // addCode() was given an empty text; field 0, the code, is replaced with a blank value, since
    // it is the blank that cannot be converted to a string.
    db.codIva.records[0][0] = FieldValue();
    db.write();
    WindowHarness ui;
    ui.show();
    auto* grid = ui.findInDialog<QTableView>("DBGrid1");
    auto* ok = ui.findInDialog<QPushButton>("Button1");

    // A first, successful pick leaves "22" in the dialog, so the test can see that the failed one
    // does not disturb it.
    ui.prompter->onModal = [&](QDialog&) {
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    QTest::mouseClick(ui.find<QPushButton>("Button3"), Qt::LeftButton);
    ASSERT_EQ(ui.dialog.CodIVAScelto(), "22");

    bool stayedOpen = false;
    ui.prompter->onModal = [&](QDialog& dialog) {
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::mouseClick(ok, Qt::LeftButton);
        // Read before close(), which hides the dialog in any case.
        stayedOpen = dialog.isVisible();
        dialog.close();
    };
    QTest::mouseClick(ui.find<QPushButton>("Button4"), Qt::LeftButton);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(ui.prompter->errors(), std::vector<QString>{QStringLiteral(
                                         "Could not convert variant of type (Null) into type (String)")});
    EXPECT_EQ(ui.dialog.CodIVAScelto(), "22");
    // Closed by its close box: the code box takes the pick that was kept.
    EXPECT_EQ(ui.find<QLineEdit>("CodIVA2")->text(), "22");
}

TEST(SearchDialogErrors, AnEmptyOrMissingTable)
{
    struct Case {
        const char* what;
        bool tableExists;
        // Errors already shown when the dialog comes up: none for an empty table, one for a
        // missing one. Pressing OK adds another, for totals of 1 and 2.
        size_t errorsOnOpening;
    };
    for (const Case c : {Case{"empty", true, 0}, Case{"missing", false, 1}}) {
        SCOPED_TRACE(c.what);
        UiDatabase db;
        // Has to come before write(), so that the file is never created.
        if (!c.tableExists)
            db.skip(db.codIva);
        db.write();
        WindowHarness ui;
        ui.show();
        auto* grid = ui.findInDialog<QTableView>("DBGrid1");
        bool stayedOpen = false;
        ui.prompter->onModal = [&](QDialog& dialog) {
            EXPECT_EQ(ui.prompter->errors().size(), c.errorsOnOpening);
            EXPECT_EQ(grid->model()->rowCount(), 0);
            // With no rows there is no current code, so OK fails on a blank value just as it does
            // on a record without a code, and the dialog stays open.
            QTest::mouseClick(ui.findInDialog<QPushButton>("Button1"), Qt::LeftButton);
            stayedOpen = dialog.isVisible();
        };
        QTest::mouseClick(ui.find<QPushButton>("Button3"), Qt::LeftButton);
        EXPECT_TRUE(stayedOpen);
        const auto errors = ui.prompter->errors();
        // Also protects the back() below, which needs a vector that is not empty.
        ASSERT_EQ(errors.size(), c.errorsOnOpening + 1);
        EXPECT_EQ(errors.back(), "Could not convert variant of type (Null) into type (String)");
        EXPECT_TRUE(ui.find<QLineEdit>("CodIVA1")->text().isEmpty());
    }
}

TEST(CodeBytes, FirstThreeCharactersAsTheAnsiPageHoldsThem)
{
    // What counts is the character in the ANSI page, not the UTF-16 unit: the emoji takes two
    // units in a QString but becomes a single "?", leaving room for "AB". Cutting after three
    // units would keep only the "A". Texts shorter than three characters come back unchanged.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("22AB"), QStringLiteral("22A")},
        {QStringLiteral("22"), QStringLiteral("22")},
        {QString(), QString()},
        {QStringLiteral("\u00e8\u00e0\u00f9x"), QStringLiteral("\u00e8\u00e0\u00f9")}, // Latin-1 letters
        {QStringLiteral("\u20ac12"), QStringLiteral("\u20ac12")},                      // euro sign: byte 0x80
        {QStringLiteral("\u0416AB"), QStringLiteral("?AB")},                           // not in the page
        {QStringLiteral("\U0001F600AB"), QStringLiteral("?AB")}, // one character, one byte
    };
    for (const auto& [code, kept] : cases)
        EXPECT_EQ(firstThreeAnsiCharacters(code), kept) << code.toStdString();
}

} // namespace
} // namespace sostavo::test
