#pragma once
// What a run is asked to do besides its moves: the sections ticked, the prices to recompute and
// how. The window's controls and the command line fill it in the request; the checked options and
// the journal's run record keep it as it was asked.
#include "pricing/GrossPrice.h"

#include <QString>
#include <optional>

namespace sostavo
{

struct RunChoices {
    bool articles = false;
    bool priceLists = false;
    bool customers = false;
    bool recomputeArticlePrices = false;
    bool recomputeListPrices = false;
    // The mode button checked: RadioButton1 from the net, RadioButton2 by separation,
    // RadioButton3 keeping the gross; none while no button is checked (prices left as they are).
    std::optional<PriceMode> mode;
    // Keeping the gross price: a record whose VAT-inclusive price is blank is left as it is, and
    // listed, instead of stopping the run ("Lascia invariati i record senza prezzo IVATO",
    // --salta-ivato-vuoto). Only the keep-gross mode has the choice: the others stop as they did.
    bool skipBlankGross = false;
    bool skipsBlankGross() const { return skipBlankGross && mode == PriceMode::KeepGross; }
};

// A price mode's name in the journal and on the command line: "net", "separation", "keep-gross".
QString priceModeName(PriceMode mode);
// The mode of such a name; none for any other text.
std::optional<PriceMode> priceModeNamed(const QString& name);
// A price mode as the window, the history and the printed summary name it.
QString priceModeLabel(PriceMode mode);

} // namespace sostavo
