#include "run/ArticleListScan.h"

#include "data/Errors.h"
#include "run/CodeMatch.h"

#include <QHash>
#include <QSet>

namespace sostavo
{

namespace
{

QString textOf(const FieldValue& value)
{
    return value.isNull() ? QString() : value.toText();
}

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

// The article of a listed code, by the key; false also for a code the table's field cannot hold
// (a character its code page lacks): no article has it.
bool findArticle(TableStore& articles, const QString& listed)
{
    try {
        return articles.FindKey(FieldValue::text(listed));
    } catch (const StoreError&) {
        return false;
    }
}

} // namespace

std::vector<ListOutcome> scanArticleLists(TableStore& articles, std::span<const Move> moves)
{
    std::vector<ListOutcome> outcomes;
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moves[i].limited())
            outcomes.push_back({i, moves[i], {}, {}, {}, {}});
    if (outcomes.empty())
        return outcomes;

    // The old codes of the limited moves, and every article listed by a move of each.
    QSet<QString> oldCodes;
    QHash<QString, QSet<QString>> listedUnder;
    for (const ListOutcome& outcome : outcomes) {
        const Move& move = outcome.move;
        oldCodes.insert(move.oldCode);
        listedUnder[move.oldCode].unite(
            QSet<QString>(move.articles->codes.begin(), move.articles->codes.end()));
    }
    const FieldHandle code = articles.Field(QStringLiteral("Codice"));
    const FieldHandle vatCode = articles.Field(QStringLiteral("CodiceIva"));
    std::vector<CodeMatch> isOldCode;
    std::vector<QString> oldCodeList(oldCodes.begin(), oldCodes.end());
    isOldCode.reserve(oldCodeList.size());
    for (const QString& old : oldCodeList)
        isOldCode.emplace_back(articles, vatCode, old);

    // One walk: the articles under an old code that no list of that code names. Only their code
    // is read; every other article costs the byte test of its VAT code.
    QHash<QString, QStringList> unlisted;
    const int count = articles.RecordCount();
    articles.First();
    for (int i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < oldCodeList.size(); ++c) {
            if (!isOldCode[c]())
                continue;
            const QString article = textOf(articles.ReadField(code));
            if (const auto listed = listedUnder.constFind(oldCodeList[c]); !listed->contains(article))
                unlisted[oldCodeList[c]] << article;
            break;
        }
        articles.Next();
    }

    // Each listed code looked up by the key. The lookup cuts a code to the field's width, so the
    // article found must have the very code listed.
    for (ListOutcome& outcome : outcomes) {
        const Move& move = outcome.move;
        for (const QString& listed : move.articles->codes) {
            if (!findArticle(articles, listed) || textOf(articles.ReadField(code)) != listed) {
                outcome.notFound << listed;
                continue;
            }
            const QString held = textOf(articles.ReadField(vatCode));
            if (valuesEqual(articles.ReadField(vatCode), FieldValue::text(move.oldCode)))
                outcome.moved << listed;
            else
                outcome.otherCode << QStringLiteral("%1 (%2)").arg(
                    listed, held.isEmpty() ? QStringLiteral("vuoto") : held);
        }
        outcome.unlisted = unlisted.value(move.oldCode);
    }
    return outcomes;
}

std::optional<QString> emptyListRefusal(std::span<const ListOutcome> outcomes)
{
    for (const ListOutcome& outcome : outcomes) {
        if (!outcome.moved.isEmpty())
            continue;
        const Move& move = outcome.move;
        return QStringLiteral(
                   "L'elenco di articoli %1 della coppia %2 non contiene nessun articolo con il "
                   "codice IVA \"%3\": nessun articolo da cambiare (%4 codici in elenco, %5 con un "
                   "altro codice IVA, %6 non trovati nell'anagrafica articoli).")
            .arg(move.articles->source, pairText(move), move.oldCode)
            .arg(move.articles->codes.size())
            .arg(outcome.otherCode.size())
            .arg(outcome.notFound.size());
    }
    return std::nullopt;
}

QStringList listOutcomeLines(const std::vector<ListOutcome>& outcomes, int maxCodes)
{
    QStringList lines;
    for (const ListOutcome& outcome : outcomes)
        lines << listOutcomeLines(outcome, maxCodes);
    return lines;
}

QStringList listOutcomeLines(const ListOutcome& outcome, int maxCodes)
{
    const Move& move = outcome.move;
    return {
        QStringLiteral("Coppia %1, elenco %2 (%3 codici):")
            .arg(move.oldCode + QStringLiteral(" -> ") + move.newCode, move.articles->source)
            .arg(move.articles->codes.size()),
        QStringLiteral("  in elenco con il codice %1, passano a %2: %3%4")
            .arg(move.oldCode, move.newCode)
            .arg(outcome.moved.size())
            .arg(codesText(outcome.moved, maxCodes)),
        QStringLiteral("  in elenco con un altro codice IVA, saltati: %1%2")
            .arg(outcome.otherCode.size())
            .arg(codesText(outcome.otherCode, maxCodes)),
        QStringLiteral("  in elenco ma non nell'anagrafica articoli, non trovati: %1%2")
            .arg(outcome.notFound.size())
            .arg(codesText(outcome.notFound, maxCodes)),
        QStringLiteral("  con il codice %1 ma in nessun elenco, restano: %2%3")
            .arg(move.oldCode)
            .arg(outcome.unlisted.size())
            .arg(codesText(outcome.unlisted, maxCodes)),
        QStringLiteral("  clienti, dati di fatturazione e bolli non sono toccati da una coppia con elenco."),
    };
}

} // namespace sostavo
