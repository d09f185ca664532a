/*
 * Gathers what the window's controls hold into a request and turns that request into the options
 * of a run, or into the reason the run cannot start. readRunRequest copies the controls without
 * judging them, and describeMoves looks up in the VAT table what belongs beside each code.
 * checkRunRequest then works on the request alone and stops at the first check that fails. One
 * table of names serves the mode's stored name, the way back from it and its label, so the three
 * cannot drift apart.
 */
#include "run/RunOptions.h"

#include "run/MoveChecks.h"
#include "run/StrToInt.h"
#include "run/VatTableLookup.h"

namespace sostavo
{

namespace
{

struct ModeNames {
    PriceMode mode;
    const char* name;
    const char* label;
};

constexpr ModeNames modeNames[] = {
    {PriceMode::FromNet, "net", "Dall'imponibile"},
    {PriceMode::Separation, "separation", "Scorporo importo IVATO"},
    {PriceMode::KeepGross, "keep-gross", "Importo IVATO invariato"},
};

const ModeNames& namesOf(PriceMode mode)
{
    for (const ModeNames& names : modeNames) {
        if (names.mode == mode)
            return names;
    }
    // A value with no row falls back to the first one, so the reference is valid for any input,
    // but a PriceMode added without a row would be named "net".
    return modeNames[0];
}

} // namespace

QString priceModeName(PriceMode mode)
{
    return QString::fromLatin1(namesOf(mode).name);
}

std::optional<PriceMode> priceModeNamed(const QString& name)
{
    // The comparison is exact and minds case: "net" gives FromNet, while "Net" or an empty text
    // gives no mode.
    for (const ModeNames& names : modeNames) {
        if (name == QLatin1String(names.name))
            return names.mode;
    }
    return std::nullopt;
}

QString priceModeLabel(PriceMode mode)
{
    return QString::fromUtf8(namesOf(mode).label);
}

QString decimalsRefusalText()
{
    return QStringLiteral("Numero di decimali errato: indicare un valore da 0 a 10");
}

RunRequest readRunRequest(const RunView& view)
{
    using Box = RunView::TextBox;
    using Tick = RunView::Tick;
    RunRequest request;
    // The description boxes are filled only for codes found in the VAT table: an empty one means
    // a code that is missing or unknown.
    request.moves.push_back({{view.text(Box::CodIVA1), view.text(Box::CodIVA2), view.codeBoxesArticles()},
                             view.text(Box::DesCodIVA1),
                             view.text(Box::DesCodIVA2)});
    for (DescribedMove& more : view.moreMoves())
        request.moves.push_back(std::move(more));
    request.decimalsText = view.text(Box::Edit1);
    request.articles = view.isTicked(Tick::Chkmgart);
    request.priceLists = view.isTicked(Tick::Chkmglis);
    request.customers = view.isTicked(Tick::Chkcgana);
    request.recomputeArticlePrices = view.isTicked(Tick::ChkIvatomgart);
    request.recomputeListPrices = view.isTicked(Tick::ChkIvatomglis);
    // With none of the three ticked the mode stays empty, which checkRunRequest refuses only when
    // modeChoice is set.
    if (view.isTicked(Tick::RadioButton1))
        request.mode = PriceMode::FromNet;
    else if (view.isTicked(Tick::RadioButton2))
        request.mode = PriceMode::Separation;
    else if (view.isTicked(Tick::RadioButton3))
        request.mode = PriceMode::KeepGross;
    // Must follow the choice of mode: a tick left on the box counts for nothing under the other
    // two modes.
    request.skipBlankGross = request.mode == PriceMode::KeepGross && view.isTicked(Tick::ChkIvatoVuoto);
    request.modeChoice = view.isRadioButton1Enabled();
    return request;
}

void describeMoves(TableStore& codIVA, std::vector<DescribedMove>& moves)
{
    for (DescribedMove& described : moves) {
        described.oldDescription = descriptionOf(codIVA, described.move.oldCode);
        described.newDescription = descriptionOf(codIVA, described.move.newCode);
        described.oldStored = storedCodeOf(codIVA, described.move.oldCode);
        described.newStored = storedCodeOf(codIVA, described.move.newCode);
    }
}

std::variant<RunOptions, RunRefusal> checkRunRequest(const RunRequest& request)
{
    if (const std::optional<RunRefusal> refusal = checkMoves(request.moves))
        return *refusal;
    if (request.modeChoice && !request.mode)
        return RunRefusal{QStringLiteral("Tipo di calcolo importo ivato non definito")};

    RunOptions options;
    // Copies just the RunChoices part that both types share; decimals and moves have other types
    // here and are filled below.
    static_cast<RunChoices&>(options) = request;
    // Converted even when no price is recomputed, so a text that is no integer stops the run
    // either way.
    options.decimals = strToInt(request.decimalsText);
    // Prices rounded to a number of decimals the rounding has no result for would be written as
    // undefined amounts into the books: refuse such a run while every table is still untouched.
    // Without recomputation the value is not used and any integer passes.
    const bool recomputes = request.recomputeArticlePrices || request.recomputeListPrices;
    // Both ends are allowed: with a recomputation ticked 10 passes and 11 is refused, without one
    // 11 passes too.
    if (recomputes && (options.decimals < MinDecimals || options.decimals > MaxDecimals))
        return RunRefusal{decimalsRefusalText()};
    for (const DescribedMove& described : request.moves)
        options.moves.push_back(described.move);
    return options;
}

} // namespace sostavo
