#pragma once
// The plain replacement of the old code by the new one in given fields of a table.
#include "data/TableStore.h"
#include "run/RunOptions.h"
#include "run/RunView.h"

#include <QString>
#include <span>

namespace sostavo
{

// A record loop over table; in each record, each listed field, in order, that equals the old code
// is set to the new code and posted on its own. With a counter, it grows by one per record with at
// least one replaced field.
void CodeScan(TableStore& table, std::span<const QString> fields, const RunOptions& options,
              RunProgress& progress, int* counter);

} // namespace sostavo
