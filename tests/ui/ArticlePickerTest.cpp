// "Scegli articoli…": the articles holding the move's old code and nothing else, with their prices
// the Italian way and their description where the table has one as text; the filter over every
// shown text; the ticks of the rows shown; what OK gives, and when it refuses.
#include "UiTestSupport.h"

#include "run/ArticlesOfCode.h"
#include "ui/ArticlePickerDialog.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace sostavo::test
{
namespace
{

struct Article {
    const char* code;
    const char* vat;
    const char* description;
    double net;
    double gross;
};

// Under "20": A1, B1 and B2, in that order; "200" is another code.
const Article Articles[] = {
    {"A1", "20", "Lima piatta 200 mm", 10, 12.2},  {"A2", "10", "Lima tonda", 5, 5.5},
    {"B1", "20", "Martello 500 g", 24, 28.8},      {"B2", "20", "Raspa per legno", 1234.5, 1481.4},
    {"C1", "200", "Lima mezzotonda 20", 20, 20.4},
};

// What the Descrizione column of the table is like: a text field, left out altogether, or a field
// of type N. The picker is expected to show it only in the first case.
enum class DescriptionField { Text, Missing, Number };

// A test calls write() first, so that the table exists, and then open(), which reads the articles
// and sets view, filter and count. Those three belong to the dialog, so the test must keep the
// returned pointer for as long as it uses them or the helpers that read them.
class ArticlePicker : public ::testing::Test
{
  protected:
    void write(DescriptionField kind)
    {
        // A reference, so the changes stay in db.mgart. A second write() needs a fresh spec first,
        // or it would add the articles again to a table already altered.
        fixture::TableSpec& mgart = db.mgart;
        // Taken while the spec still has all its fields; the records and the field list are both
        // changed at this position below.
        const int description = fixture::fieldIndex(mgart, QStringLiteral("Descrizione"));
        if (kind == DescriptionField::Number)
            fixture::field(mgart, QStringLiteral("Descrizione")).type = 'N';
        for (const Article& a : Articles) {
            mgart.records.push_back(
                fixture::makeRecord(mgart, {{QStringLiteral("Codice"), txt(a.code)},
                                            {QStringLiteral("CodiceIva"), txt(a.vat)},
                                            {QStringLiteral("Prezzounitario"), FieldValue::floating(a.net)},
                                            {QStringLiteral("Prezzoivato"), FieldValue::floating(a.gross)}}));
            // Set by position and not through makeRecord, because the value depends on the kind: a
            // number where the field is numeric, the article's text otherwise.
            mgart.records.back()[static_cast<std::size_t>(description)] =
                kind == DescriptionField::Number ? FieldValue::floating(7) : txt(a.description);
        }
        // The column goes only after the records are built with it, and from the field list and
        // each record alike, so that values and fields still match by position.
        if (kind == DescriptionField::Missing) {
            mgart.fields.erase(mgart.fields.begin() + description);
            for (auto& record : mgart.records)
                record.erase(record.begin() + description);
        }
        db.write();
    }

    std::unique_ptr<ArticlePickerDialog> open(const std::optional<ArticleList>& current = std::nullopt)
    {
        auto dialog = std::make_unique<ArticlePickerDialog>(
            QStringLiteral("20"), articlesOfCode(*dm.Mgart, "20"), current, prompter);
        dialog->show();
        view = dialog->findChild<QTableView*>(QStringLiteral("ArticlesTable"));
        filter = dialog->findChild<QLineEdit*>(QStringLiteral("FiltroArticoli"));
        count = dialog->findChild<QLabel*>(QStringLiteral("LabelSpuntati"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(view && filter && count);
        return dialog;
    }

    // The rows as shown, each as its texts joined by " | ".
    QStringList shownRows() const
    {
        QStringList rows;
        // The view's own model, so the rows come filtered and sorted as the user sees them.
        const QAbstractItemModel& model = *view->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < model.columnCount(); ++column)
                texts << model.index(row, column).data().toString();
            rows << texts.join(QStringLiteral(" | "));
        }
        return rows;
    }
    QStringList shownCodes() const
    {
        QStringList codes;
        // Codice is the first column whether or not there is a description, so the text before the
        // first separator is the code.
        for (const QString& row : shownRows())
            codes << row.section(QStringLiteral(" | "), 0, 0);
        return codes;
    }
    QStringList headers() const
    {
        QStringList texts;
        for (int column = 0; column < view->model()->columnCount(); ++column)
            texts << view->model()->headerData(column, Qt::Horizontal).toString();
        return texts;
    }
    // Space on the row of the code, as the user toggles its tick box.
    void toggle(const char* code)
    {
        const QAbstractItemModel& model = *view->model();
        // Looks only at the rows shown: a code hidden by the filter ends in the failure below and
        // not in a silent miss.
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, 0).data().toString() == QLatin1String(code)) {
                // The space key acts on the current row, so the row has to be made current before
                // the key is sent.
                view->setCurrentIndex(model.index(row, 0));
                QTest::keyClick(view, Qt::Key_Space);
                return;
            }
        ADD_FAILURE() << "no row " << code;
    }
    static void click(QDialog& dialog, const char* name)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    // Declared before dm, so it is built first and destroyed last.
    UiDatabase db;
    TDMTutto dm;
    FakePrompter prompter;
    QTableView* view = nullptr;
    QLineEdit* filter = nullptr;
    QLabel* count = nullptr;
};

