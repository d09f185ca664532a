// The counts of one run on the demo database, each under its own name wherever the window shows
// it: the "Riepilogo" (records handled out of the table's, as the window always showed them), the
// preview, the history, the kept run's changes and the printed summary's data (records handled,
// records changed, each record once however many of its fields change). Then a preview as no run:
// the status line, the bar and the "Riepilogo" as it found them, however it ends; an undo that
// takes the undone run out of the "Riepilogo"; the history's short state with the error apart;
// the preview's own words for each section; and the change list's columns, which fit their
// headings and keys.
#include "UiTestSupport.h"

#include "data/journal/JournalCatalogue.h"
#include "data/store/ParadoxTable.h"
#include "fixture/DemoDatabase.h"
#include "run/RunReport.h"
#include "run/SectionTable.h"
#include "ui/ChangeRows.h"
#include "ui/ChangeTableModel.h"
#include "ui/ChangesDialog.h"
#include "ui/PreviewProgress.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>

namespace sostavo::test
{
namespace
{

// Every text the status line shows while it is painted or resized, each change once.
class StatusWatch : public QObject
{
  public:
    explicit StatusWatch(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    ~StatusWatch() override { m_label->removeEventFilter(this); }

    QStringList seen;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::Paint || event->type() == QEvent::Resize) &&
            (seen.isEmpty() || seen.constLast() != m_label->text()))
            seen << m_label->text();
        return false;
    }

  private:
    QLabel* m_label;
};

// What the window shows of runs: the status line, the bar, the "Riepilogo".
struct WindowLook {
    QString status;
    QString statusTip;
    bool barShown = false;
    int barValue = 0;
    int barMaximum = 0;
    QStringList summaries;
    bool operator==(const WindowLook&) const = default;
};

void PrintTo(const WindowLook& look, std::ostream* out)
{
    *out << '"' << look.status.toStdString() << "\" bar " << (look.barShown ? "shown " : "hidden ")
         << look.barValue << '/' << look.barMaximum << ' ' << look.summaries.join(u' ').toStdString();
}

// Per table file: records handled, records changed, records in the table, as the dialog shows them.
using CountLines = std::map<QString, QStringList>;

class RunCounts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fixture::writeDemoDatabase(db.path());
        ui = std::make_unique<WindowHarness>();
        ui->show();
    }

    // The demo's own change, with both gross prices rebuilt from the net to two decimals.
    void fillTheWindow(const char* oldCode = "20", const char* newCode = "22")
    {
        ui->find<QLineEdit>("CodIVA1")->setText(QString::fromLatin1(oldCode));
        ui->find<QLineEdit>("CodIVA2")->setText(QString::fromLatin1(newCode));
        for (const char* name : {"Chkmgart", "Chkmglis", "Chkcgana", "ChkIvatomgart", "ChkIvatomglis"})
            ui->find<QCheckBox>(name)->setChecked(true);
        ui->find<QRadioButton>("RadioButton1")->setChecked(true);
        ui->find<QLineEdit>("Edit1")->setText(QStringLiteral("2"));
    }

    WindowLook look() const
    {
        const auto* bar = ui->find<QProgressBar>("Barrazza");
        const auto* status = ui->find<QLabel>("Label4");
        WindowLook look{status->text(), status->toolTip(), !bar->isHidden(),
                        bar->value(),   bar->maximum(),    {}};
        for (const char* name : {"Label9", "Label10", "Label11"})
            look.summaries << ui->find<QLabel>(name)->text();
        return look;
    }

    void click(QWidget* parent, const char* name) { clickButton(parent, name); }

    static CountLines countsIn(QDialog& dialog)
    {
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ConteggioTabelle"));
        EXPECT_NE(table, nullptr);
        if (!table)
            return {};
        QStringList headers;
        for (int column = 0; column < table->columnCount(); ++column)
            headers << table->horizontalHeaderItem(column)->text();
        EXPECT_EQ(headers,
                  QStringList({"Tabella", "Record trattati", "Record modificati", "Record nella tabella"}));
        CountLines lines;
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 1; column < table->columnCount(); ++column)
                lines[table->item(row, 0)->text()] << table->item(row, column)->text();
        return lines;
    }

    // Both prices of the second article under code made blank: a run from the net stops there,
    // with the first article already changed.
    void blankThePricesOfAnArticleUnder(const char* code)
    {
        ParadoxTable articles(QStringLiteral("Vusk"), QStringLiteral("mgart.DB"), QStringLiteral("Codice"));
        articles.SetActive(true);
        articles.First();
        int found = 0;
        for (int i = 0; i < articles.RecordCount(); ++i, articles.Next()) {
            const FieldValue vat = articles.ReadField(QStringLiteral("CodiceIva"));
            if (vat.isNull() || vat.toText().trimmed() != QLatin1String(code) || ++found < 2)
                continue;
            articles.Edit();
            articles.WriteField(QStringLiteral("Prezzounitario"), FieldValue());
            articles.WriteField(QStringLiteral("Prezzoivato"), FieldValue());
            articles.Post();
            return;
        }
        ADD_FAILURE() << "no article under " << code;
    }

    UiDatabase db;
    std::unique_ptr<WindowHarness> ui;
};

