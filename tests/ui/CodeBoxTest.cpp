// The code boxes: every change of a code looks it up in the VAT table and fills or clears the
// description beside it.
#include "UiTestSupport.h"

#include "ui/MorePairsDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <map>

namespace sostavo::test
{
namespace
{

// Types codes into CodIVA1 and CodIVA2 and reads what the lookup leaves in the description boxes,
// on the VAT table's cursor and among the boxes the prompter recorded. The fixture writes a small
// VAT table to disk before it builds the window on it. One test carries a code that is too long
// further, into the dialog of more pairs and a refused run. The closing tests take the table away,
// one under a running window, the other before the window exists.
class CodeBoxes : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // "2" is a code of its own and also the start of "22", so typing "22" passes through two
        // codes that exist and each keystroke has a description to show.
        db.addCode(QStringLiteral("2"), "Aliquota due", 2);
        db.addCode(QStringLiteral("22"), "Aliquota ordinaria 22%", 22);
        db.addCode(QStringLiteral("4"), "Aliquota ridotta 4%", 4);
        db.addCode(QStringLiteral("E10"), FieldValue(), FieldValue()); // blank description
        db.addCode(QStringLiteral("iva"), "minuscolo", 0);
        db.addCode(QStringLiteral("E15"), "Esente art. 15", 0);
        db.write();
        ui = std::make_unique<WindowHarness>();
    }

    QLineEdit* edit(const char* name) { return ui->find<QLineEdit>(name); }

    // Declared before ui, so destroyed after it: the window is gone before its database is.
    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

TEST_F(CodeBoxes, EveryKeystrokeLooksTheCodeUp)
{
    ui->show();
    for (const auto& [code, description] :
         {std::pair{"CodIVA1", "DesCodIVA1"}, std::pair{"CodIVA2", "DesCodIVA2"}}) {
        SCOPED_TRACE(code);
        QStringList seen;
        // Qt calls the slots of a signal in the order they were connected. This one comes after
        // the window's own, so it reads the description once the lookup has set it.
        auto connection =
            QObject::connect(edit(code), &QLineEdit::textChanged, edit(code),
                             [&, description = description] { seen << edit(description)->text(); });
        QTest::keyClicks(edit(code), QStringLiteral("22"));
        // The slot holds a reference to seen, which ends with this pass of the loop, so it must
        // not outlive it.
        QObject::disconnect(connection);
        EXPECT_EQ(seen, QStringList({"Aliquota due", "Aliquota ordinaria 22%"}));
        EXPECT_EQ(edit(description)->text(), "Aliquota ordinaria 22%");
        EXPECT_FALSE(edit(description)->isEnabled());
    }
    EXPECT_TRUE(ui->prompter->shown.empty());
}

TEST_F(CodeBoxes, OnlyACodeInTheTableWithADescriptionFillsTheBox)
{
    struct Case {
        const char* typed;
        const char* description;
    };
    const Case cases[] = {
        {"4", "Aliquota ridotta 4%"},
        {"E10", ""}, // in the table, blank description: counts as missing
        {"99", ""},  // not in the table
        {"22 ", ""}, // a trailing blank is another code
        {"IVA", ""}, // case matters
        {"iva", "minuscolo"},
        {"", ""}, // cleared: looked up all the same, nothing found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit("DesCodIVA1")->setText(QStringLiteral("stale"));
        // setText emits textChanged only when the text differs. Going through another text first
        // makes the next line a change, and so a lookup, for each case.
        edit("CodIVA1")->setText(QStringLiteral("something else"));
        edit("CodIVA1")->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit("DesCodIVA1")->text(), QString::fromUtf8(c.description));
    }
    EXPECT_TRUE(ui->prompter->shown.empty());
}

