/*
 * Walks the articles table once for all the limited moves together, sorts each list's codes into
 * the groups of its ListOutcome, and puts those outcomes into Italian text. scanArticleLists first
 * indexes every listed code by outcome and list position, then notes during the walk which VAT
 * code each listed article holds, and sorts only after the walk, so the groups keep the order of
 * the list and not the table's. The other public functions work from the finished outcomes alone
 * and read no table.
 */
#include "run/ArticleListScan.h"

#include "data/values/NumberText.h"

#include "run/CodeMatch.h"

#include <QHash>
#include <QSet>

namespace sostavo
{

namespace
{

// A blank field counts as the empty string, which sortIntoGroups later shows as "vuoto".
QString textOf(const FieldValue& value)
{
    return value.isNull() ? QString() : value.toText();
}

// The codes of a group in brackets, ready to follow its count: the text brings its own leading
// space, so an empty group leaves nothing behind the number. Five codes A1 to A5 with maxCodes 3
// give " (A1, A2, A3 e altri 2)".
QString codesText(const QStringList& codes, int maxCodes)
{
    if (codes.isEmpty())
        return QString();
    if (maxCodes < 0 || codes.size() <= maxCodes)
        return QStringLiteral(" (%1)").arg(codes.join(QStringLiteral(", ")));
    return QStringLiteral(" (%1 e altri %2)")
        .arg(codes.mid(0, maxCodes).join(QStringLiteral(", ")))
        .arg(codes.size() - maxCodes);
}

} // namespace

namespace
{

// Each listed code of one list into its group, from the code its article holds (found, where seen).
void sortIntoGroups(ListOutcome& outcome, const std::vector<QString>& found, const std::vector<bool>& seen,
                    const QStringList& unlisted)
{
    // Needs a limited move, since articles is dereferenced unchecked; found and seen run parallel
    // to codes, one entry per position.
    const QStringList& codes = outcome.move.articles->codes;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const auto position = static_cast<std::size_t>(i);
        // seen is tested first because an empty string in found is ambiguous: it stands both for
        // an article never met and for one whose VAT code is blank.
        if (!seen[position])
            outcome.notFound << codes[i];
        else if (found[position] == outcome.move.oldCode)
            outcome.moved << codes[i];
        else
            outcome.otherCode << codes[i] + QStringLiteral(" (") +
                                     (found[position].isEmpty() ? QStringLiteral("vuoto") : found[position]) +
                                     u')';
    }
    // Already gathered by old code during the walk, so it is taken over as it is.
    outcome.unlisted = unlisted;
}

} // namespace