TEST_F(RunCounts, OneRunsCountsAgreeInTheRiepilogoThePreviewAndTheHistoryEachUnderItsName)
{
    fillTheWindow();
    const WindowLook before = look();

    CountLines preview;
    int invoicingFields = 0;
    std::set<QString> invoicingRecords;
    ui->prompter->onModal = [&](QDialog& dialog) {
        ASSERT_EQ(dialog.objectName(), "Anteprima");
        preview = countsIn(dialog);
        // The list has a line per field; the counts a record once, however many fields change.
        ChangeTableModel& model = static_cast<ChangesDialog&>(dialog).model();
        const auto text = [&](int row, int column) {
            return model.data(model.index(row, column)).toString();
        };
        auto* view = dialog.findChild<QTableView*>(QStringLiteral("ElencoModifiche"));
        ASSERT_NE(view, nullptr);
        int widestKey = 0;
        bool sawThePrice = false;
        for (int row = 0; row < model.rowCount(); ++row) {
            widestKey =
                std::max(widestKey, view->fontMetrics().horizontalAdvance(text(row, ChangeRows::Key)));
            if (text(row, ChangeRows::Table) == "Dati_Fatturazione.DB") {
                ++invoicingFields;
                invoicingRecords.insert(text(row, ChangeRows::Key));
            }
            // A price as the printed summary shows it: the demo's 9.5999999999999996 is "9,60".
            if (text(row, ChangeRows::Key) == "Codice=ANN-0145" &&
                text(row, ChangeRows::Field) == "Prezzoivato") {
                EXPECT_EQ(text(row, ChangeRows::Before), "9,60");
                sawThePrice = true;
            }
        }
        // No heading clipped, no key cut: the price lists' keys are the longest.
        for (int column = 0; column + 1 < ChangeRows::ColumnCount && !noFonts(); ++column)
            EXPECT_GE(view->columnWidth(column), view->horizontalHeader()->sectionSizeHint(column)) << column;
        if (!noFonts()) {
            EXPECT_GE(view->columnWidth(ChangeRows::Key), widestKey);
        }
        EXPECT_TRUE(sawThePrice);
    };
    click(&ui->window, "ButtonAnteprima");
    ASSERT_FALSE(preview.empty());
    EXPECT_GT(invoicingFields, static_cast<int>(invoicingRecords.size()))
        << "a record with two fields changed";
    EXPECT_EQ(preview["Dati_Fatturazione.DB"],
              QStringList({"", QString::number(invoicingRecords.size()), "4"}));
    // The price lists' rows handled include those already at the new rate: more than those changed.
    EXPECT_EQ(preview["MGLis.DB"], QStringList({"206", "83", "241"}));
    EXPECT_EQ(look(), before) << "a preview is no run";

    ui->prompter->onModal = nullptr;
    click(&ui->window, "Button1");
    ASSERT_FALSE(ui->window.isRunInProgress());
    // The "Riepilogo" as the window always showed it: records handled / records in the table.
    const std::pair<const char*, const char*> mainTables[] = {
        {"Label9", "mgart.DB"}, {"Label10", "MGLis.DB"}, {"Label11", "CGAna.DB"}};
    for (const auto& [label, table] : mainTables)
        EXPECT_EQ(ui->find<QLabel>(label)->text(), preview[table][0] + u'/' + preview[table][2]) << label;
    EXPECT_EQ(ui->find<QLabel>("Label10")->text(), "206/241");

    // The printed summary's numbers, read from the run's journal.
    const std::vector<JournalSummary> journals = journalsOf(db.path());
    ASSERT_EQ(journals.size(), 1u);
    const RunReport report = runReport(*ui->dm, db.path(), journals[0].id);
    const std::map<QString, QString> titles{{"Anagrafica articoli", "mgart.DB"},
                                            {"Listini clienti", "MGLis.DB"},
                                            {"Anagrafica clienti", "CGAna.DB"},
                                            {"Dati di fatturazione", "Dati_Fatturazione.DB"},
                                            {"Bolli e spese postali", "Bolli.DB"}};
    ASSERT_EQ(report.counts.size(), titles.size());
    for (const RunReport::TableCount& count : report.counts) {
        SCOPED_TRACE(count.name.toStdString());
        const QStringList& shown = preview[titles.at(count.name)];
        EXPECT_EQ(count.handled ? QString::number(*count.handled) : QString(), shown[0]);
        EXPECT_EQ(QString::number(count.written), shown[1]);
    }

    CountLines kept;
    QString sections;
    QStringList afterUndo;
    ui->prompter->onModal = [&](QDialog& dialog) {
        if (dialog.objectName() == QLatin1String("Modifiche")) {
            kept = countsIn(dialog);
            return;
        }
        ASSERT_EQ(dialog.objectName(), "Cronologia");
        auto* runs = dialog.findChild<QTableWidget*>(QStringLiteral("ElencoElaborazioni"));
        EXPECT_EQ(runs->horizontalHeaderItem(2)->text(), "Sezioni e record");
        sections = runs->item(0, 2)->text();
        click(&dialog, "Modifiche");
        click(&dialog, "AnnullaElaborazione");
        afterUndo = look().summaries;
    };
    click(&ui->window, "ButtonCronologia");
    const auto counted = [&](const char* table) {
        return QStringLiteral("%1 record trattati, %2 record modificati")
            .arg(preview[table][0], preview[table][1]);
    };
    EXPECT_EQ(sections,
              QStringLiteral("anagrafica articoli: %1; listini clienti: %2; anagrafica clienti: %3; "
                             "calcolo importo IVATO: Dall'imponibile")
                  .arg(counted("mgart.DB"), counted("MGLis.DB"), counted("CGAna.DB")));
    EXPECT_EQ(kept, preview);
    // Undone, the run no longer shows as done, already while the history is open.
    EXPECT_EQ(afterUndo, QStringList({"0/0", "0/0", "0/0"}));
    EXPECT_EQ(look().summaries, QStringList({"0/0", "0/0", "0/0"}));
}

