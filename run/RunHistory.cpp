/*
 * Turns the journals of a data folder into the entries and lines of the history. historyEntries
 * sorts each journal into one of three shapes: a file that is foreign or unreadable now, an
 * unfinished undo, or a run with its sections and counts. historyLines then flattens those entries
 * to text. A state has two wordings, runStateText on a single line and runStateWords with the
 * detail apart, and the second falls back on the first. Nothing is cached: each call goes through
 * the folder's journals again.
 */
#include "run/RunHistory.h"

#include "data/values/NumberText.h"
#include "run/RunRecord.h"
#include "run/SectionTable.h"

#include <QTimeZone>

#include <optional>

namespace sostavo
{

QString runSectionName(const QString& key)
{
    // A key that the section table does not know is shown as it stands, so the section still
    // appears in the history.
    const SectionInfo* section = sectionByKey(key);
    return section ? section->nameText() : key;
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
    case JournalSummary::State::InUse:
        return QStringLiteral("giornale %1").arg(run.damage);
    case JournalSummary::State::Foreign:
        return QStringLiteral("file estraneo, ignorato: %1").arg(run.damage.simplified());
    }
    return QString();
}

QString skippedRecordText(const SkippedRecord& record)
{
    // A table without key fields names its records by their place: "n. 5".
    const QString key =
        record.key.startsWith(QLatin1String("n. ")) ? record.key : QStringLiteral("con ") + record.key;
    // One arg call fills the three places in a single pass. Chained calls would also replace a
    // "%3" that happened to be part of a record's key. A key "Codice=A12" reads "record con
    // Codice=A12", while "n. 5" reads "record n. 5".
    return QStringLiteral("Tabella \"%1\", record %2, campo \"%3\"").arg(record.table, key, record.field);
}

// The detail is only trimmed, so line breaks inside a long error survive for a reader with room
// for them; runStateText collapses them instead. The states under default, InUse included, keep
// their whole text in state and leave detail empty.
RunStateWords runStateWords(const JournalSummary& run)
{
    switch (run.state) {
    case JournalSummary::State::StoppedByError:
        return {QStringLiteral("fermata da un errore"), run.error.trimmed()};
    case JournalSummary::State::Damaged:
        return {QStringLiteral("giornale danneggiato"), run.damage.trimmed()};
    case JournalSummary::State::Foreign:
        return {QStringLiteral("file estraneo, ignorato"), run.damage.trimmed()};
    default:
        return {runStateText(run), QString()};
    }
}

// Goes from section key to table name through the record's mainTables. With "articles" mapped to
// "mgart.DB", end details of "articles": 5 give "mgart.DB": 5. The "skipped" entry that sits
// beside the counts is a list, not a number, and is passed over.
std::map<QString, std::int64_t> handledPerTable(const JournalSummary& run)
{
    std::map<QString, std::int64_t> handled;
    const RunRecord record = RunRecord::read(run);
    for (auto it = run.endDetails.begin(); it != run.endDetails.end(); ++it) {
        const auto table = record.mainTables.find(it.key());
        if (table != record.mainTables.end() && !table->second.isEmpty() && it.value().isDouble())
            handled[table->second] = it.value().toInteger();
    }
    return handled;
}

namespace
{

// "5 record trattati, 3 record modificati"; the first part only where the journal says it.
QString sectionCounts(std::optional<std::int64_t> handled, std::int64_t written)
{
    const QString modified = QStringLiteral("%1 record modificati").arg(numbertext::countText(written));
    // An absent count is different from zero: a section that handled nothing still prints its 0,
    // and only a count the journal does not hold drops the first part.
    if (!handled)
        return modified;
    return QStringLiteral("%1 record trattati, %2").arg(numbertext::countText(*handled), modified);
}

} // namespace

