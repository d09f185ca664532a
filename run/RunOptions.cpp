/*
 * Takes the window's choices to checked options in two steps: readRunRequest copies the controls
 * as they stand, and checkRunRequest turns that copy into either RunOptions or the text of a
 * refusal, without going back to the view. The price modes' stored names and shown labels come
 * from one table, which the journal code uses too.
 */
#include "run/RunOptions.h"

#include "run/CodePairs.h"
#include "run/Sections.h"
#include "run/StrToInt.h"

namespace sostavo
{

namespace
{

struct ModeNames {
    PriceMode mode;
    const char* name;
    const char* label;
};

// The names are stored in journals by runDetails. If one is changed here, priceModeNamed no longer
// knows it in the runs already kept, and their history lines lose the price mode. Labels are only
// shown and can change freely.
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
    // Reached only by a mode that has no row in the table; a new PriceMode needs its row, or it
    // takes the name and label of the first.
    return modeNames[0];
}

} // namespace

QString priceModeName(PriceMode mode)
{
    return QString::fromLatin1(namesOf(mode).name);
}

std::optional<PriceMode> priceModeNamed(const QString& name)
{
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

std::vector<CodePair> codePairs(const RunOptions& options)
{
    std::vector<CodePair> pairs{{options.oldCode, options.newCode}};
    pairs.insert(pairs.end(), options.morePairs.begin(), options.morePairs.end());
    return pairs;
}

RunRequest readRunRequest(const RunView& view)
{
    using Box = RunView::TextBox;
    using Tick = RunView::Tick;
    RunRequest request;
    request.oldCode = view.text(Box::CodIVA1);
    request.newCode = view.text(Box::CodIVA2);
    request.oldDescription = view.text(Box::DesCodIVA1);
    request.newDescription = view.text(Box::DesCodIVA2);
    request.decimalsText = view.text(Box::Edit1);
    request.articles = view.isTicked(Tick::Chkmgart);
    request.priceLists = view.isTicked(Tick::Chkmglis);
    request.customers = view.isTicked(Tick::Chkcgana);
    request.recomputeArticlePrices = view.isTicked(Tick::ChkIvatomgart);
    request.recomputeListPrices = view.isTicked(Tick::ChkIvatomglis);
    // The first ticked button in this order wins. With none ticked mode stays empty, and whether
    // that is acceptable is left to checkRunRequest.
    if (view.isTicked(Tick::RadioButton1))
        request.mode = PriceMode::FromNet;
    else if (view.isTicked(Tick::RadioButton2))
        request.mode = PriceMode::Separation;
    else if (view.isTicked(Tick::RadioButton3))
        request.mode = PriceMode::KeepGross;
    request.modeChoice = view.isRadioButton1Enabled();
    request.morePairs = view.morePairs();
    return request;
}

std::variant<RunOptions, RunRefusal> checkRunRequest(const RunRequest& request)
{
    // The description boxes are filled only for codes found in the VAT table: an empty one means
    // a code that is missing or unknown.
    std::vector<DescribedPair> pairs{
        {{request.oldCode, request.newCode}, request.oldDescription, request.newDescription}};
    // The first pair stands in front of the others so that checkCodePairs sees the run's pairs as
    // one set and can compare them with each other.
    pairs.insert(pairs.end(), request.morePairs.begin(), request.morePairs.end());
    if (const std::optional<RunRefusal> refusal = checkCodePairs(pairs))
        return *refusal;
    // While the mode buttons are disabled a missing mode passes, and options.mode stays empty.
    if (request.modeChoice && !request.mode)
        return RunRefusal{QStringLiteral("Tipo di calcolo importo ivato non definito")};

    RunOptions options;
    // Converted before the recompute ticks are looked at, so a text such as "abc" throws even in a
    // run that recomputes nothing.
    options.decimals = strToInt(request.decimalsText);
    // Prices rounded to a number of decimals the rounding has no result for would be written as
    // undefined amounts into the books: refuse such a run while every table is still untouched.
    // Without recomputation the value is not used and any integer passes.
    const bool recomputes = request.recomputeArticlePrices || request.recomputeListPrices;
    // Looks at the recompute ticks alone, not at the sections: decimals out of range are refused
    // with recomputeArticlePrices ticked even if articles is not.
    if (recomputes && (options.decimals < MinDecimals || options.decimals > MaxDecimals))
        return RunRefusal{decimalsRefusalText()};

    options.oldCode = request.oldCode;
    options.newCode = request.newCode;
    // The descriptions served only the check; from here on a pair is just its two codes.
    for (const DescribedPair& described : request.morePairs)
        options.morePairs.push_back(described.pair);
    options.articles = request.articles;
    options.priceLists = request.priceLists;
    options.customers = request.customers;
    options.recomputeArticlePrices = request.recomputeArticlePrices;
    options.recomputeListPrices = request.recomputeListPrices;
    options.mode = request.mode;
    return options;
}

} // namespace sostavo
