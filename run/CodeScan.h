#pragma once
// The plain replacement of the old code by the new one in given fields of a table.
#include "data/store/TableStore.h"
#include "run/Move.h"
#include "run/RecordLoop.h"
#include "run/RunView.h"

#include <QString>
#include <span>

namespace sostavo
{

// A record loop over table; in each record, each listed field, in order, that holds the old code
// of a move with no list of articles is set to that move's new code and posted on its own (a code
// in these fields names no goods, so a move limited to some articles never reaches them). With a
// counter, it grows by one per record with at least one replaced field. walk: how a record that
// would stop the run is treated (RecordLoop.h).
void CodeScan(TableStore& table, std::span<const QString> fields, std::span<const Move> moves,
              RunProgress& progress, int* counter, const RecordWalk& walk = {});

} // namespace sostavo
