#pragma once
// A run as one transaction over the tables of another program: every check and every hold before
// the first write, a journal of every byte written, and a clear end.
//
//   prepare   holds every table the run writes (for the whole run) and reads it under the hold
//             (once: while held it is not read again), opens the other tables of every ticked
//             section, checks the secondary indexes of the tables it writes and
//             converts every value that does not depend on a record into its target field; any
//             refusal leaves every file as it was.
//   begin     the journal is started and handed to the tables, whose changed records reach the
//             disk journaled, in batches. Between prepare and begin the run may still look at the
//             tables it holds and refuse, with nothing written.
//   commit    the run completed: every table written and flushed, the journal closed "completed".
//   abandon   an error stopped the run: what the sections posted is written (the records before
//             the error keep their changes) and the journal is closed "error", so the run can be
//             undone. When the journal itself can no longer be written, or the caller asks for it
//             (an interruption), the run is instead rolled back from its journal. Never throws.
// The hold is released when the transaction is destroyed.
//
// A preview (RunMode::preview) makes the same checks, holds each table only while checking it,
// writes no journal and leaves every posted record in the tables' images in memory, where the
// later sections see it; nothing reaches a file, and the images are read again after the run.
#include "data/changes/ChangeList.h"
#include "run/ArticleListScan.h"
#include "run/Sections.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sostavo
{

class RunJournal;
class TDMTutto;

// How a run ended, for the caller that may offer to undo it.
struct RunOutcome {
    bool changedRecords = false; // at least one record reached a table (and was not rolled back)
    QString dataFolder;
    QString journalId; // empty when the run wrote no journal
    // The run was rolled back from its journal when it stopped: the tables are as before it.
    bool rolledBack = false;
    // The journal could no longer be written (its text), or the rollback failed (its text).
    QString journalProblem;
    QString rollbackProblem;
    // The journal could not be flushed at the end, but says the run ended: the run stands.
    bool endedAnyway = false;
    // What the lists of the limited moves found, one per limited move (none: no move is limited).
    std::vector<ListOutcome> lists;
    // The records that would stop the run, each with its error (RecordNote): every one for a
    // preview; for a run, those its check found before it refused to write.
    std::vector<RecordNote> exceptions;
    // The records left as they are by the user's choice (RunChoices::skipBlankGross).
    std::vector<RecordNote> skipped;
    // By section key ("articles", ...), the records each section run handled: the count its
    // "Riepilogo" line shows, which may hold records whose bytes were already as the run wanted
    // them (a price-list row of an article already under the new code).
    std::map<QString, std::int64_t> handled;
    // By table file name, as the table names itself, the records of each table the sections went
    // through, as the run saw them at its end: a preview's change list takes its totals from
    // here, with no second reading of the tables.
    std::map<QString, std::int64_t> tableRecords;
};

// What a run does besides its sections' work.
struct RunMode {
    bool preview = false;   // every check and decision of the run, nothing written
    ChangeObserver changes; // when set, told of every record the run changes, in the order of the posts
};

class RunTransaction
{
  public:
    explicit RunTransaction(TDMTutto& dm, RunMode mode = {});
    ~RunTransaction();
    RunTransaction(const RunTransaction&) = delete;
    RunTransaction& operator=(const RunTransaction&) = delete;

    void prepare(const std::vector<const SectionPlan*>& plans);
    void begin(const QJsonObject& details);
    void commit(const QJsonObject& counts);
    void abandon(const QString& error, const QJsonObject& counts, bool rollBack = false) noexcept;

    RunOutcome outcome() const;

  private:
    void release() noexcept;
    void rollBackFromJournal() noexcept;

    TDMTutto& m_dm;
    RunMode m_mode;
    bool m_released = false;
    std::vector<TableStore*> m_written;
    QString m_dataFolder;
    std::unique_ptr<RunJournal> m_journal;
    RunOutcome m_outcome;
};

} // namespace sostavo