// The VAT table's code field is 3 wide: "E151" is no code of it, although a key search cut to the
// field's width would land on "E15".
TEST_F(CodeBoxes, ACodeLongerThanTheTablesFieldIsNoCodeInTheBoxesNorInMorePairs)
{
    ui->show();
    QStringList seen;
    auto connection = QObject::connect(edit("CodIVA2"), &QLineEdit::textChanged, edit("CodIVA2"),
                                       [&] { seen << edit("DesCodIVA2")->text(); });
    QTest::keyClicks(edit("CodIVA2"), QStringLiteral("E151"));
    QObject::disconnect(connection);
    // One entry per keystroke: "E" and "E1" are no codes, "E15" is found, and "E151" clears the
    // box again.
    EXPECT_EQ(seen, QStringList({"", "", "Esente art. 15", ""}));
    EXPECT_EQ(ui->dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("E15")); // not found: the cursor stays

    QString newDescription;
    ui->prompter->onModal = [&](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("PairsTable"));
        // A failed ASSERT leaves only this lambda, not the test; newDescription then stays empty
        // and the comparison after the click fails too.
        ASSERT_NE(table, nullptr);
        newDescription = table->item(0, MorePairsDialog::NewDescription)->text();
    };
    QTest::mouseClick(ui->find<QPushButton>("ButtonPiuCodici"), Qt::LeftButton);
    // The handler refers to a local variable and expects the pairs table, so it is dropped before
    // the next button is pressed.
    ui->prompter->onModal = nullptr;
    EXPECT_EQ(newDescription, "codice non trovato");

    // "Elabora" refuses it as any code the table lacks, and writes nothing.
    QDir folder(db.path());
    std::map<QString, QByteArray> before;
    for (const QString& name : folder.entryList({QStringLiteral("*.DB")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        before[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // CodIVA2 still holds "E151". With a valid code to replace and one table ticked, the
    // destination code is what remains to be refused.
    QTest::keyClicks(edit("CodIVA1"), QStringLiteral("22"));
    ui->find<QCheckBox>("Chkcgana")->setChecked(true);
    ui->prompter->shown.clear();
    QTest::mouseClick(ui->find<QPushButton>("Button1"), Qt::LeftButton);
    // back() on an empty vector is undefined, hence ASSERT rather than EXPECT.
    ASSERT_FALSE(ui->prompter->shown.empty());
    EXPECT_EQ(ui->prompter->shown.back().kind, ShownBox::Kind::Refusal);
    EXPECT_EQ(ui->prompter->shown.back().text, "Codice IVA \"destinazione\" errato o mancante");
    for (const auto& [name, bytes] : before) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == bytes) << name.toStdString();
    }
}

TEST_F(CodeBoxes, TheLookupLeavesTheTablesCursorOnTheCodeFound)
{
    edit("CodIVA2")->setText(QStringLiteral("4"));
    EXPECT_EQ(ui->dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("4"));
    edit("CodIVA2")->setText(QStringLiteral("99")); // not found: the cursor stays
    EXPECT_EQ(ui->dm->CodIVA->ReadField(QStringLiteral("Codice")), txt("4"));
}

TEST_F(CodeBoxes, AFailingTableShowsTheErrorAndKeepsTheOldDescription)
{
    edit("CodIVA1")->setText(QStringLiteral("22"));
    ASSERT_EQ(edit("DesCodIVA1")->text(), "Aliquota ordinaria 22%");

    // The table goes missing under the program: its refresh fails.
    ASSERT_TRUE(QFile::remove(db.path() + QStringLiteral("/tabcodiva.DB")));
    // "4" was in the table, so an answer from memory would show "Aliquota ridotta 4%". The old
    // text staying shows that the failed lookup neither fills nor clears the box.
    edit("CodIVA1")->setText(QStringLiteral("4"));

    const auto errors = ui->prompter->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_EQ(edit("DesCodIVA1")->text(), "Aliquota ordinaria 22%");
}

TEST(CodeBoxesWithoutTable, EachChangeBringsTheErrorBox)
{
    UiDatabase db;
    // The table has to be skipped before write(). The fixture's SetUp would already have written
    // it, which is why this is a plain TEST.
    db.skip(db.codIva);
    db.write();
    WindowHarness ui;
    auto* code = ui.find<QLineEdit>("CodIVA1");
    auto* description = ui.find<QLineEdit>("DesCodIVA1");
    description->setText(QStringLiteral("kept"));
    QTest::keyClicks(code, QStringLiteral("22"));
    const auto errors = ui.prompter->errors();
    // Two keystrokes give two lookups and two boxes: a repeated error is not held back.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_TRUE(errors[0].endsWith(u'.')) << errors[0].toStdString();
    EXPECT_EQ(description->text(), "kept");
}

} // namespace
} // namespace sostavo::test
