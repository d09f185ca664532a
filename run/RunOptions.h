#pragma once
// The values a run takes from the main window, read once when it starts, and the checks that
// come before any table is touched. The window locks its controls for the whole run, so the
// values read at the start are the ones the user sees until the end.
#include "pricing/GrossPrice.h"
#include "run/RunView.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace sostavo
{

// What the controls hold when "Elabora" is pressed, before any check: the two codes with the
// descriptions shown beside them, the decimals as typed, the ticks and the mode buttons.
struct RunRequest {
    QString oldCode;
    QString newCode;
    QString oldDescription; // empty: the code is missing or unknown
    QString newDescription;
    QString decimalsText;
    bool articles = false;
    bool priceLists = false;
    bool customers = false;
    bool recomputeArticlePrices = false;
    bool recomputeListPrices = false;
    // The mode button checked: RadioButton1 from the net, RadioButton2 by separation,
    // RadioButton3 keeping the gross; none while no button is checked.
    std::optional<PriceMode> mode;
    bool modeChoice = false; // the mode buttons are enabled (an "Importo ivato" box is ticked)
    // The pairs after the first ("Più codici…" in the window, the --pair after the first on the
    // command line), with their descriptions.
    std::vector<DescribedPair> morePairs;
};

// The options of a run that passed its checks.
struct RunOptions {
    QString oldCode; // the first pair: the window's only one
    QString newCode;
    // The pairs after the first when one run replaces several codes (sostavo-run's --pair), checked
    // together with the first: no old code twice, no code new in one pair and old in another. A
    // record changes by the pair of the code it holds when the run starts, at most once.
    std::vector<CodePair> morePairs;
    int decimals = 0;
    bool articles = false;
    bool priceLists = false;
    bool customers = false;
    bool recomputeArticlePrices = false;
    bool recomputeListPrices = false;
    std::optional<PriceMode> mode; // none: no mode button checked, prices are left as they are
};

// Why a run does not start: the text of the error box that says so.
struct RunRefusal {
    QString text;
};

// Every pair of the run, the first first.
std::vector<CodePair> codePairs(const RunOptions& options);

// A price mode's name in the journal and on the command line: "net", "separation", "keep-gross".
QString priceModeName(PriceMode mode);
// The mode of such a name; none for any other text.
std::optional<PriceMode> priceModeNamed(const QString& name);
// A price mode as the window, the history and the printed summary name it.
QString priceModeLabel(PriceMode mode);

// Reads the window's controls, once.
RunRequest readRunRequest(const RunView& view);

// The checks in their order: both codes known (with more pairs, the checks of the set of pairs), a mode
// chosen when one must be, the decimals an integer (else the platform's conversion error is thrown, as for
// any text that is no integer) and, when prices may be recomputed, within the range the rounding has a result
// for.
std::variant<RunOptions, RunRefusal> checkRunRequest(const RunRequest& request);

} // namespace sostavo
