// The window on the demo database, keeping the gross prices for 20 -> 22, which meets gross prices
// never filled in: the preview lists every one at once and refuses "Esegui", "Elabora" is refused
// before any write; with "Lascia invariati i record senza prezzo IVATO" the preview says which
// records would stay as they are, and the run completes, leaving every one of them byte for byte
// and naming them on the status line.
#include "UiTestSupport.h"

#include "data/journal/JournalCatalogue.h"
#include "data/store/ParadoxTable.h"
#include "fixture/DemoDatabase.h"
#include "run/RunHistory.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <map>

namespace sostavo::test
{
namespace
{

// The records of a table whose field is blank, each with its bytes, by their key values.
std::map<QString, QByteArray> blankRecords(const QString& file, const QString& keys, const QString& field)
{
    ParadoxTable table(QStringLiteral("Vusk"), file, keys);
    table.SetActive(true);
    std::map<QString, QByteArray> records;
    table.First();
    for (int i = 0, n = table.RecordCount(); i < n; ++i, table.Next()) {
        if (!table.ReadField(field).isNull())
            continue;
        QString key;
        for (const QString& name : keys.split(u';'))
            key += table.ReadField(name).toText() + u'/';
        records[key] = table.currentRecordBytes().toByteArray();
    }
    return records;
}

std::map<QString, QByteArray> blankGrossRecords()
{
    std::map<QString, QByteArray> records =
        blankRecords(QStringLiteral("mgart.DB"), QStringLiteral("Codice"), QStringLiteral("Prezzoivato"));
    for (auto& [key, bytes] :
         blankRecords(QStringLiteral("MGLis.DB"), QStringLiteral("Codice_Articolo;Codice_Listino"),
                      QStringLiteral("Prezzo_Listino_Ivato")))
        records[QStringLiteral("MGLis/") + key] = bytes;
    return records;
}

std::map<QString, QByteArray> tableFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.DB")}, QDir::Files)) {
        QFile file(folder + u'/' + name);
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

// What the preview showed: its list of records to put right or left as they are, and whether
// "Esegui" could be pressed.
struct PreviewSeen {
    QStringList notes;
    bool runEnabled = false;
};

class KeepGrossChoiceOnTheDemo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const fixture::TableSpec& t : fixture::demoDatabase())
            for (fixture::TableSpec* member : {&db.codIva, &db.mgart, &db.mglis, &db.cgana,
                                               &db.datiFatturazione, &db.bolli, &db.tabgenerale})
                if (member->fileName == t.fileName)
                    *member = t;
        db.write();
        ui = std::make_unique<WindowHarness>();
        ui->show();
        QTest::keyClicks(find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        QTest::keyClicks(find<QLineEdit>("CodIVA2"), QStringLiteral("22"));
        for (const char* name : {"Chkmgart", "Chkmglis", "ChkIvatomgart", "ChkIvatomglis"})
            find<QCheckBox>(name)->setChecked(true);
        find<QRadioButton>("RadioButton3")->setChecked(true);
        find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
    }

    template <typename Widget = QWidget> Widget* find(const char* name) { return ui->find<Widget>(name); }

