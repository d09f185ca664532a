#pragma once
// The values a run takes from the main window (or the command line), read once when it starts,
// and the checks that come before any table is touched. The window locks its controls for the
// whole run, so the values read at the start are the ones the user sees until the end.
#include "run/Move.h"
#include "run/RunChoices.h"
#include "run/RunRefusal.h"
#include "run/RunView.h"

#include <QString>
#include <variant>
#include <vector>

namespace sostavo
{

class TableStore;

// What the controls hold when "Elabora" is pressed, before any check: the moves with the
// descriptions shown beside their codes (the code boxes' first, then those of "Più codici…"; on
// the command line --old/--new or each --pair, in order), the decimals as typed, the ticks and the
// mode buttons.
struct RunRequest : RunChoices {
    std::vector<DescribedMove> moves;
    QString decimalsText = QStringLiteral("0");
    bool modeChoice = false; // the mode buttons are enabled (an "Importo ivato" box is ticked)
};

// The options of a run that passed its checks. A record changes by the move of the code it holds
// when the run starts (and, for a limited move, of its article), at most once.
struct RunOptions : RunChoices {
    std::vector<Move> moves;
    int decimals = 0;
};

// Reads the window's controls, once.
RunRequest readRunRequest(const RunView& view);

// Fills the descriptions of the request's moves from the VAT table as the code boxes show them
// (the window's code boxes and the command line alike), and their codes as the table would hold
// them. The table must be open.
void describeMoves(TableStore& codIVA, std::vector<DescribedMove>& moves);

// The checks in their order: the checks of the set of moves (codes known, no old code shared but
// by disjoint lists, no chain), a mode chosen when one must be, the decimals an integer (else the
// platform's conversion error is thrown, as for any text that is no integer) and, when prices may
// be recomputed, within the range the rounding has a result for.
std::variant<RunOptions, RunRefusal> checkRunRequest(const RunRequest& request);

// Decimals the rounding has a result for. A price recomputed with any other value would be
// undefined, so a run that may recompute prices refuses it before any table is touched.
constexpr int MinDecimals = 0;
constexpr int MaxDecimals = 10;
QString decimalsRefusalText();

} // namespace sostavo
