#pragma once
// The three sections of a run and what they share: the run's state, the section frame and the
// price recomputation as the options ask for it.
#include "data/store/TableStore.h"
#include "data/values/Currency.h"
#include "data/values/FieldValue.h"
#include "pricing/GrossPrice.h"
#include "run/RecordLoop.h"
#include "run/RunOptions.h"
#include "run/RunView.h"
#include "run/SectionTable.h"

#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>
#include <vector>

namespace sostavo
{

class TDMTutto;

struct RunState {
    TDMTutto& dm;
    RunProgress& view;
    const RunOptions& options;
    // The records each section changed, by SectionId.
    std::array<int, 3> counts{};
    int& count(SectionId section) { return counts[static_cast<std::size_t>(section)]; }
    // How the walks treat a record that would stop the run (RecordLoop.h): stop, or list it and go
    // on; a walk that only checks changes nothing and leaves the summaries alone.
    RecordWalk walk;
    // The records left as they are by the user's choice (RunChoices::skipBlankGross), in the
    // order of the walks.
    std::vector<RecordNote> skipped;
};

// A table a section writes into and the fields it may write there.
struct TableWrites {
    TableStore* table;
    QStringList fields;
};

// A value a section writes whatever the record: the new code into a code field, the new rate into
// a rate field. Checked against the field before anything is written.
struct ConstantWrite {
    TableStore* table;
    QString field;
    FieldValue value;
};

// What a section touches: its tables in the order its frame opens them, what it writes where.
struct SectionPlan {
    std::vector<TableStore*> tables;
    std::vector<TableWrites> writes;
    std::vector<ConstantWrite> constants;
};

SectionPlan articleSectionPlan(RunState& run);
SectionPlan priceListSectionPlan(RunState& run);
SectionPlan customerSectionPlan(RunState& run);

void runArticleSection(RunState& run, const SectionPlan& plan);
void runPriceListSection(RunState& run, const SectionPlan& plan);
void runCustomerSection(RunState& run, const SectionPlan& plan);

// The frame every section shares: its tables ensured open and refreshed in the given order; the
// tables it writes taken for exclusive writing (other programs kept out until the run ends, and
// a secondary index on a written field refused) before anything is written; the progress bar
// emptied, shown and ranged on the main table, the status text shown at once; then the body;
// then the bar emptied and hidden, the status cleared, every written table flushed to disk, and
// only then the summary set to "<counter>/<record count of the main table, read again>".
void openSectionFrame(RunProgress& view, const SectionPlan& plan, TableStore& main, const QString& status);
void openSectionFrame(RunState& run, const SectionPlan& plan, SectionId section);
void closeSectionFrame(RunProgress& view, const std::vector<TableWrites>& writes, TableStore& main,
                       RunProgress::Summary summary, int counter);
void closeSectionFrame(RunState& run, const SectionPlan& plan, SectionId section);

// Lets other programs at the tables again when the run ends, however it ends.
void endExclusiveWrites(TDMTutto& dm) noexcept;

// The net and gross price fields of a section's table, with the rules by which each stores a
// value, set up once per section, once its table is open. Neither copied nor moved: the rules
// refer to the handles.
struct PriceFields {
    PriceFields(TableStore& table, const QString& net, const QString& gross);
    PriceFields(const PriceFields&) = delete;
    PriceFields& operator=(const PriceFields&) = delete;
    TableStore& table;
    const FieldHandle net;
    const FieldHandle gross;
    PriceStorage storage;
    // Both fields are floating-point fields: the recomputation on doubles (DoublePrices.h) answers
    // for them, chosen once for the section; the general one is taken where it has no answer.
    const bool onDoubles;
};

// With RunChoices::skipsBlankGross, whether the record at hand has a blank VAT-inclusive price: it
// is then listed in run.skipped, with the gross field, and the caller leaves it as it is.
bool leftForBlankGross(RunState& run, const PriceFields& fields, RecordPlace& place);

// Recomputes the gross price (and, by separation, the net price) of the record in edit state in
// the run's mode, and writes what the recomputation answers; nothing when no mode was chosen. place names the
// price field at hand.
void recomputePrices(RunState& run, const PriceFields& fields, Currency newRate, Currency oldRate,
                     RecordPlace& place);

} // namespace sostavo
