#pragma once
// What the journal of a run says about the run: its moves, with every listed article code, the
// sections and price options asked for, and the table each section's records are in. Written in
// the journal's Begin record as its "details" object, read back for the history, the undo's
// messages and the printed summary.
//
//   key            JSON type                 meaning
//   moves          array of objects          the moves, in the run's order:
//     oldCode      string                      the code replaced
//     newCode      string                      the code put in its place
//     articles     object, only when limited   the list the move is limited to:
//       source     string                        the list file's name, or "scelti a mano"
//       codes      string                        the listed article codes, each once, one per
//                                                  line (a list of 100 000 codes stays one value)
//   sections       array of strings          the sections run: "articles", "priceLists", "customers"
//   grossArticles  bool, with prices         the articles' VAT-inclusive prices recomputed
//   grossLists     bool, with prices         the price lists' VAT-inclusive prices recomputed
//   mode           string, with prices       "net", "separation", "keep-gross" (when one was chosen)
//   decimals       number, with prices       the decimals prices were rounded to
//   skipBlankGross bool, only when chosen    keep-gross: records with a blank VAT-inclusive price
//                                              left as they are ("Lascia invariati ...")
//   mainTables     object                    by section key, the name of the table it counts
//
// The records so left are known only as the run meets them: they are in the End record's details,
// beside what each section handled:
//   skipped        array, only when any      in the order of the walks:
//     table        string                      the table's name: "mgart.DB"
//     key          string                      as the change list names it: "Codice=A12"
//     field        string                      the blank field: "Prezzoivato"
//
// A journal without skipBlankGross or skipped (every journal written before the choice existed)
// reads as a run that left no record aside.
//
// Journals written before the moves were kept this way name one pair by "oldCode" and "newCode"
// at the top, and several by a "pairs" array of {oldCode, newCode} (the first again): both still
// read, as moves with no list.
#include "data/journal/JournalCatalogue.h"
#include "run/Move.h"
#include "run/RunChoices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>

namespace sostavo
{

struct RunOptions;

// A record the run left as it was by the user's choice, as the journal keeps it.
struct SkippedRecord {
    QString table;
    QString key;
    QString field;
    friend bool operator==(const SkippedRecord&, const SkippedRecord&) = default;
};

struct RunRecord {
    std::vector<Move> moves;
    std::vector<QString> sections; // section keys, in the run's order
    bool grossArticles = false;
    bool grossLists = false;
    QString mode; // as written: a name priceModeNamed may not know
    int decimals = 0;
    bool skipBlankGross = false;
    std::vector<SkippedRecord> skipped;
    std::map<QString, QString> mainTables;

    // The record of a run about to start with these options.
    static RunRecord of(const RunOptions& options);
    // The Begin record's details (skipped is not among them).
    QJsonObject toJson() const;
    static RunRecord fromJson(const QJsonObject& details);
    // A kept run's record: its Begin record's details, and the records it left as they were from
    // its End record.
    static RunRecord read(const JournalSummary& run);
    // skipped as the End record keeps it.
    static QJsonArray skippedJson(const std::vector<SkippedRecord>& skipped);

    bool recomputes() const { return grossArticles || grossLists; }
    // The moves on one line: "20 -> 22", "20 -> 22, 5 -> 10 (elenco a.csv, 12 articoli)".
    QString movesText() const;
};

} // namespace sostavo
