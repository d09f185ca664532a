// The search grid's model over the VAT table: Qt's model contract, the columns, how values read,
// and how it follows the table.
#include "UiTestSupport.h"

#include "ui/CodIvaModel.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>

namespace sostavo::test
{
namespace
{

// Reaches indexes that the model would never hand out itself.
class ProbedModel : public CodIvaModel
{
  public:
    using CodIvaModel::CodIvaModel;
    // createIndex is protected in Qt's base class and checks no bounds, so a test can hand data()
    // a row of -1 or a column of 9.
    QModelIndex rawIndex(int row, int column) const { return createIndex(row, column); }
};

// Four codes on disk, a data module and a model over its VAT table. The table starts closed: each
// test opens it and switches the model live itself, so it can watch either step.
class CodIvaModelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Codice is text and sorts character by character, so "4" comes after "22". The rows are 0
        // "10", 1 "22", 2 "4" and 3 "E10", and the tests rely on these numbers.
        db.addCode(QStringLiteral("10"), "Aliquota ridotta 10%", 10);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.addCode(QStringLiteral("4"), "Aliquota ridotta 4%", 4);
        // The one row with neither description nor rate, for the blank cells.
        db.addCode(QStringLiteral("E10"), FieldValue(), FieldValue());
        db.write();
        dm = std::make_unique<TDMTutto>();
        model = std::make_unique<ProbedModel>(*dm->DataCodIVA);
    }

    // An invalid value also turns into an empty string here, so this cannot tell a blank cell from
    // a missing one; the bounds checks ask isValid() instead.
    QString cell(int row, int column) const { return model->index(row, column).data().toString(); }

    // Members are destroyed in reverse order: the model goes before the data module whose table it
    // was built on, and the database goes last.
    UiDatabase db;
    std::unique_ptr<TDMTutto> dm;
    std::unique_ptr<ProbedModel> model;
};

TEST_F(CodIvaModelTest, KeepsQtsModelContractWhileFollowingTheTable)
{
    // Attached before the table opens, so that it also checks the signals sent as the model goes
    // from 0 rows to 4. In Fatal mode the first breach of the contract ends the program.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), 0); // the table is still closed
    ensureOpenAndRefreshed(*dm->CodIVA);
    model->setLive(true);
    EXPECT_EQ(model->rowCount(), 4);
    ASSERT_TRUE(dm->CodIVA->FindKey(txt("4")));
    EXPECT_EQ(model->currentRow(), 2);
    dm->CodIVA->Refresh();
    model->moveCursorTo(1);
    // The cursor stands on row 1 here. First() then takes the table to row 0, and the model, no
    // longer live, must still say 1.
    model->setLive(false);
    dm->CodIVA->First();
    EXPECT_EQ(model->currentRow(), 1); // not followed any more
}

TEST_F(CodIvaModelTest, ColumnsValuesAndBounds)
{
    ensureOpenAndRefreshed(*dm->CodIVA);
    model->setLive(true);
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 3);
    const QStringList titles = {"Codice", "Descrizione", "%"};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), titles[column]);
    // Tested with & because the value may carry a vertical flag as well.
    EXPECT_TRUE(model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignLeft);

    // In the table's order (keyed on Codice), blanks as empty cells.
    EXPECT_EQ(cell(0, 0), "10");
    EXPECT_EQ(cell(1, 1), "Aliquota ordinaria 22%");
    EXPECT_EQ(cell(1, 2), "22");
    EXPECT_EQ(cell(3, 0), "E10");
    EXPECT_EQ(cell(3, 1), "");
    EXPECT_EQ(cell(3, 2), "");
    EXPECT_TRUE(model->index(1, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_TRUE(model->index(1, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);

    // Outside the table: nothing, never a crash.
    EXPECT_FALSE(model->data(model->index(4, 0)).isValid());
    EXPECT_FALSE(model->data(model->index(0, 3)).isValid());
    // rawIndex skips index(), so data() has to check the bounds itself: a row below 0, row 7 of 4,
    // column 9 of 3.
    EXPECT_FALSE(model->data(model->rawIndex(-1, 0)).isValid());
    EXPECT_FALSE(model->data(model->rawIndex(7, 1)).isValid());
    EXPECT_FALSE(model->data(model->rawIndex(0, 9)).isValid());
    EXPECT_FALSE(model->headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
}

TEST_F(CodIvaModelTest, ReReadingPutsTheCursorBackAndReportsWhereItIs)
{
    ensureOpenAndRefreshed(*dm->CodIVA);
    // The cursor is placed before the model goes live, so the first reading has a position to
    // restore: "22", row 1.
    ASSERT_TRUE(dm->CodIVA->FindKey(txt("22")));
    // Connected before setLive, or the first reload would be missed and the counts below would be
    // one short.
    QSignalSpy reloads(model.get(), &CodIvaModel::reloaded);
    model->setLive(true);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(model->currentRow(), 1);
    EXPECT_EQ(dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("22"));

    // Each move of the table re-reads it once; the model's own walking does not count.
    ASSERT_TRUE(dm->CodIVA->FindKey(txt("E10")));
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(model->currentRow(), 3);
    // This moves the table's own cursor too, from "E10" to "10", yet the count stays at 2: a move
    // made through the model causes no reload.
    model->moveCursorTo(0);
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("10"));
    model->moveCursorTo(99); // out of range: ignored
    EXPECT_EQ(dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("10"));
}

TEST(CodIvaModelCells, HowEachKindOfValueReads)
{
    // The number locale is shared by the whole program. It is put back at the end, and the loop
    // uses EXPECT rather than ASSERT so that a failing case cannot return before that.
    const QLocale saved = numberLocale();
    setNumberLocale(QLocale(QLocale::Italian, QLocale::Italy));
    // Numbers take the locale's decimal comma but no thousands separator, and trailing zeros are
    // dropped. A currency count is in ten-thousandths: 225000 / 10000 = 22.5, shown as "22,5".
    const std::pair<FieldValue, QString> cases[] = {
        {FieldValue(), QString()},
        {FieldValue::text(QStringLiteral("22")), QStringLiteral("22")},
        {FieldValue::text(QStringLiteral(" a ")), QStringLiteral(" a ")},
        {FieldValue::integer(5), QStringLiteral("5")},
        {FieldValue::integer(-12345), QStringLiteral("-12345")},
        {FieldValue::floating(22), QStringLiteral("22")},
        {FieldValue::floating(4.5), QStringLiteral("4,5")},
        {FieldValue::floating(12345.25), QStringLiteral("12345,25")},
        {FieldValue::currency(Currency::fromCount(225000)), QStringLiteral("22,5")},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CodIvaModel::cellText(value), text) << text.toStdString();
    setNumberLocale(saved);
}

} // namespace
} // namespace sostavo::test
