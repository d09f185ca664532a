/*
 * Replaces old VAT codes with new ones in the article table, then in the invoicing and stamp-duty
 * settings, recomputing article prices when the options ask for it. The plan function declares the
 * tables, fields and constant codes to be written; the run function takes that plan, opens its
 * frame, does the writes and closes the frame. Both build their code pairs from the same run
 * options and share the field names below, so a field added to the writes must be added to the
 * plan too.
 */
#include "data/DM_Tutto.h"
#include "run/CodeMatch.h"
#include "run/CodeScan.h"
#include "run/RecordLoop.h"
#include "run/Sections.h"
#include "run/VatTableLookup.h"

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
    if (run.options.recomputeArticlePrices)
        articleFields << Prezzounitario << Prezzoivato;
    SectionPlan plan;
    plan.tables = {dm.Mgart.get(), dm.Dati_Fatturazione.get(), dm.Bolli.get()};
    plan.writes = {
        {dm.Mgart.get(), articleFields},
        {dm.Dati_Fatturazione.get(), {InvoicingCodeFields.begin(), InvoicingCodeFields.end()}},
        {dm.Bolli.get(), {StampCodeFields.begin(), StampCodeFields.end()}},
    };
    // Each pair adds five constants, one for articles and two for each settings table, so two
    // pairs give ten.
    for (const CodePair& pair : codePairs(run.options)) {
        const FieldValue newCode = FieldValue::text(pair.newCode);
        plan.constants.push_back({dm.Mgart.get(), CodiceIva, newCode});
        for (const QString& field : InvoicingCodeFields)
            plan.constants.push_back({dm.Dati_Fatturazione.get(), field, newCode});
        for (const QString& field : StampCodeFields)
            plan.constants.push_back({dm.Bolli.get(), field, newCode});
    }
    return plan;
}

void runArticleSection(RunState& run, const SectionPlan& plan)
{
    TDMTutto& dm = run.dm;
    const RunOptions& options = run.options;
    TableStore& articles = *dm.Mgart;
    openSectionFrame(run.view, plan, articles,
                     QStringLiteral("Aggiornamento anagrafica articoli in corso..."));

    const FieldHandle code = articles.Field(CodiceIva);
    const std::vector<CodePair> pairs = codePairs(options);
    // These three vectors run parallel to pairs: one index p must mean the same pair in all of
    // them.
    std::vector<Currency> newRates;
    std::vector<FieldValue> newCodes;
    std::vector<CodeMatch> isOldCode;
    newRates.reserve(pairs.size());
    newCodes.reserve(pairs.size());
    isOldCode.reserve(pairs.size());
    for (const CodePair& pair : pairs) {
        newRates.push_back(rateOf(*dm.CodIVA, pair.newCode));
        newCodes.push_back(FieldValue::text(pair.newCode));
        isOldCode.emplace_back(articles, code, pair.oldCode);
    }
    const PriceFields prices(articles, Prezzounitario, Prezzoivato);
    recordLoop(articles, run.view, [&](RecordPlace& place) {
        place.field(CodiceIva);
        std::size_t p = 0;
        // The first matching pair wins and the later ones are not tried: with pairs 20 to 21 and
        // 21 to 22, an article holding 20 gets 21 in this visit, not 22.
        while (p < pairs.size() && !isOldCode[p]())
            ++p;
        // With no match the record is left before any edit and is not counted.
        if (p == pairs.size())
            return;
        editAndPost(articles, place, [&] {
            if (options.recomputeArticlePrices) {
                // Looked up again for every article: the lookup is the VAT table's as it stands.
                place.field(*dm.CodIVA, RateField);
                const Currency oldRate = rateOf(*dm.CodIVA, pairs[p].oldCode);
                recomputePrices(run, prices, newRates[p], oldRate, place);
            }
            // The rate lookup moved the place to another field, so it is set back before the code
            // is written.
            place.field(CodiceIva);
            articles.WriteField(code, newCodes[p]);
        });
        // Reached once editAndPost has returned, so an article whose edit throws is not counted.
        ++run.articles;
    });

    // The invoicing and stamp-duty settings follow the articles; their replacements are not counted.
    CodeScan(*dm.Dati_Fatturazione, InvoicingCodeFields, options, run.view, nullptr);
    CodeScan(*dm.Bolli, StampCodeFields, options, run.view, nullptr);

    closeSectionFrame(run.view, plan.writes, articles, RunProgress::Summary::Label9, run.articles);
}

} // namespace sostavo
