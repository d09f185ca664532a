/*
 * Replaces the VAT codes of the articles, recomputing their prices if the options ask for it, and
 * then carries the replacement into the invoicing and stamp-duty settings. articleSectionPlan
 * states the tables, fields and new values involved; runArticleSection takes that plan, opens the
 * section frame with it, writes, and closes the frame. Both use the same field names and the same
 * moves, which keeps what is planned in step with what is written.
 */
#include "data/DM_Tutto.h"
#include "run/CodeScan.h"
#include "run/MoveMatcher.h"
#include "run/RecordLoop.h"
#include "run/Sections.h"
#include "run/VatTableLookup.h"

#include <algorithm>
#include <array>
#include <optional>

namespace sostavo
{

namespace
{

const QString Codice = QStringLiteral("Codice");
const QString CodiceIva = QStringLiteral("CodiceIva");
const QString Prezzounitario = QStringLiteral("Prezzounitario");
const QString Prezzoivato = QStringLiteral("Prezzoivato");
// Used both for the plan and for CodeScan, so a field added here reaches the two together.
const std::array<QString, 2> InvoicingCodeFields{QStringLiteral("IvaSpeseTrasporto"),
                                                 QStringLiteral("IvaSpeseIncasso")};
const std::array<QString, 2> StampCodeFields{QStringLiteral("CodiceIVABolli"),
                                             QStringLiteral("CodiceIVASpesePostali")};

} // namespace

// A limited move adds one constant, an unlimited one five: the article code, two invoicing fields
// and two stamp fields. The price fields appear among the writes only when prices are recomputed,
// and never among the constants, as their values differ by article.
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
    for (const Move& move : run.options.moves) {
        const FieldValue newCode = FieldValue::text(move.newCode);
        plan.constants.push_back({dm.Mgart.get(), CodiceIva, newCode});
        if (move.limited())
            continue; // the settings' codes name no goods: a limited move leaves them alone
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
    openSectionFrame(run, plan, SectionId::Articles);

    const FieldHandle code = articles.Field(CodiceIva);
    const std::vector<Move>& moves = options.moves;
    const bool anyLimited =
        std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.limited(); });
    // Resolved only when some move is limited; the callback given to the matcher dereferences it,
    // so it may be called only in that case.
    const std::optional<FieldHandle> articleCode =
        anyLimited ? std::optional<FieldHandle>(articles.Field(Codice)) : std::nullopt;
    // Both vectors run parallel to moves and are indexed by the position the matcher returns.
    std::vector<Currency> newRates;
    std::vector<FieldValue> newCodes;
    newRates.reserve(moves.size());
    newCodes.reserve(moves.size());
    for (const Move& move : moves) {
        newRates.push_back(rateOf(*dm.CodIVA, move.newCode));
        newCodes.push_back(FieldValue::text(move.newCode));
    }
    const MoveMatcher matcher(moves, articles, code, MoveMatcher::Follows::OldCode);
    const PriceFields prices(articles, Prezzounitario, Prezzoivato);
    recordLoop(articles, run.view, run.walk, [&](RecordPlace& place) {
        place.field(CodiceIva);
        const std::optional<std::size_t> p = matcher([&] {
            place.field(Codice);
            const FieldValue held = articles.ReadField(*articleCode);
            return held.isNull() ? QString() : held.toText();
        });
        if (!p)
            return;
        // Must come before the edit: an article left for its blank gross price keeps its old VAT
        // code too and is not counted.
        if (options.recomputeArticlePrices && leftForBlankGross(run, prices, place))
            return;
        // Prices and code go into one edit and one post, so the record is not posted with new
        // prices under the old code.
        editAndPost(articles, place, [&] {
            if (options.recomputeArticlePrices) {
                // Looked up again for every article: the lookup is the VAT table's as it stands.
                place.field(*dm.CodIVA, RateField);
                const Currency oldRate = rateOf(*dm.CodIVA, moves[*p].oldCode);
                recomputePrices(run, prices, newRates[*p], oldRate, place);
            }
            // The price step pointed place at other fields, so it is set back before the code is
            // written.
            place.field(CodiceIva);
            articles.WriteField(code, newCodes[*p]);
        });
        // Counts articles, not fields: one with two new prices and a new code adds 1.
        ++run.count(SectionId::Articles);
    });

    // The invoicing and stamp-duty settings follow the articles; their replacements are not counted.
    CodeScan(*dm.Dati_Fatturazione, InvoicingCodeFields, moves, run.view, nullptr, run.walk);
    // The null counter keeps these replacements out of the section's count, and CodeScan itself
    // passes over the limited moves.
    CodeScan(*dm.Bolli, StampCodeFields, moves, run.view, nullptr, run.walk);

    closeSectionFrame(run, plan, SectionId::Articles);
}

} // namespace sostavo
