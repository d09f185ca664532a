#pragma once
// What a kept run changed, summed up from its journal for the printed summary: per table, and in a
// run of several moves per move, the records whose bytes changed, the VAT-inclusive prices among
// their changes and the totals of those prices before and after, and the number of prices the full
// list of changed prices holds. One pass through the journal's changes, nothing held but the sums
// (and, in a run of several moves, which move each changed article followed, so that its
// price-list rows, which hold no code of their own, are put under the same move).
#include "data/values/FieldValue.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace sostavo
{

struct RunReport;

// An exact sum of prices, to the ten-thousand-millionth (the most decimals a run rounds a price
// to): a million prices add up without a cent lost to floating point.
class PriceTotal
{
  public:
    // A blank price adds nothing.
    void add(const FieldValue& price);
    // "1.234,50", with at least two decimals.
    QString text() const;
    friend bool operator==(const PriceTotal&, const PriceTotal&) = default;

  private:
    __extension__ using Wide = __int128;
    Wide m_count = 0; // of ten-thousand-millionths
};

// What the changes of one table, or of one move in one table, add up to.
struct ChangedRecords {
    std::int64_t records = 0;     // whose bytes changed
    std::int64_t grossPrices = 0; // VAT-inclusive prices among their changes
    PriceTotal grossBefore;
    PriceTotal grossAfter;
};

struct TableChanges {
    ChangedRecords all;
    // In a run of several moves, by move in the run's order; empty in a run of one move.
    std::vector<ChangedRecords> perMove;
    // Records of a run of several moves that no single move accounts for: a record whose changed
    // codes belong to two moves, a price-list row whose article this run did not move.
    ChangedRecords unattributed;
};

struct RunTotals {
    // By table file name in lower case.
    std::map<QString, TableChanges> tables;
    std::int64_t prices = 0; // the rows of the full list of changed prices (forEachChangedPrice)
};

// Whether a field is one of the prices a run recomputes (net or VAT-inclusive, of articles or
// price lists); codes and rates are not prices.
bool isPriceField(const QString& field);

// Sums up the changes of the report's run. going is told the records read so far, every few
// hundred records, and stops the reading when it answers false: then nullopt. Throws StoreError
// when the changes can no longer be read (see readRunChanges).
std::optional<RunTotals> runTotals(const RunReport& report,
                                   const std::function<bool(std::int64_t read)>& going);

} // namespace sostavo
