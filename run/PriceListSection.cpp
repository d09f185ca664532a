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

void runPriceListSection(RunState& run)
{
    TDMTutto& dm = run.dm;
    RunView& view = run.view;
    TableStore& rows = *dm.mglis;
    TableStore& articles = *dm.Mgart;

    openSectionFrame(view, {dm.mglis.get(), dm.Mgart.get()}, rows,
                     QStringLiteral("Aggiornamento listini clienti in corso..."));

    const Currency newRate = rateOf(*dm.CodIVA, view.text(RunView::TextBox::CodIVA2));
    const FieldValue newRateValue = FieldValue::currency(newRate);

    const FieldValue oldCode = FieldValue::text(view.text(RunView::TextBox::CodIVA1));
    const FieldValue newCode = FieldValue::text(view.text(RunView::TextBox::CodIVA2));

    recordLoop(rows, view, [&] {
        if (!articles.FindKey(rows.ReadField(Codice_Articolo)))
            return;
        // The rows carry no code of their own: a row follows its article, whether the article is
        // still under the old code or already under the new one (moved by this run's article
        // section or by an earlier run).
        const FieldValue articleCode = articles.ReadField(CodiceIva);
        if (!valuesEqual(articleCode, oldCode) && !valuesEqual(articleCode, newCode))
            return;
        editAndPost(rows, [&] {
            if (view.isTicked(RunView::Tick::ChkIvatomglis)) {
                const FieldValue storedRate = rows.ReadField(Percentuale_IVA);
                const Currency oldRate = storedRate.isNull() ? Currency{} : storedRate.toCurrency();
                recomputePrices(run, rows, Prezzo_Listino, Prezzo_Listino_Ivato, newRate, oldRate);
            }
            rows.WriteField(Percentuale_IVA, newRateValue);
        });
        ++run.priceLists;
    });

    closeSectionFrame(view, rows, RunView::Summary::Label10, run.priceLists);
}

} // namespace sostavo