    PreviewSeen preview()
    {
        PreviewSeen seen;
        ui->prompter->onModal = [&](QDialog& dialog) {
            if (auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("RecordDaCorreggere")))
                if (!notes->isHidden())
                    seen.notes = notes->toPlainText().split(u'\n');
            if (auto* run = dialog.findChild<QPushButton*>(QStringLiteral("Esegui")))
                seen.runEnabled = run->isEnabled();
        };
        QTest::mouseClick(find<QPushButton>("ButtonAnteprima"), Qt::LeftButton);
        ui->prompter->onModal = {};
        return seen;
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

// The records under 20, or price-list rows of articles under 20 or 22, without a gross price.
constexpr int BlankArticles = 4;
constexpr int BlankRows = 8;

TEST_F(KeepGrossChoiceOnTheDemo, ThePreviewListsEveryBlankGrossPriceAndTheRunStopsAtTheFirst)
{
    const auto before = tableFiles(db.path());
    const PreviewSeen seen = preview();
    ASSERT_EQ(seen.notes.size(), 1 + BlankArticles + BlankRows) << seen.notes.join(u'\n').toStdString();
    EXPECT_EQ(seen.notes[0], "12 record fermerebbero l'elaborazione: correggerli e ripetere l'anteprima.");
    for (int i = 1; i < seen.notes.size(); ++i) {
        EXPECT_TRUE(seen.notes[i].startsWith(i <= BlankArticles
                                                 ? "Tabella \"mgart.DB\", record con Codice = "
                                                 : "Tabella \"MGLis.DB\", record con Codice_Articolo = "))
            << seen.notes[i].toStdString();
        EXPECT_TRUE(seen.notes[i].endsWith(". Could not convert variant of type (Null) into type (Double)"))
            << seen.notes[i].toStdString();
    }
    EXPECT_FALSE(seen.runEnabled);

    // "Elabora" stops at the first of them, as it always has, and offers to put back the records
    // it changed before it.
    ui->prompter->shown.clear();
    ui->prompter->onQuestion = [](const QString&) { return true; };
    QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_EQ(ui->prompter->errors().size(), 1u);
    EXPECT_TRUE(
        ui->prompter->errors().front().startsWith("Could not convert variant of type (Null) into type "
                                                  "(Double)\nTabella \"mgart.DB\", record con Codice = "))
        << ui->prompter->errors().front().toStdString();
    std::vector<ShownBox::Kind> kinds;
    for (const ShownBox& box : ui->prompter->shown)
        kinds.push_back(box.kind);
    EXPECT_EQ(kinds, (std::vector<ShownBox::Kind>{ShownBox::Kind::Confirmation, ShownBox::Kind::Error,
                                                  ShownBox::Kind::Question, ShownBox::Kind::Information}));
    EXPECT_EQ(tableFiles(db.path()), before);
}

TEST_F(KeepGrossChoiceOnTheDemo, LeavingThemUnchangedTheRunCompletesAndNamesThem)
{
    auto* choice = find<QCheckBox>("ChkIvatoVuoto");
    ASSERT_TRUE(choice->isEnabled());
    choice->setChecked(true);
    const auto blanksBefore = blankGrossRecords();
    const auto before = tableFiles(db.path());

    const PreviewSeen seen = preview();
    ASSERT_EQ(seen.notes.size(), 1 + BlankArticles + BlankRows) << seen.notes.join(u'\n').toStdString();
    EXPECT_EQ(seen.notes[0], "12 record senza prezzo IVATO resterebbero invariati:");
    EXPECT_TRUE(seen.runEnabled);

    ui->prompter->shown.clear();
    QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_TRUE(ui->prompter->errors().empty());
    ASSERT_EQ(ui->prompter->shown.size(), 1u) << "the confirmation only";
    EXPECT_NE(tableFiles(db.path()), before);

    auto* status = find<QLabel>("Label4");
    EXPECT_EQ(status->text(), "12 record senza prezzo IVATO lasciati invariati");
    for (int i = 1; i < seen.notes.size(); ++i)
        EXPECT_TRUE(status->toolTip().contains(seen.notes[i])) << seen.notes[i].toStdString();
    // Byte for byte: every record without a gross price, under the codes of the run or not.
    EXPECT_EQ(blankGrossRecords(), blanksBefore);

    const QStringList history = historyLines(db.path());
    ASSERT_EQ(history.size(), 1 + BlankArticles + BlankRows);
    EXPECT_TRUE(history[0].contains("12 record senza prezzo IVATO lasciati invariati"))
        << history[0].toStdString();
}

} // namespace
} // namespace sostavo::test