TEST_F(RunCounts, APreviewLeavesTheStatusLineTheBarAndTheRiepilogoAsItFoundThemHoweverItEnds)
{
    // A run first, so that the "Riepilogo" has counts to keep and the bar is hidden.
    fillTheWindow();
    click(&ui->window, "Button1");
    ASSERT_EQ(look().summaries, QStringList({"78/271", "206/241", "8/100"}));
    ui->find<QLabel>("Label4")->setText(QStringLiteral("Stato lasciato da prima"));
    ui->find<QLabel>("Label4")->setToolTip(QStringLiteral("con il suo suggerimento"));

    const struct Case {
        const char* what;
        std::function<void()> prepare;
        bool walksArticles; // the status line says so on the way
        bool stopsWithAnError = false;
    } cases[] = {
        {"a preview that completes", [] {}, true},
        // From the net, an article without prices stops the walk of the articles (or is listed).
        {"a preview that meets an article without prices", [this] { blankThePricesOfAnArticleUnder("21"); },
         true},
        {"a preview stopped by the user at its first turn",
         [this] {
             QTimer::singleShot(
                 0, [this] { QTest::mouseClick(ui->find<QPushButton>("ButtonAnteprima"), Qt::LeftButton); });
         },
         false},
        // A list of articles none of which holds the old code refuses the run once the tables are
        // read, before the first section.
        {"a preview stopped by an error before its first section",
         [this] {
             ui->window.setMoreMoves({},
                                     ArticleList{QStringLiteral("nessuno.csv"), {QStringLiteral("NESSUNO")}});
         },
         false, true},
    };
    fillTheWindow("21", "22");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowLook before = look();
        std::optional<WindowLook> atErrorBox;
        ui->prompter->onError = [&](const QString&) { atErrorBox = look(); };
        ui->prompter->onModal = nullptr;
        StatusWatch watch(ui->find<QLabel>("Label4"));
        c.prepare();
        click(&ui->window, "ButtonAnteprima");

        EXPECT_EQ(look(), before);
        EXPECT_TRUE(atErrorBox || !c.stopsWithAnError);
        if (atErrorBox) {
            EXPECT_EQ(*atErrorBox, before) << "the error box comes over the window as it was";
        }
        EXPECT_EQ(ui->find<QPushButton>("ButtonAnteprima")->text(), "&Anteprima…");
        for (const QString& text : watch.seen)
            EXPECT_FALSE(text.startsWith(QStringLiteral("Aggiornamento"))) << text.toStdString();
        if (c.walksArticles) {
            EXPECT_THAT(watch.seen,
                        ::testing::Contains(QStringLiteral("Anteprima anagrafica articoli in corso…")));
        }
    }
}

