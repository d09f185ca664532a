#pragma once
// What the journal of a run says about it, in the words the user reads: the run's details as
// the journal keeps them, and their Italian description for the recovery box and the history.
#include "data/journal/Rollback.h"
#include "run/RunOptions.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace sostavo
{

// Codes, sections and price options of a run, as the journal keeps them.
QJsonObject runDetails(const RunOptions& options);

// "del 14/12/2026 alle 10:15 (codice IVA "20" sostituito con "22")"
QString describeRun(const JournalSummary& run);
// One line per kept run of the folder, oldest first: date, codes, sections, counts, state.
QStringList historyLines(const QString& dataFolder);

} // namespace sostavo