// Moves the cursor of articles and writes nothing.
std::vector<ListOutcome> scanArticleLists(TableStore& articles, std::span<const Move> moves)
{
    std::vector<ListOutcome> outcomes;
    // i is the index among all the moves, not among the limited ones: if only the third move is
    // limited, the single outcome has index 2.
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moves[i].limited())
            outcomes.push_back({i, moves[i], {}, {}, {}, {}});
    // Without a limited move the table is not touched at all.
    if (outcomes.empty())
        return outcomes;

    // Where each listed code is: by code, the outcome and the position in its list. Lists of one
    // old code have no code in common (the checks of the moves); lists of other old codes may.
    struct Place {
        std::size_t outcome;
        qsizetype position;
    };
    // A multi-hash, because one article code may stand in the lists of several old codes and each
    // of those lists needs its answer.
    QMultiHash<QString, Place> places;
    std::vector<std::vector<QString>> found(outcomes.size()); // by position: the code it holds
    std::vector<std::vector<bool>> seen(outcomes.size());
    QStringList oldCodeList;
    for (std::size_t o = 0; o < outcomes.size(); ++o) {
        const Move& move = outcomes[o].move;
        // Moves sharing an old code need one test per record between them, so each old code is
        // kept once.
        if (!oldCodeList.contains(move.oldCode))
            oldCodeList << move.oldCode;
        const QStringList& codes = move.articles->codes;
        places.reserve(places.size() + codes.size());
        for (qsizetype i = 0; i < codes.size(); ++i)
            places.insert(codes[i], {o, i});
        found[o].resize(static_cast<std::size_t>(codes.size()));
        // Every flag starts false; what the walk never reaches ends up in notFound.
        seen[o].resize(static_cast<std::size_t>(codes.size()));
    }
    const FieldHandle code = articles.Field(QStringLiteral("Codice"));
    // Each CodeMatch keeps a reference to this handle, not a copy, so it must outlive isOldCode.
    const FieldHandle vatCode = articles.Field(QStringLiteral("CodiceIva"));
    std::vector<CodeMatch> isOldCode;
    isOldCode.reserve(static_cast<std::size_t>(oldCodeList.size()));
    for (const QString& old : oldCodeList)
        isOldCode.emplace_back(articles, vatCode, old);

    // One walk: each article's code looked up among the listed ones; the code of a listed article
    // read, and the articles under an old code that no list of that code names kept.
    QHash<QString, QStringList> unlisted;
    const int count = articles.RecordCount();
    articles.First();
    for (int i = 0; i < count; ++i, articles.Next()) {
        // Position in oldCodeList of the code the record holds, -1 for none; the loop stops at the
        // first match.
        qsizetype oldCode = -1;
        for (qsizetype c = 0; c < oldCodeList.size() && oldCode < 0; ++c)
            if (isOldCode[static_cast<std::size_t>(c)]())
                oldCode = c;
        const QString article = textOf(articles.ReadField(code));
        auto place = places.constFind(article);
        // An article in no list matters only when it holds an old code: it then stays as it is and
        // is reported as unlisted.
        if (place == places.constEnd()) {
            if (oldCode >= 0)
                unlisted[oldCodeList[oldCode]] << article;
            continue;
        }
        // On a match the move's own spelling is taken instead of the field's text, because
        // sortIntoGroups compares plain strings. A number field holding 20 can equal the old code
        // "020", and its text might then not be "020".
        const QString held = oldCode >= 0 ? oldCodeList[oldCode] : textOf(articles.ReadField(vatCode));
        bool listedUnderHeld = false;
        // Entries with equal keys are adjacent in a QMultiHash, so the loop runs through all the
        // places of this article and stops at the next key. The test against the end must come
        // first, as key() may not be called there.
        for (; place != places.constEnd() && place.key() == article; ++place) {
            const std::size_t o = place->outcome;
            const auto position = static_cast<std::size_t>(place->position);
            // When two records have the same article code, the later one overwrites what the
            // earlier one left here.
            found[o][position] = held;
            seen[o][position] = true;
            listedUnderHeld = listedUnderHeld || outcomes[o].move.oldCode == held;
        }
        // Being listed is not enough: the list must belong to the code held. If A5 holds 20 but
        // only the list of 10 names it, that list reports "A5 (20)" as skipped and A5 also joins
        // the unlisted articles of 20.
        if (oldCode >= 0 && !listedUnderHeld)
            unlisted[held] << article;
    }

    // Two moves with the same old code get the same unlisted group; value() gives an empty list
    // where the walk kept nothing for a code.
    for (std::size_t o = 0; o < outcomes.size(); ++o)
        sortIntoGroups(outcomes[o], found[o], seen[o], unlisted.value(outcomes[o].move.oldCode));
    return outcomes;
}

