#include "run/RunHistory.h"

#include <QJsonArray>
#include <QTimeZone>

namespace sostavo
{

namespace
{

QString sectionName(const QString& key)
{
    if (key == QLatin1String("articles"))
        return QStringLiteral("anagrafica articoli");
    if (key == QLatin1String("priceLists"))
        return QStringLiteral("listini clienti");
    if (key == QLatin1String("customers"))
        return QStringLiteral("anagrafica clienti");
    return key;
}

QString stateText(const JournalSummary& run)
{
    switch (run.state) {
    case JournalSummary::State::Running:
        return QStringLiteral("in corso");
    case JournalSummary::State::Interrupted:
        return QStringLiteral("interrotta, da ripristinare");
    case JournalSummary::State::Completed:
        return QStringLiteral("completata");
    case JournalSummary::State::StoppedByError:
        return QStringLiteral("fermata da un errore (%1)").arg(run.error);
    case JournalSummary::State::RolledBack:
        return QStringLiteral("interrotta e annullata");
    case JournalSummary::State::Undone:
        return QStringLiteral("annullata");
    }
    return QString();
}

} // namespace

QJsonObject runDetails(const RunOptions& options)
{
    QJsonArray sections;
    if (options.articles)
        sections.append(QStringLiteral("articles"));
    if (options.priceLists)
        sections.append(QStringLiteral("priceLists"));
    if (options.customers)
        sections.append(QStringLiteral("customers"));
    QJsonObject details{{QStringLiteral("oldCode"), options.oldCode},
                        {QStringLiteral("newCode"), options.newCode},
                        {QStringLiteral("sections"), sections}};
    const bool grossArticles = options.articles && options.recomputeArticlePrices;
    const bool grossLists = options.priceLists && options.recomputeListPrices;
    if (grossArticles || grossLists) {
        details.insert(QStringLiteral("grossArticles"), grossArticles);
        details.insert(QStringLiteral("grossLists"), grossLists);
        details.insert(QStringLiteral("mode"), options.mode == PriceMode::FromNet
                                                   ? QStringLiteral("net")
                                                   : QStringLiteral("separation"));
        details.insert(QStringLiteral("decimals"), options.decimals);
    }
    return details;
}

QString describeRun(const JournalSummary& run)
{
    const QDateTime local = run.started.toLocalTime();
    return QStringLiteral("del %1 alle %2 (codice IVA \"%3\" sostituito con \"%4\")")
        .arg(local.toString(QStringLiteral("dd/MM/yyyy")), local.toString(QStringLiteral("HH:mm:ss")),
             run.details.value(QStringLiteral("oldCode")).toString(),
             run.details.value(QStringLiteral("newCode")).toString());
}

QStringList historyLines(const QString& dataFolder)
{
    QStringList lines;
    for (const JournalSummary& run : journalsOf(dataFolder)) {
        if (run.kind != QLatin1String("run"))
            continue;
        QStringList sections;
        for (const QJsonValue& section : run.details.value(QStringLiteral("sections")).toArray()) {
            QString text = sectionName(section.toString());
            const QJsonValue count = run.endDetails.value(section.toString());
            if (!count.isUndefined())
                text += QStringLiteral(": %1 record modificati").arg(count.toInt());
            sections << text;
        }
        lines << QStringLiteral("%1  %2 -> %3  %4  [%5]")
                     .arg(run.started.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                          run.details.value(QStringLiteral("oldCode")).toString(),
                          run.details.value(QStringLiteral("newCode")).toString(),
                          sections.isEmpty() ? QStringLiteral("nessuna sezione")
                                             : sections.join(QStringLiteral("; ")),
                          stateText(run));
    }
    return lines;
}

} // namespace sostavo
