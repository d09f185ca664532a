/*
 * Decides whether a set of moves may run together, returning the first refusal found or none.
 * checkMoves looks at each move alone, then at pairs sharing an old code, then at chains, and each
 * stage relies on the earlier ones having passed. Codes are compared through sameCode, so the
 * descriptions and stored codes must have been looked up beforehand. An empty set passes.
 */
#include "run/MoveChecks.h"

#include <QSet>

namespace sostavo
{

namespace
{

// A code as the VAT table's code field would hold it; the typed code where no lookup said.
QString heldCode(const QString& typed, const QString& stored)
{
    return stored.isEmpty() ? typed : stored;
}

// Two codes are one when typed alike, or when the VAT table's code field would hold them alike: a
// code longer than the field is cut to its first characters, and those may be another code.
bool sameCode(const QString& typed, const QString& stored, const QString& otherTyped,
              const QString& otherStored)
{
    // The typed test is still needed when only one side was looked up: "E151" held as "E15"
    // against "E151" with no stored code differ as held, yet are one code.
    return typed == otherTyped || heldCode(typed, stored) == heldCode(otherTyped, otherStored);
}

// Call only for a limited move: the list is dereferenced without a test.
QString listName(const Move& move)
{
    return QStringLiteral("%1 (%2)").arg(pairText(move), move.articles->source);
}

// Two moves of one old code: refused unless each has its own list and no article is in both.
std::optional<RunRefusal> sharedOldCode(const Move& first, const Move& second)
{
    if (!first.limited() && !second.limited())
        return RunRefusal{QStringLiteral("Il codice IVA \"%1\" da sostituire è indicato in due coppie, "
                                         "%2 e %3: indicare una sola coppia per ogni codice.")
                              .arg(first.oldCode, pairText(first), pairText(second))};
    // Both unlimited was refused above, so this catches exactly one list; past it both moves have
    // one and the dereferences below are valid.
    if (!first.limited() || !second.limited())
        return RunRefusal{
            QStringLiteral("Il codice IVA \"%1\" da sostituire è indicato in due coppie, %2 e %3, e solo "
                           "una ha un elenco di articoli: quando un codice passa a più codici nuovi, ogni "
                           "coppia deve avere il suo elenco, senza articoli in comune.")
                .arg(first.oldCode, pairText(first), pairText(second))};
    const QSet<QString> firstCodes(first.articles->codes.begin(), first.articles->codes.end());
    for (const QString& code : second.articles->codes) {
        // Article codes match exactly as given, with no trimming or case folding.
        if (firstCodes.contains(code))
            return RunRefusal{QStringLiteral("L'articolo \"%1\" è negli elenchi di due coppie con lo stesso "
                                             "codice da sostituire, %2 e %3: un articolo può passare a "
                                             "un solo codice nuovo.")
                                  .arg(code, listName(first), listName(second))};
    }
    return std::nullopt;
}

} // namespace

std::optional<RunRefusal> checkMoves(std::span<const DescribedMove> moves)
{
    const bool several = moves.size() > 1;
    const auto named = [several](QString text, const Move& move) {
        if (several)
            text += QStringLiteral(" nella coppia %1").arg(pairText(move));
        return RunRefusal{text};
    };
    // The old code is tested before the new one within each move, so the first faulty move in the
    // given order decides the message.
    for (const DescribedMove& described : moves) {
        if (described.oldDescription.isEmpty())
            return named(QStringLiteral("Codice IVA \"da sostituire\" errato o mancante"), described.move);
        if (described.newDescription.isEmpty())
            return named(QStringLiteral("Codice IVA \"destinazione\" errato o mancante"), described.move);
        if (described.move.limited() && described.move.articles->codes.isEmpty())
            return RunRefusal{QStringLiteral("L'elenco di articoli %1 della coppia %2 non contiene nessun "
                                             "codice articolo.")
                                  .arg(described.move.articles->source, pairText(described.move))};
    }
    // Each pair is visited once, in the given order. MoveMatcher returns the first move that
    // matches, so without this check a second move of the same old code could be silently passed
    // over.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        for (std::size_t j = i + 1; j < moves.size(); ++j) {
            if (!sameCode(moves[i].move.oldCode, moves[i].oldStored, moves[j].move.oldCode,
                          moves[j].oldStored))
                continue;
            if (std::optional<RunRefusal> refusal = sharedOldCode(moves[i].move, moves[j].move))
                return refusal;
        }
    }
    // Direction matters here, so both orders of each pair are tried; lists are not considered, and
    // even moves with disjoint articles are refused. With 20:22 and 22:10, a price-list row whose
    // article holds 22 would match the first move by its new code and never reach the second.
    for (const DescribedMove& into : moves) {
        for (const DescribedMove& from : moves) {
            if (&into == &from ||
                !sameCode(into.move.newCode, into.newStored, from.move.oldCode, from.oldStored))
                continue;
            // Codes typed differently can still chain: with a field 3 wide, a new code "E151" and
            // an old code "E15" are both held as "E15", so the message names all three.
            const QString code =
                into.move.newCode == from.move.oldCode
                    ? QStringLiteral("il codice IVA \"%1\" è").arg(into.move.newCode)
                    : QStringLiteral(
                          "i codici IVA \"%1\" e \"%2\" sono lo stesso codice \"%3\" per la tabella "
                          "dei codici IVA,")
                          .arg(into.move.newCode, from.move.oldCode,
                               heldCode(into.move.newCode, into.newStored));
            return RunRefusal{
                QStringLiteral("Le coppie %1 e %2 sono concatenate: %3 quello nuovo della "
                               "prima e quello da sostituire della seconda. Fare due elaborazioni, una dopo "
                               "l'altra, nell'ordine voluto.")
                    .arg(pairText(into.move), pairText(from.move), code)};
        }
    }
    return std::nullopt;
}

} // namespace sostavo
