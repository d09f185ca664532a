#include "data/DM_Tutto.h"
#include "run/MoveMatcher.h"
#include "run/RecordLoop.h"
#include "run/Sections.h"
#include "run/VatTableLookup.h"

#include <cstring>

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
    if (run.options.recomputeListPrices)
        rowFields << Prezzo_Listino << Prezzo_Listino_Ivato;
    SectionPlan plan;
    plan.tables = {dm.mglis.get(), dm.Mgart.get()};
    plan.writes = {{dm.mglis.get(), rowFields}};
    for (const Move& move : run.options.moves)
        plan.constants.push_back(
            {dm.mglis.get(), Percentuale_IVA, FieldValue::currency(rateOf(*dm.CodIVA, move.newCode))});
    return plan;
}

void runPriceListSection(RunState& run, const SectionPlan& plan)
{
    TDMTutto& dm = run.dm;
    const RunOptions& options = run.options;
    TableStore& rows = *dm.mglis;
    TableStore& articles = *dm.Mgart;
    openSectionFrame(run, plan, SectionId::PriceLists);

    const FieldHandle articleCode = rows.Field(Codice_Articolo);
    const FieldHandle rate = rows.Field(Percentuale_IVA);
    const FieldHandle articleVatCode = articles.Field(CodiceIva);
    const std::vector<Move>& moves = options.moves;
    std::vector<Currency> newRates;
    std::vector<FieldValue> newRateValues;
    newRates.reserve(moves.size());
    newRateValues.reserve(moves.size());
    for (const Move& move : moves) {
        newRates.push_back(rateOf(*dm.CodIVA, move.newCode));
        newRateValues.push_back(FieldValue::currency(newRates.back()));
    }
    const MoveMatcher matcher(moves, articles, articleVatCode, MoveMatcher::Follows::OldOrNewCode);

    // The rows of one article follow one another in the walk: the article is looked up for the
    // first of them only. Nothing in the loop writes or moves Mgart, so the same search again
    // would find the same record, already current, under the same code. A row whose article code
    // has the very bytes of the previous row's reads as the same value: it is not even decoded.
    FieldValue lookedUp;
    QByteArray lookedUpBytes;
    bool looked = false;
    bool follows = false;
    std::size_t followed = 0; // the move the row follows
    const PriceFields prices(rows, Prezzo_Listino, Prezzo_Listino_Ivato);
    recordLoop(rows, run.view, run.walk, [&](RecordPlace& place) {
        place.field(Codice_Articolo);
        const QByteArrayView bytes = rows.FieldBytes(articleCode);
        const bool sameBytes = looked && !bytes.isEmpty() && bytes == QByteArrayView(lookedUpBytes);
        if (!sameBytes) {
            FieldValue article = rows.ReadField(articleCode);
            if (!looked || !(article == lookedUp)) {
                looked = false;
                follows = false;
                if (articles.FindKey(article)) {
                    // The rows carry no code of their own: a row follows its article, whether the
                    // article is still under the old code or already under the new one (moved by
                    // this run's article section or by an earlier run).
                    // With several moves, the one whose old or new code the article holds (and,
                    // for a limited move, whose list names the article): no code is old in one
                    // move and new in another, and moves sharing a new code share its rate.
                    place.field(articles, CodiceIva);
                    const std::optional<std::size_t> move =
                        matcher([&] { return article.isNull() ? QString() : article.toText(); });
                    follows = move.has_value();
                    followed = move.value_or(0);
                }
                lookedUp = std::move(article);
                looked = true;
            }
            // Kept in the same buffer from row to row: no allocation once it has the field's size.
            lookedUpBytes.resize(bytes.size());
            if (!bytes.isEmpty())
                std::memcpy(lookedUpBytes.data(), bytes.data(), static_cast<std::size_t>(bytes.size()));
        }
        if (!follows)
            return;
        if (options.recomputeListPrices && leftForBlankGross(run, prices, place))
            return;
        editAndPost(rows, place, [&] {
            place.field(Percentuale_IVA);
            if (options.recomputeListPrices) {
                const FieldValue storedRate = rows.ReadField(rate);
                const Currency oldRate = storedRate.isNull() ? Currency{} : storedRate.toCurrency();
                recomputePrices(run, prices, newRates[followed], oldRate, place);
                place.field(Percentuale_IVA);
            }
            rows.WriteField(rate, newRateValues[followed]);
        });
        ++run.count(SectionId::PriceLists);
    });

    closeSectionFrame(run, plan, SectionId::PriceLists);
}

} // namespace sostavo
