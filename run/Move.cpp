/*
 * Builds the wording of a move from its codes, with moveText adding listText in brackets only when
 * the move carries a list.
 */
#include "run/Move.h"

#include "data/values/NumberText.h"

namespace sostavo
{

QString pairText(const Move& move)
{
    return move.oldCode + QLatin1Char(':') + move.newCode;
}

QString listText(const ArticleList& list)
{
    const qsizetype count = list.codes.size();
    if (list.source == HandPickedSource)
        return count == 1 ? QStringLiteral("1 articolo scelto a mano")
                          : QStringLiteral("%1 articoli scelti a mano").arg(numbertext::countText(count));
    // Both markers are filled by one arg call in a single pass, so a file name that itself
    // contains "%2" is shown unchanged.
    return QStringLiteral("elenco %1, %2")
        .arg(list.source, count == 1 ? QStringLiteral("1 articolo")
                                     : QStringLiteral("%1 articoli").arg(numbertext::countText(count)));
}

QString moveText(const Move& move, const QString& arrow)
{
    QString text = move.oldCode + arrow + move.newCode;
    if (move.articles)
        text += QStringLiteral(" (%1)").arg(listText(*move.articles));
    return text;
}

} // namespace sostavo
