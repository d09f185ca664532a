#pragma once
// How many records each table of a change list holds now, for the counts beside the changes.
#include <QString>

#include <cstdint>
#include <map>

namespace sostavo
{

class TDMTutto;

// For each table file named in changed, its records now;
// a table that cannot be opened is left out.
std::map<QString, std::int64_t> tableTotals(TDMTutto& dm, const std::map<QString, std::int64_t>& changed);

} // namespace sostavo
