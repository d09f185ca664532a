#pragma once
// What the lists of a run's limited moves find in the articles table, before anything is written:
// the listed articles a move changes, those it skips, the codes it does not find, and the
// articles of its old code that no list names. The preview and the end of a run report it; a list
// that finds no article to change refuses the run.
#include "data/store/TableStore.h"
#include "run/Move.h"

#include <QStringList>
#include <optional>
#include <span>
#include <vector>

namespace sostavo
{

struct ListOutcome {
    std::size_t index = 0; // the limited move, by its index among the run's moves
    Move move;
    QStringList moved;     // listed, holding the old code: they take the new code
    QStringList otherCode; // listed, holding another code: skipped ("A7 (10)"; "A7 (vuoto)")
    QStringList notFound;  // listed, not in the articles table
    QStringList unlisted;  // holding the old code, named by no list of the run: they stay
};

// One walk of the articles table (Mgart: Codice, CodiceIva), open and read; the outcomes of the
// limited moves in their order, none when no move is limited. Codes in each group follow the
// list's order (unlisted ones, the table's).
std::vector<ListOutcome> scanArticleLists(TableStore& articles, std::span<const Move> moves);

// The refusal of a run one of whose lists names no article holding its old code; none when every
// list has one.
std::optional<QString> emptyListRefusal(std::span<const ListOutcome> outcomes);

// The four groups of a limited move in words, one line each, after a heading line naming the move;
// at most maxCodes codes in a group are named (the rest counted), all with a negative maxCodes.
QStringList listOutcomeLines(const ListOutcome& outcome, int maxCodes = -1);
// The groups of every list on one line, counts only: "Elenco a.csv: 3 cambiati, 1 saltato, 1 non
// trovato, 15 restano; ...".
QString listOutcomeSummary(const std::vector<ListOutcome>& outcomes);
// The same for every limited move of a run, one after another.
QStringList listOutcomeLines(const std::vector<ListOutcome>& outcomes, int maxCodes = -1);

} // namespace sostavo
