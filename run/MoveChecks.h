#pragma once
// The checks on the set of moves of a run, made before any table is touched.
#include "run/Move.h"
#include "run/RunRefusal.h"

#include <optional>
#include <span>

namespace sostavo
{

// The checks of a set of moves, in their order: each move's codes known, move by move (with the
// texts of a single run, naming the move when there are several); a list that names no article;
// an old code in two moves, allowed only when both are limited to lists with no article in
// common (a code split between new codes, by goods); no chain, a code that is the new one of a
// move and the old one of another, which would make the result depend on the order of the moves.
// Codes are compared as typed and as the VAT table would hold them (DescribedMove): a code cut to
// the table's field is the code it was cut to. None when the set may run.
std::optional<RunRefusal> checkMoves(std::span<const DescribedMove> moves);

} // namespace sostavo