// Reports the first list with nothing to change, in the order of the moves; without outcomes there
// is no refusal.
std::optional<QString> emptyListRefusal(std::span<const ListOutcome> outcomes)
{
    for (const ListOutcome& outcome : outcomes) {
        if (!outcome.moved.isEmpty())
            continue;
        const Move& move = outcome.move;
        // The first arg call fills %1 to %3, the second the lowest numbers still open, %4 to %6,
        // so the order of the arguments matters.
        return QStringLiteral(
                   "L'elenco di articoli %1 della coppia %2 non contiene nessun articolo con il "
                   "codice IVA \"%3\": nessun articolo da cambiare (%4 codici in elenco, %5 con un "
                   "altro codice IVA, %6 non trovati nell'anagrafica articoli).")
            .arg(move.articles->source, pairText(move), move.oldCode)
            .arg(numbertext::countText(move.articles->codes.size()),
                 numbertext::countText(outcome.otherCode.size()),
                 numbertext::countText(outcome.notFound.size()));
    }
    return std::nullopt;
}

QString listOutcomeSummary(const std::vector<ListOutcome>& outcomes)
{
    // Only exactly 1 takes the singular: 0 gives "0 cambiati".
    const auto counted = [](qsizetype n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(numbertext::countText(n), QString::fromUtf8(n == 1 ? one : many));
    };
    QStringList parts;
    for (const ListOutcome& outcome : outcomes) {
        // Safe to dereference only because scanArticleLists builds outcomes from limited moves
        // alone.
        const ArticleList& list = *outcome.move.articles;
        const QString name = list.source == HandPickedSource ? QStringLiteral("Articoli scelti a mano")
                                                             : QStringLiteral("Elenco %1").arg(list.source);
        parts << QStringLiteral("%1: %2, %3, %4, %5")
                     .arg(name, counted(outcome.moved.size(), "cambiato", "cambiati"),
                          counted(outcome.otherCode.size(), "saltato", "saltati"),
                          counted(outcome.notFound.size(), "non trovato", "non trovati"),
                          counted(outcome.unlisted.size(), "resta", "restano"));
    }
    return parts.join(QStringLiteral("; "));
}

// Calls the single-outcome overload for each move and appends its lines to one flat list, with no
// separator between moves.
QStringList listOutcomeLines(const std::vector<ListOutcome>& outcomes, int maxCodes)
{
    QStringList lines;
    for (const ListOutcome& outcome : outcomes)
        lines << listOutcomeLines(outcome, maxCodes);
    return lines;
}

// Six lines per move: the heading, the four groups, and a fixed closing line on the tables that a
// limited move leaves alone. In the group lines the last two placeholders touch, since codesText
// supplies the space itself.
QStringList listOutcomeLines(const ListOutcome& outcome, int maxCodes)
{
    const Move& move = outcome.move;
    return {
        move.articles->source == HandPickedSource
            ? QStringLiteral("Coppia %1, articoli scelti a mano (%2 codici):")
                  .arg(move.oldCode + QStringLiteral(" -> ") + move.newCode,
                       numbertext::countText(move.articles->codes.size()))
            : QStringLiteral("Coppia %1, elenco %2 (%3 codici):")
                  .arg(move.oldCode + QStringLiteral(" -> ") + move.newCode, move.articles->source,
                       numbertext::countText(move.articles->codes.size())),
        QStringLiteral("  in elenco con il codice %1, passano a %2: %3%4")
            .arg(move.oldCode, move.newCode)
            .arg(numbertext::countText(outcome.moved.size()), codesText(outcome.moved, maxCodes)),
        QStringLiteral("  in elenco con un altro codice IVA, saltati: %1%2")
            .arg(numbertext::countText(outcome.otherCode.size()), codesText(outcome.otherCode, maxCodes)),
        QStringLiteral("  in elenco ma non nell'anagrafica articoli, non trovati: %1%2")
            .arg(numbertext::countText(outcome.notFound.size()), codesText(outcome.notFound, maxCodes)),
        QStringLiteral("  con il codice %1 ma in nessun elenco, restano: %2%3")
            .arg(move.oldCode)
            .arg(numbertext::countText(outcome.unlisted.size()), codesText(outcome.unlisted, maxCodes)),
        QStringLiteral("  clienti, dati di fatturazione e bolli non sono toccati da una coppia con elenco."),
    };
}

} // namespace sostavo
