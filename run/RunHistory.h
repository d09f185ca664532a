#pragma once
// What the journal of a run says about it, in the words the user reads: the run's details as
// the journal keeps them, and their Italian description for the recovery box and the history.
#include "data/journal/JournalCatalogue.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace sostavo
{

// A section of a run ("articles", "priceLists", "customers") in words: "anagrafica articoli", ...
QString runSectionName(const QString& key);

// A kept run's state in words, on one line: "completata", "fermata da un errore (...)", ...
QString runStateText(const JournalSummary& run);

// A record a run left as it was, on one line (HistoryEntry::skipped).
struct SkippedRecord;
QString skippedRecordText(const SkippedRecord& record);
// A kept run's state in a few words ("completata", "fermata da un errore", "giornale
// danneggiato"), and apart what the journal says of it: the error that stopped the run, what is
// wrong with the journal; empty when there is nothing more to say.
struct RunStateWords {
    QString state;
    QString detail;
};
RunStateWords runStateWords(const JournalSummary& run);

// The records each section of a kept run handled (the count its "Riepilogo" line showed), by the
// file name of the section's main table, as the journal's End record says; empty for a run that
// has not ended. A journal written before a section's table was named leaves that section out.
std::map<QString, std::int64_t> handledPerTable(const JournalSummary& run);

// A kept run as the history shows it.
struct HistoryEntry {
    JournalSummary journal;
    QString date;  // "14/12/2026 10:15:02", local time
    QString codes; // "20 -> 22", "5 -> 10 (elenco a.csv, 12 articoli)"; an unfinished undo: "annullamento
                   // dell'elaborazione <id>"
    // "anagrafica articoli: 5 record trattati, 3 record modificati; listini clienti: ...", and for
    // a run that recomputed prices "; calcolo importo IVATO: Dall'imponibile". A journal that does
    // not say what a section handled shows its records modified alone.
    QString sections;
    QString state;       // "completata", "annullata", "fermata da un errore": a few words
    QString stateDetail; // the error that stopped the run, the journal's damage; may be long
    // The records the run left as they were by the user's choice (keep-gross, blank VAT-inclusive
    // price), each on one line: 'Tabella "mgart.DB", record Codice=A12, campo "Prezzoivato"'.
    QStringList skipped;
    bool isRun() const { return journal.kind == QLatin1String("run"); }
};

// The kept runs of the folder, in the order they were made (journalsOf); an undo only while it is
// unfinished (once done, its run says "annullata"); the files of the journal folder that are no
// journals, and the journals that cannot be read now, each named with what it is.
std::vector<HistoryEntry> historyEntries(const QString& dataFolder);

// One line per kept run of the folder, in the order they were made: date, codes, sections, the records each
// section's table had written (as the journal says), state and id; below a run that left records
// as they were, one indented line for each of them.
QStringList historyLines(const QString& dataFolder);

} // namespace sostavo
