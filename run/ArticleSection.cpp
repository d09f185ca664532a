#include "data/DM_Tutto.h"
#include "run/CodeScan.h"
#include "run/RateLookup.h"
#include "run/RecordLoop.h"
#include "run/Sections.h"

#include <array>

namespace sostavo
{

namespace
{

const QString CodiceIva = QStringLiteral("CodiceIva");
const QString Prezzounitario = QStringLiteral("Prezzounitario");
const QString Prezzoivato = QStringLiteral("Prezzoivato");
const std::array<QString, 2> InvoicingCodeFields{QStringLiteral("IvaSpeseTrasporto"),
                                                 QStringLiteral("IvaSpeseIncasso")};
const std::array<QString, 2> StampCodeFields{QStringLiteral("CodiceIVABolli"),
                                             QStringLiteral("CodiceIVASpesePostali")};

} // namespace

SectionPlan articleSectionPlan(RunState& run)
{
    TDMTutto& dm = run.dm;
    QStringList articleFields{CodiceIva};
    if (run.view.isTicked(RunView::Tick::ChkIvatomgart))
        articleFields << Prezzounitario << Prezzoivato;
    const FieldValue newCode = FieldValue::text(run.view.text(RunView::TextBox::CodIVA2));
    SectionPlan plan;
    plan.tables = {dm.Mgart.get(), dm.Dati_Fatturazione.get(), dm.Bolli.get()};
    plan.writes = {
        {dm.Mgart.get(), articleFields},
        {dm.Dati_Fatturazione.get(), {InvoicingCodeFields.begin(), InvoicingCodeFields.end()}},
        {dm.Bolli.get(), {StampCodeFields.begin(), StampCodeFields.end()}},
    };
    plan.constants.push_back({dm.Mgart.get(), CodiceIva, newCode});
    for (const QString& field : InvoicingCodeFields)
        plan.constants.push_back({dm.Dati_Fatturazione.get(), field, newCode});
    for (const QString& field : StampCodeFields)
        plan.constants.push_back({dm.Bolli.get(), field, newCode});
    return plan;
}

void runArticleSection(RunState& run, const SectionPlan& plan)
{
    TDMTutto& dm = run.dm;
    RunView& view = run.view;
    TableStore& articles = *dm.Mgart;
    openSectionFrame(view, plan, articles, QStringLiteral("Aggiornamento anagrafica articoli in corso..."));

    const Currency newRate = rateOf(*dm.CodIVA, view.text(RunView::TextBox::CodIVA2));

    const QString oldCodeText = view.text(RunView::TextBox::CodIVA1);
    const FieldValue oldCode = FieldValue::text(oldCodeText);
    const FieldValue newCode = FieldValue::text(view.text(RunView::TextBox::CodIVA2));

    const PriceFields prices(articles, Prezzounitario, Prezzoivato);
    recordLoop(articles, view, [&](RecordPlace& place) {
        place.field(CodiceIva);
        if (!valuesEqual(articles.ReadField(CodiceIva), oldCode))
            return;
        editAndPost(articles, place, [&] {
            if (view.isTicked(RunView::Tick::ChkIvatomgart)) {
                // Looked up again for every article: the lookup is the VAT table's as it stands.
                place.field(*dm.CodIVA, RateField);
                const Currency oldRate = rateOf(*dm.CodIVA, oldCodeText);
                recomputePrices(run, prices, newRate, oldRate, place);
            }
            place.field(CodiceIva);
            articles.WriteField(CodiceIva, newCode);
        });
        ++run.articles;
    });

    // The invoicing and stamp-duty settings follow the articles; their replacements are not counted.
    CodeScan(*dm.Dati_Fatturazione, InvoicingCodeFields, view, nullptr);
    CodeScan(*dm.Bolli, StampCodeFields, view, nullptr);

    closeSectionFrame(view, plan.writes, articles, RunView::Summary::Label9, run.articles);
}

} // namespace sostavo
