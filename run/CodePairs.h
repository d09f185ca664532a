#pragma once
// The pairs of codes of a run: each old code is replaced by the new code of its pair, all in one
// run. The checks on the set of pairs, made before any table is touched, are here.
#include "run/RunOptions.h"

#include <QList>
#include <QString>
#include <optional>
#include <span>

namespace sostavo
{

// A pair as it is written on the command line and shown in texts: "20:22".
QString pairText(const CodePair& pair);

// The checks of a set of pairs, in their order: each pair's codes known, pair by pair (with the
// texts of a single run, naming the pair when there are several); no old code in two pairs; no
// chain, a code that is the new one of a pair and the old one of another, which would make the
// result depend on the order of the pairs. None when the set may run.
std::optional<RunRefusal> checkCodePairs(std::span<const DescribedPair> pairs);

} // namespace sostavo
