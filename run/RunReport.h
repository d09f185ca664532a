#pragma once
// The summary of a kept run, as an accountant files it with the books: what the run's journal
// says (when, which codes, which options, how many records each table had written, how it ended),
// with the company, the codes' descriptions and rates and the tables' sizes as the tables hold
// them now, and the prices it changed, read back from the journal one at a time so that a run of
// millions of prices costs no more memory than a run of one.
#include "data/journal/JournalCatalogue.h"
#include "data/values/FieldValue.h"
#include "run/RunRecord.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sostavo
{

class PasswordSource;
class TDMTutto;

struct RunReport {
    // The records a run had written into one of its tables, out of those the table holds now.
    struct TableCount {
        QString name; // in the words of the window: "Anagrafica articoli", ...
        std::int64_t written = 0;
        std::optional<int> total; // none when the table cannot be counted now
        QString file;             // the table's file name in lower case
        // The records its section handled, as the window's "Riepilogo" counted them (for the price
        // lists, also the rows whose article already held the new code): a section's main table
        // only, and only where the journal says it (handledPerTable).
        std::optional<std::int64_t> handled;
    };

    JournalSummary run;
    QString folder; // the data folder, as the caller names it
    QString company;
    QDateTime started; // local time
    // Label and text of each fact of the run, in the order they are printed: the folder, the two
    // codes with description and rate, the options, the outcome.
    std::vector<std::pair<QString, QString>> facts;
    std::vector<TableCount> counts;
    // The Italian name of each table the run may have written, by file name in lower case.
    std::map<QString, QString> tableNames;
    // The records the run left as they were by the user's choice (keep-gross, blank VAT-inclusive
    // price), as its journal names them; tableNames gives each table's Italian name.
    std::vector<SkippedRecord> skipped;
    // The data module's passwords, for the protected tables whose prices are read back.
    std::shared_ptr<PasswordSource> passwords;
};

// One changed price, every part as printed.
struct PriceChange {
    QString table; // Italian name
    QString key;   // the values of the key fields: "A001 / L1"
    QString field;
    QString before; // "1.234,50"; "—" when blank
    QString after;
};

// The summary of the run with this journal id among those kept for folder. The data module's
// tables must be those of folder (its alias stands for it): the company is read from tabgenerale,
// the codes from CodIVA, the totals from each table, all opened as any action opens them. Throws
// StoreError when there is no such run, or a table cannot be read.
RunReport runReport(TDMTutto& dm, const QString& folder, const QString& journalId);

// Tells change of every price the run changed (the net and gross prices of articles and price
// lists; codes and rates are not prices), in the order of the journal. Throws StoreError when the
// changes can no longer be read (see readRunChanges).
void forEachChangedPrice(const RunReport& report, const std::function<void(const PriceChange&)>& change);

// A number as the change list writes it ("-1234.5") in the Italian way, with at least
// minDecimals decimals: "-1.234,50". Any other text comes back as it is.
QString italianNumber(const QString& plain, int minDecimals = 0);

// A price as the accountant reads it: "1.234,50", "12,2575"; "—" when blank.
QString priceText(const FieldValue& value);

} // namespace sostavo