std::vector<HistoryEntry> historyEntries(const QString& dataFolder)
{
    std::vector<HistoryEntry> entries;
    for (const JournalSummary& run : journalsOf(dataFolder)) {
        HistoryEntry entry;
        entry.journal = run;
        // A start time that is not valid gives an empty string here, and historyLines relies on
        // that to leave the date out.
        entry.date = run.started.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        // What the journal folder holds besides journals, and a journal that cannot be read now:
        // named, with what they are, so that nobody wonders what the file is doing there.
        if (run.state == JournalSummary::State::Foreign || run.state == JournalSummary::State::InUse) {
            entry.codes = run.state == JournalSummary::State::Foreign
                              ? QStringLiteral("non è un giornale delle modifiche")
                              : QStringLiteral("giornale delle modifiche non leggibile ora");
            const RunStateWords words = runStateWords(run);
            entry.state = words.state;
            entry.stateDetail = words.detail;
            entries.push_back(entry);
            // Leaves before RunRecord::read, since there are no run details to take from such a
            // file.
            continue;
        }
        if (run.kind == QLatin1String("undo")) {
            // A finished undo gets no entry of its own, because the run it undid already shows the
            // state "annullata".
            if (!run.blocksNewWork())
                continue;
            entry.codes = QStringLiteral("annullamento dell'elaborazione %1").arg(run.undoes);
            const RunStateWords words = runStateWords(run);
            // The undo has its own words because "annullamento" is masculine, while runStateText
            // agrees with "elaborazione". Only the damaged state, which speaks of the journal, is
            // taken over unchanged.
            entry.state = run.state == JournalSummary::State::Damaged ? words.state
                          : run.state == JournalSummary::State::Running
                              ? QStringLiteral("in corso")
                              : QStringLiteral("interrotto, da portare a termine");
            entry.stateDetail = words.detail;
            entries.push_back(entry);
            continue;
        }
        // Counts are shown for these three states only. A run that is going on, interrupted,
        // rolled back or damaged lists its section names without numbers.
        const bool ended = run.state == JournalSummary::State::Completed ||
                           run.state == JournalSummary::State::StoppedByError ||
                           run.state == JournalSummary::State::Undone;
        const RunRecord record = RunRecord::read(run);
        const std::map<QString, std::int64_t> handled = handledPerTable(run);
        QStringList sections;
        for (const QString& section : record.sections) {
            QString text = runSectionName(section);
            // What the section handled, as its "Riepilogo" line counted it, and what the journal
            // says reached the section's table.
            const auto table = record.mainTables.find(section);
            if (ended && table != record.mainTables.end() && !table->second.isEmpty()) {
                // Both counts are looked up by the table's file name, not by the section key. For
                // 5 handled and 3 written the section reads "5 record trattati, 3 record
                // modificati"; a table missing from written counts as 0.
                const auto count = handled.find(table->second);
                text += QStringLiteral(": ") +
                        sectionCounts(count == handled.end() ? std::nullopt : std::optional(count->second),
                                      run.written.value(table->second).toInteger());
            }
            sections << text;
        }
        // The price mode of a run that recomputed prices, as the window's frame names it.
        if (const auto mode = priceModeNamed(record.mode))
            sections << QStringLiteral("calcolo importo IVATO: %1").arg(priceModeLabel(*mode));
        // Depends on the choice and not on its effect, so a run that skipped nothing still shows
        // the line with 0.
        if (record.skipBlankGross)
            sections << QStringLiteral("%1 record senza prezzo IVATO lasciati invariati")
                            .arg(record.skipped.size());
        for (const SkippedRecord& left : record.skipped)
            entry.skipped << skippedRecordText(left);
        entry.codes = record.movesText();
        entry.sections =
            sections.isEmpty() ? QStringLiteral("nessuna sezione") : sections.join(QStringLiteral("; "));
        const RunStateWords words = runStateWords(run);
        entry.state = words.state;
        entry.stateDetail = words.detail;
        entries.push_back(entry);
    }
    return entries;
}

QStringList historyLines(const QString& dataFolder)
{
    QStringList lines;
    for (const HistoryEntry& entry : historyEntries(dataFolder)) {
        // The state with what the journal says of it, on the entry's one line.
        const QString state = entry.stateDetail.isEmpty() ? entry.state : runStateText(entry.journal);
        // An entry without detail keeps its own state, which preserves the special wording of an
        // unfinished undo. With a detail, the text is built again from the journal because the
        // detail may span several lines.
        if (entry.isRun()) {
            lines << QStringLiteral("%1  %2  %3  [%4]  id %5")
                         .arg(entry.date, entry.codes, entry.sections, state, entry.journal.id);
            for (const QString& left : entry.skipped)
                lines << QStringLiteral("    lasciato invariato: ") + left;
        } else if (entry.date.isEmpty())
            lines << QStringLiteral("%1  [%2]  id %3").arg(entry.codes, state, entry.journal.id);
        else
            lines << QStringLiteral("%1  %2  [%3]  id %4")
                         .arg(entry.date, entry.codes, state, entry.journal.id);
    }
    return lines;
}

} // namespace sostavo