TEST_F(ArticlePicker, ListsOnlyTheArticlesOfTheCodeWithTheDescriptionWhereTheTableHasItAsText)
{
    struct Case {
        DescriptionField kind;
        QStringList headers;
        QStringList rows;
    };
    // A2 (code "10") and C1 (code "200") must be missing from each list. The prices are the
    // displayed texts, 1234.5 becoming "1.234,50". A numeric description gives the same columns
    // and rows as none at all.
    const Case cases[] = {
        {DescriptionField::Text,
         {"Codice", "Descrizione", "Prezzo unitario", "Prezzo ivato"},
         {"A1 | Lima piatta 200 mm | 10,00 | 12,20", "B1 | Martello 500 g | 24,00 | 28,80",
          "B2 | Raspa per legno | 1.234,50 | 1.481,40"}},
        {DescriptionField::Missing,
         {"Codice", "Prezzo unitario", "Prezzo ivato"},
         {"A1 | 10,00 | 12,20", "B1 | 24,00 | 28,80", "B2 | 1.234,50 | 1.481,40"}},
        {DescriptionField::Number,
         {"Codice", "Prezzo unitario", "Prezzo ivato"},
         {"A1 | 10,00 | 12,20", "B1 | 24,00 | 28,80", "B2 | 1.234,50 | 1.481,40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // write() alters the spec, so each kind starts from a new one. The table is closed before
        // its file is replaced, as the case before may have left it open.
        db.mgart = fixture::mgartTable();
        dm.Mgart->SetActive(false);
        write(c.kind);
        const auto dialog = open();
        EXPECT_EQ(headers(), c.headers);
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_EQ(count->text(), "0 di 3 articoli spuntati");
    }
}

TEST_F(ArticlePicker, FiltersOnEveryShownTextTicksTheShownAndGivesTheTickedInTheTablesOrder)
{
    write(DescriptionField::Text);
    const auto dialog = open();
    // The filter ignores case and searches what is displayed: "1.234" is found in B2's formatted
    // price and "28,8" in B1's "28,80". "LIMA" gives A1 alone, since the other two files are not
    // under code "20". "b" matches only the codes B1 and B2.
    const struct {
        const char* typed;
        QStringList codes;
    } filters[] = {
        {"LIMA", {"A1"}}, {"martello", {"B1"}}, {"1.234", {"B2"}},
        {"28,8", {"B1"}}, {"b", {"B1", "B2"}},  {"", {"A1", "B1", "B2"}},
    };
    for (const auto& f : filters) {
        // keyClicks adds to the text already there, so the last filter has to go first. For the
        // empty case this alone brings all the rows back.
        filter->clear();
        QTest::keyClicks(filter, QString::fromUtf8(f.typed));
        EXPECT_EQ(shownCodes(), f.codes) << f.typed;
    }

    QTest::keyClicks(filter, QStringLiteral("b"));
    // Ticks B1 and B2, the rows that pass the filter, and leaves the hidden A1 alone. The ticks
    // must outlast the filter, as the count after clearing it shows.
    click(*dialog, "ButtonSpuntaVisibili");
    EXPECT_EQ(count->text(), "2 di 3 articoli spuntati (2 visibili)");
    filter->clear();
    EXPECT_EQ(count->text(), "2 di 3 articoli spuntati");
    toggle("A1");
    QTest::keyClicks(filter, QStringLiteral("martello"));
    // With A1 toggled all three are ticked. Only B1 is shown now, so only B1 loses its tick, and
    // A1 and B2 remain.
    click(*dialog, "ButtonTogliSpunta");
    filter->clear();
    EXPECT_EQ(count->text(), "2 di 3 articoli spuntati");

    // Sorted the other way round, the list still comes in the table's order.
    view->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(shownCodes(), (QStringList{"B2", "B1", "A1"}));
    click(*dialog, "ButtonOK");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // A1 before B2 although the view shows them the other way round.
    EXPECT_EQ(dialog->chosen(), (ArticleList{"scelti a mano", {"A1", "B2"}}));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ArticlePicker, StartsFromTheCurrentListAndRefusesToGiveAnEmptyOne)
{
    write(DescriptionField::Text);
    // B2 is under code "20" and starts ticked. A2 has code "10" and ZZ is not in the table, so
    // these are the two the note counts as leaving the list.
    const auto dialog = open(ArticleList{"a.csv", {"B2", "A2", "ZZ"}});
    EXPECT_EQ(count->text(), "1 di 3 articoli spuntati");
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("LabelFuoriElenco"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "2 articoli dell'elenco attuale non hanno il codice IVA \"20\": con OK escono "
                            "dall'elenco.");

    // No filter is set, so this clears the one tick there is, B2's, and OK has nothing to give.
    click(*dialog, "ButtonTogliSpunta");
    click(*dialog, "ButtonOK");
    // Stops here if no box was shown, because the lines below read the first one.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, ShownBox::Kind::Refusal);
    EXPECT_TRUE(prompter.shown[0].text.startsWith("Nessun articolo spuntato"))
        << prompter.shown[0].text.toStdString();
    // The refused OK must not close the dialog: the user can still tick something or, as here,
    // cancel.
    EXPECT_TRUE(dialog->isVisible());
    click(*dialog, "ButtonAnnulla");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

} // namespace
} // namespace sostavo::test