TEST_F(RunCounts, TheHistoryShowsAStoppedRunsStateInAFewWordsAndItsErrorApart)
{
    blankThePricesOfAnArticleUnder("20");
    fillTheWindow();
    ui->prompter->onQuestion = [](const QString&) { return false; }; // the tables stay as left
    click(&ui->window, "Button1");
    ASSERT_EQ(ui->prompter->errors().size(), 1u);
    const QString error = ui->prompter->errors().front();
    ASSERT_THAT(error.toStdString(), ::testing::StartsWith("Could not convert variant of type (Null)"));

    ui->prompter->onModal = [&](QDialog& dialog) {
        auto* runs = dialog.findChild<QTableWidget*>(QStringLiteral("ElencoElaborazioni"));
        ASSERT_EQ(runs->rowCount(), 1);
        const QTableWidgetItem* state = runs->item(0, 3);
        EXPECT_EQ(state->text(), "fermata da un errore");
        // The whole error, as the error box showed it, where the user looks for it.
        EXPECT_THAT(state->toolTip().toStdString(),
                    ::testing::HasSubstr(error.section(u'\n', 0, 1).toStdString()));
        auto* detail = dialog.findChild<QLabel*>(QStringLiteral("DettaglioStato"));
        ASSERT_NE(detail, nullptr);
        EXPECT_TRUE(detail->isVisible());
        EXPECT_THAT(detail->text().toStdString(),
                    ::testing::HasSubstr(error.section(u'\n', 0, 1).toStdString()));
        // Every column fits the dialog: no sideways scrolling, no heading clipped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs->horizontalHeader()->length() > 0; }));
        if (noFonts())
            return;
        EXPECT_EQ(runs->horizontalScrollBar()->maximum(), 0);
        for (int column = 0; column < runs->columnCount(); ++column)
            EXPECT_GE(runs->columnWidth(column), runs->horizontalHeader()->sectionSizeHint(column)) << column;
    };
    click(&ui->window, "ButtonCronologia");
}

TEST(PreviewProgress, SaysEachSectionInThePreviewsWordsAndLeavesTheRiepilogoAlone)
{
    struct Recorder final : RunProgress {
        QStringList statuses;
        int summaries = 0;
        void setProgressPosition(int) override {}
        void setProgressMaximum(int) override {}
        void setProgressVisible(bool) override {}
        void stepProgress() override {}
        void setStatusText(const QString& text) override { statuses << text; }
        void setSummaryText(Summary, const QString&) override { ++summaries; }
        void repaint() override {}
        void processEvents() override {}
    } window;
    PreviewProgress preview(window);
    for (const SectionInfo& section : RunSections) {
        preview.setStatusText(QString::fromUtf8(section.status));
        preview.setSummaryText(section.summary, QStringLiteral("3/10"));
        preview.setStatusText(QString());
    }
    EXPECT_EQ(window.statuses, QStringList({"Anteprima anagrafica articoli in corso…", "",
                                            "Anteprima listini clienti in corso…", "",
                                            "Anteprima anagrafica clienti in corso…", ""}));
    EXPECT_EQ(window.summaries, 0);
}

TEST(ChangeListColumns, FitTheirHeadingsAndTheKeysOfRowsPastTheFirstBlock)
{
    // Ten thousand articles first, then price-list rows, whose keys are longer, past the rows the
    // view has fetched.
    auto rows = std::make_shared<ChangeRows>();
    const ChangeObserver observe = rows->observer();
    for (int i = 0; i < 10050; ++i) {
        RecordChange change;
        change.position = i + 1;
        if (i < 10000) {
            change.table = QStringLiteral("mgart.DB");
            change.key = {{QStringLiteral("Codice"), FieldValue::text(QStringLiteral("A%1").arg(i))}};
        } else {
            change.table = QStringLiteral("MGLis.DB");
            change.key = {
                {QStringLiteral("Codice_Articolo"), FieldValue::text(QStringLiteral("A%1").arg(i))},
                {QStringLiteral("Codice_Listino"), FieldValue::text(QStringLiteral("RIVENDITORI"))}};
        }
        change.fields = {
            {QStringLiteral("Percentuale_IVA"), FieldValue::floating(20), FieldValue::floating(22)}};
        observe(change);
    }
    FakePrompter prompter;
    ChangesDialog dialog(ChangesDialog::Kind::KeptRun, QStringLiteral("Modifiche"), rows, {}, QString(),
                         prompter);
    auto* view = dialog.findChild<QTableView*>(QStringLiteral("ElencoModifiche"));
    ASSERT_NE(view, nullptr);
    ASSERT_LT(view->model()->rowCount(), 10000);
    if (noFonts())
        GTEST_SKIP() << "no fonts";
    EXPECT_GE(view->columnWidth(ChangeRows::Key),
              view->fontMetrics().horizontalAdvance(rows->text(10049, ChangeRows::Key)));
    for (int column = 0; column + 1 < ChangeRows::ColumnCount; ++column)
        EXPECT_GE(view->columnWidth(column), view->horizontalHeader()->sectionSizeHint(column)) << column;
    EXPECT_EQ(rows->recordsPerTable().at(QStringLiteral("MGLis.DB")), 50);
}

} // namespace
} // namespace sostavo::test
