#pragma once
// What the journal of a run says about it, in the words the user reads: the run's details as
// the journal keeps them, and their Italian description for the recovery box and the history.
#include "data/journal/JournalCatalogue.h"
#include "run/RunOptions.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace sostavo
{

// Codes, sections and price options of a run, as the journal keeps them.
QJsonObject runDetails(const RunOptions& options);

// One line per kept run of the folder, oldest first: date, codes, sections, the records each
// section's table had written (as the journal says), state and id.
QStringList historyLines(const QString& dataFolder);

} // namespace sostavo
