/*
 * Checks a set of code pairs in three passes and returns the refusal for the first fault met, or
 * nothing when the set may run. The descriptions are tested first, so the two passes that compare
 * codes with one another work on codes that all have one. An empty set gets through all three.
 */
#include "run/CodePairs.h"

namespace sostavo
{

QString pairText(const CodePair& pair)
{
    return pair.oldCode + QLatin1Char(':') + pair.newCode;
}

std::optional<RunRefusal> checkCodePairs(std::span<const DescribedPair> pairs)
{
    const bool several = pairs.size() > 1;
    const auto named = [several](QString text, const CodePair& pair) {
        if (several)
            text += QStringLiteral(" nella coppia %1").arg(pairText(pair));
        return RunRefusal{text};
    };
    for (const DescribedPair& described : pairs) {
        if (described.oldDescription.isEmpty())
            return named(QStringLiteral("Codice IVA \"da sostituire\" errato o mancante"), described.pair);
        if (described.newDescription.isEmpty())
            return named(QStringLiteral("Codice IVA \"destinazione\" errato o mancante"), described.pair);
    }
    // j starts past i, so two pairs are compared once. 20:22 with 20:10 is refused; 20:22 with
    // 10:22 shares only the new code and passes.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = i + 1; j < pairs.size(); ++j) {
            const CodePair& first = pairs[i].pair;
            const CodePair& second = pairs[j].pair;
            if (first.oldCode == second.oldCode)
                return RunRefusal{
                    QStringLiteral("Il codice IVA \"%1\" da sostituire è indicato in due coppie, "
                                   "%2 e %3: indicare una sola coppia per ogni codice.")
                        .arg(first.oldCode, pairText(first), pairText(second))};
        }
    }
    for (const DescribedPair& into : pairs) {
        for (const DescribedPair& from : pairs) {
            // The addresses are compared, so a pair is not chained to itself: 22:22 alone passes.
            // 20:22 with 22:10 is refused in either order of the span.
            if (&into == &from || into.pair.newCode != from.pair.oldCode)
                continue;
            return RunRefusal{
                QStringLiteral(
                    "Le coppie %1 e %2 sono concatenate: il codice IVA \"%3\" è quello nuovo della "
                    "prima e quello da sostituire della seconda. Fare due elaborazioni, una dopo "
                    "l'altra, nell'ordine voluto.")
                    .arg(pairText(into.pair), pairText(from.pair), into.pair.newCode)};
        }
    }
    return std::nullopt;
}

} // namespace sostavo
