#pragma once
// The three sections of a run and what they share: the run's state, the section frame and the
// price recomputation as the options ask for it.
#include "data/Currency.h"
#include "data/TableStore.h"
#include "run/RunView.h"

#include <QString>
#include <initializer_list>

namespace sostavo
{

class TDMTutto;

struct RunState {
    TDMTutto& dm;
    RunView& view;
    int decimals = 0;
    int articles = 0;
    int priceLists = 0;
    int customers = 0;
};

// Decimals the rounding has a result for. A price recomputed with any other value would be
// undefined, so a run that may recompute prices refuses it before any table is touched.
constexpr int MinDecimals = 0;
constexpr int MaxDecimals = 10;
QString decimalsRefusalText();

void runArticleSection(RunState& run);
void runPriceListSection(RunState& run);
void runCustomerSection(RunState& run);

// The frame every section shares: its tables ensured open and refreshed in the given order, the
// progress bar emptied, shown and ranged on the main table, the status text shown at once; then
// the body; then the bar emptied and hidden, the status cleared, and the summary set to
// "<counter>/<record count of the main table, read again>".
void openSectionFrame(RunView& view, std::initializer_list<TableStore*> tables, TableStore& main,
                      const QString& status);
void closeSectionFrame(RunView& view, TableStore& main, RunView::Summary summary, int counter);

// Recomputes the gross price (and, by separation, the net price) of the record in edit state in
// the mode the radio buttons choose; nothing when neither is checked.
void recomputePrices(RunState& run, TableStore& record, const QString& netField, const QString& grossField,
                     Currency newRate, Currency oldRate);

} // namespace sostavo
