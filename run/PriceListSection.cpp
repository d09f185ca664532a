#include "data/DM_Tutto.h"
#include "run/RateLookup.h"
#include "run/RecordLoop.h"
#include "run/Sections.h"

namespace sostavo
{

namespace
{

const QString Codice_Articolo = QStringLiteral("Codice_Articolo");
const QString CodiceIva = QStringLiteral("CodiceIva");
const QString Percentuale_IVA = QStringLiteral("Percentuale_IVA");
const QString Prezzo_Listino = QStringLiteral("Prezzo_Listino");
const QString Prezzo_Listino_Ivato = QStringLiteral("Prezzo_Listino_Ivato");

} // namespace

SectionPlan priceListSectionPlan(RunState& run)
{
    TDMTutto& dm = run.dm;
    QStringList rowFields{Percentuale_IVA};
    if (run.view.isTicked(RunView::Tick::ChkIvatomglis))
        rowFields << Prezzo_Listino << Prezzo_Listino_Ivato;
    SectionPlan plan;
    plan.tables = {dm.mglis.get(), dm.Mgart.get()};
    plan.writes = {{dm.mglis.get(), rowFields}};
    plan.constants.push_back(
        {dm.mglis.get(), Percentuale_IVA,
         FieldValue::currency(rateOf(*dm.CodIVA, run.view.text(RunView::TextBox::CodIVA2)))});
    return plan;
}

void runPriceListSection(RunState& run, const SectionPlan& plan)
{
    TDMTutto& dm = run.dm;
    RunView& view = run.view;
    TableStore& rows = *dm.mglis;
    TableStore& articles = *dm.Mgart;
    openSectionFrame(view, plan, rows, QStringLiteral("Aggiornamento listini clienti in corso..."));

    const Currency newRate = rateOf(*dm.CodIVA, view.text(RunView::TextBox::CodIVA2));
    const FieldValue newRateValue = FieldValue::currency(newRate);

    const FieldValue oldCode = FieldValue::text(view.text(RunView::TextBox::CodIVA1));
    const FieldValue newCode = FieldValue::text(view.text(RunView::TextBox::CodIVA2));

    // The rows of one article follow one another in the walk: the article is looked up for the
    // first of them only. Nothing in the loop writes or moves Mgart, so the same search again
    // would find the same record, already current, under the same code.
    FieldValue lookedUp;
    bool looked = false;
    bool follows = false;
    const PriceFields prices(rows, Prezzo_Listino, Prezzo_Listino_Ivato);
    recordLoop(rows, view, [&](RecordPlace& place) {
        place.field(Codice_Articolo);
        FieldValue article = rows.ReadField(Codice_Articolo);
        if (!looked || !(article == lookedUp)) {
            looked = false;
            follows = false;
            if (articles.FindKey(article)) {
                // The rows carry no code of their own: a row follows its article, whether the
                // article is still under the old code or already under the new one (moved by
                // this run's article section or by an earlier run).
                place.field(articles, CodiceIva);
                const FieldValue articleCode = articles.ReadField(CodiceIva);
                follows = valuesEqual(articleCode, oldCode) || valuesEqual(articleCode, newCode);
            }
            lookedUp = std::move(article);
            looked = true;
        }
        if (!follows)
            return;
        editAndPost(rows, place, [&] {
            place.field(Percentuale_IVA);
            if (view.isTicked(RunView::Tick::ChkIvatomglis)) {
                const FieldValue storedRate = rows.ReadField(Percentuale_IVA);
                const Currency oldRate = storedRate.isNull() ? Currency{} : storedRate.toCurrency();
                recomputePrices(run, prices, newRate, oldRate, place);
                place.field(Percentuale_IVA);
            }
            rows.WriteField(Percentuale_IVA, newRateValue);
        });
        ++run.priceLists;
    });

    closeSectionFrame(view, plan.writes, rows, RunView::Summary::Label10, run.priceLists);
}

} // namespace sostavo
