#include "run/Move.h"

namespace sostavo
{

QString pairText(const Move& move)
{
    return move.oldCode + QLatin1Char(':') + move.newCode;
}

QString moveText(const Move& move, const QString& arrow)
{
    QString text = move.oldCode + arrow + move.newCode;
    if (move.articles) {
        const qsizetype count = move.articles->codes.size();
        text += QStringLiteral(" (elenco %1, %2)")
                    .arg(move.articles->source, count == 1 ? QStringLiteral("1 articolo")
                                                           : QStringLiteral("%1 articoli").arg(count));
    }
    return text;
}

} // namespace sostavo
