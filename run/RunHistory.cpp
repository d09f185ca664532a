/*
 * Turns a run's options into the JSON details its journal keeps, and turns kept journals back into
 * the Italian text of the history. runDetails writes the format that runPairs and historyEntries
 * read, so the keys must stay the same on both sides: a missing key reads as an empty value, not
 * as an error. historyEntries joins the details with the journal's state and its written counts,
 * and historyLines only lays those entries out.
 */
#include "run/RunHistory.h"

#include <QJsonArray>
#include <QTimeZone>

namespace sostavo
{

QString runSectionName(const QString& key)
{
    if (key == QLatin1String("articles"))
        return QStringLiteral("anagrafica articoli");
    if (key == QLatin1String("priceLists"))
        return QStringLiteral("listini clienti");
    if (key == QLatin1String("customers"))
        return QStringLiteral("anagrafica clienti");
    // An unknown key is shown as it is rather than dropped, so the section still appears in the
    // list.
    return key;
}

QString runStateText(const JournalSummary& run)
{
    switch (run.state) {
    case JournalSummary::State::Running:
        return QStringLiteral("in corso");
    case JournalSummary::State::Interrupted:
        return QStringLiteral("interrotta, da ripristinare");
    case JournalSummary::State::Completed:
        return QStringLiteral("completata");
    case JournalSummary::State::StoppedByError:
        // On one line: the history lists one run per line.
        return QStringLiteral("fermata da un errore (%1)").arg(run.error.simplified());
    case JournalSummary::State::RolledBack:
        return QStringLiteral("interrotta e annullata");
    case JournalSummary::State::Undone:
        return QStringLiteral("annullata");
    case JournalSummary::State::Damaged:
        return QStringLiteral("giornale danneggiato: %1").arg(run.damage.simplified());
    }
    // Reached only by a value that is none of the states above. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point to a state added later.
    return QString();
}

QJsonObject runDetails(const RunOptions& options)
{
    QJsonArray sections;
    if (options.articles)
        sections.append(QStringLiteral("articles"));
    if (options.priceLists)
        sections.append(QStringLiteral("priceLists"));
    if (options.customers)
        sections.append(QStringLiteral("customers"));
    // oldCode and newCode hold the first pair only. With 20 -> 22 and one more pair 21 -> 10 they
    // are 20 and 22, and "pairs" lists both; runPairs then reads "pairs" and ignores the two
    // single keys.
    QJsonObject details{{QStringLiteral("oldCode"), options.oldCode},
                        {QStringLiteral("newCode"), options.newCode},
                        {QStringLiteral("sections"), sections}};
    // A run of several pairs lists them all, the first again.
    if (!options.morePairs.empty()) {
        QJsonArray pairs;
        for (const CodePair& pair : codePairs(options))
            pairs.append(QJsonObject{{QStringLiteral("oldCode"), pair.oldCode},
                                     {QStringLiteral("newCode"), pair.newCode}});
        details.insert(QStringLiteral("pairs"), pairs);
    }
    // A recompute tick counts only together with its section: with articles unticked,
    // grossArticles is false whatever the tick says. When both are false none of the price keys is
    // written, and the history then shows no price mode.
    const bool grossArticles = options.articles && options.recomputeArticlePrices;
    const bool grossLists = options.priceLists && options.recomputeListPrices;
    if (grossArticles || grossLists) {
        details.insert(QStringLiteral("grossArticles"), grossArticles);
        details.insert(QStringLiteral("grossLists"), grossLists);
        if (options.mode)
            details.insert(QStringLiteral("mode"), priceModeName(*options.mode));
        details.insert(QStringLiteral("decimals"), options.decimals);
    }
    return details;
}

// The result has at least one pair: details with neither "pairs" nor the single keys give one pair
// of empty codes, so callers can rely on a first element.
std::vector<CodePair> runPairs(const QJsonObject& details)
{
    const QJsonArray pairs = details.value(QStringLiteral("pairs")).toArray();
    if (pairs.isEmpty())
        return {{details.value(QStringLiteral("oldCode")).toString(),
                 details.value(QStringLiteral("newCode")).toString()}};
    std::vector<CodePair> read;
    for (const QJsonValue& pair : pairs)
        read.push_back(
            {pair[QStringLiteral("oldCode")].toString(), pair[QStringLiteral("newCode")].toString()});
    return read;
}

// Both codes go into one arg call, which fills the two places in a single pass, so a % inside a
// code is not taken for a place marker.
QString runPairsText(const QJsonObject& details)
{
    QStringList codes;
    for (const CodePair& pair : runPairs(details))
        codes << QStringLiteral("%1 -> %2").arg(pair.oldCode, pair.newCode);
    return codes.join(QStringLiteral(", "));
}

// Keeps the order in which journalsOf gives the runs. An undo takes the short branch at the top
// and leaves sections empty; everything else is described from its details.
std::vector<HistoryEntry> historyEntries(const QString& dataFolder)
{
    std::vector<HistoryEntry> entries;
    for (const JournalSummary& run : journalsOf(dataFolder)) {
        HistoryEntry entry;
        entry.journal = run;
        entry.date = run.started.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (run.kind == QLatin1String("undo")) {
            if (!run.blocksNewWork())
                continue;
            entry.codes = QStringLiteral("annullamento dell'elaborazione %1").arg(run.undoes);
            // An undo that gets here still blocks new work, so one that is neither damaged nor
            // running is shown as waiting to be finished.
            entry.state = run.state == JournalSummary::State::Damaged ? runStateText(run)
                          : run.state == JournalSummary::State::Running
                              ? QStringLiteral("in corso")
                              : QStringLiteral("interrotto, da portare a termine");
            entries.push_back(entry);
            continue;
        }
        // Only runs in these three states show record counts. A running, interrupted, rolled back
        // or damaged one lists its sections without figures, while an undone run still shows what
        // it had written.
        const bool ended = run.state == JournalSummary::State::Completed ||
                           run.state == JournalSummary::State::StoppedByError ||
                           run.state == JournalSummary::State::Undone;
        const QJsonObject mainTables = run.details.value(QStringLiteral("mainTables")).toObject();
        QStringList sections;
        for (const QJsonValue& section : run.details.value(QStringLiteral("sections")).toArray()) {
            // Two lookups give the count: with "articles" mapped to "mgart.DB" in mainTables and 3
            // stored for "mgart.DB" in written, the text becomes "anagrafica articoli: 3 record
            // modificati". A table absent from written counts 0; a section without a table name
            // gets no count.
            QString text = runSectionName(section.toString());
            // What the journal says reached the section's table, not what the section counted.
            const QString table = mainTables.value(section.toString()).toString();
            if (ended && !table.isEmpty())
                text += QStringLiteral(": %1 record modificati").arg(run.written.value(table).toInteger());
            sections << text;
        }
        // The price mode of a run that recomputed prices, as the window's frame names it.
        if (const auto mode = priceModeNamed(run.details.value(QStringLiteral("mode")).toString()))
            sections << QStringLiteral("calcolo importo IVATO: %1").arg(priceModeLabel(*mode));
        entry.codes = runPairsText(run.details);
        entry.sections =
            sections.isEmpty() ? QStringLiteral("nessuna sezione") : sections.join(QStringLiteral("; "));
        entry.state = runStateText(run);
        entries.push_back(entry);
    }
    return entries;
}

QStringList historyLines(const QString& dataFolder)
{
    // All the texts of a line are passed to one arg call, so a "%1" inside an error message stays
    // as it is. An undo has no sections and uses the shorter form.
    QStringList lines;
    for (const HistoryEntry& entry : historyEntries(dataFolder)) {
        if (entry.isRun())
            lines << QStringLiteral("%1  %2  %3  [%4]  id %5")
                         .arg(entry.date, entry.codes, entry.sections, entry.state, entry.journal.id);
        else
            lines << QStringLiteral("%1  %2  [%3]  id %4")
                         .arg(entry.date, entry.codes, entry.state, entry.journal.id);
    }
    return lines;
}

} // namespace sostavo
