#include "run/RunControl.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/YieldHook.h"
#include "run/ArticleListScan.h"
#include "run/RunRecord.h"
#include "run/SectionTable.h"
#include "run/Sections.h"
#include "run/VatTableLookup.h"

#include <algorithm>
#include <array>

namespace sostavo
{

QString runConfirmationText()
{
    return QStringLiteral("Attenzione, Si raccomanda di effettuare una copia di backup prima di iniziare "
                          "l'elaborazione, procedere?");
}

void runReplacement(TDMTutto& dm, RunView& view, RunOutcome* outcome, const RunMode& mode)
{
    if (!view.askConfirmation(runConfirmationText()))
        return;
    const std::variant<RunOptions, RunRefusal> checked = checkRunRequest(readRunRequest(view));
    if (const RunRefusal* refusal = std::get_if<RunRefusal>(&checked)) {
        view.showRefusal(refusal->text);
        return;
    }
    runReplacement(dm, view, std::get<RunOptions>(checked), outcome, mode);
}

namespace
{

// What each section does, by SectionId: what it touches, then its walk.
struct SectionSteps {
    SectionPlan (*plan)(RunState&);
    void (*run)(RunState&, const SectionPlan&);
};

constexpr std::array<SectionSteps, 3> Steps{{
    {articleSectionPlan, runArticleSection},
    {priceListSectionPlan, runPriceListSection},
    {customerSectionPlan, runCustomerSection},
}};

// What the error of a stopped run must add when the run was rolled back from its journal, or when
// that failed; empty when nothing.
QString stoppedNote(const RunOutcome& ended, bool rollBack)
{
    QString note;
    if (!ended.journalProblem.isEmpty())
        note = QStringLiteral("Il giornale delle modifiche non si può più scrivere: l'elaborazione è stata "
                              "fermata. ");
    if (ended.endedAnyway)
        note =
            QStringLiteral("Il giornale delle modifiche registra comunque l'elaborazione come conclusa: le "
                           "tabelle restano come dopo di essa (si può annullare).");
    else if (ended.rolledBack && (rollBack || !note.isEmpty()))
        note += QStringLiteral("Le tabelle sono state riportate com'erano prima dell'elaborazione.");
    else if (!ended.rollbackProblem.isEmpty())
        note += QStringLiteral("Il ripristino delle tabelle non è riuscito (%1): sarà ripetuto al prossimo "
                               "avvio del programma, o con sostavo-run --recover.")
                    .arg(ended.rollbackProblem);
    return note;
}

// The End record's details: what each section handled, and the records left as they were.
QJsonObject endDetails(const std::map<QString, std::int64_t>& handled, const std::vector<RecordNote>& left)
{
    QJsonObject details;
    for (const auto& [section, count] : handled)
        details.insert(section, qint64(count));
    if (!left.empty()) {
        std::vector<SkippedRecord> skipped;
        for (const RecordNote& record : left)
            skipped.push_back({record.table, record.listKey, record.field});
        details.insert(QStringLiteral("skipped"), RunRecord::skippedJson(skipped));
    }
    return details;
}

// The records of each table the sections went through, as they are now, by the table's file name.
std::map<QString, std::int64_t> recordsOfTables(const std::vector<const SectionPlan*>& plans)
{
    std::map<QString, std::int64_t> records;
    for (const SectionPlan* plan : plans)
        for (TableStore* table : plan->tables)
            records[table->TableName()] = table->RecordCount();
    return records;
}

// The checks made on the tables as the run holds them, before anything is written; what the lists
// of the limited moves find.
std::vector<ListOutcome> checkHeldTables(TDMTutto& dm, const RunOptions& options)
{
    // A code twice in the VAT table gives it two descriptions and two rates: which one the run
    // would take depends on the order of its records.
    if (!dm.CodIVA->Active())
        dm.CodIVA->SetActive(true);
    if (const std::optional<QString> refusal = duplicateCodeRefusal(*dm.CodIVA))
        throw StoreError(*refusal);
    // A list with no article to change refuses the run while nothing is written.
    if (std::none_of(options.moves.begin(), options.moves.end(), [](const Move& m) { return m.limited(); }))
        return {};
    if (!dm.Mgart->Active())
        ensureOpenAndRefreshed(*dm.Mgart);
    std::vector<ListOutcome> lists = scanArticleLists(*dm.Mgart, options.moves);
    if (const std::optional<QString> refusal = emptyListRefusal(lists))
        throw StoreError(*refusal);
    return lists;
}

} // namespace

void runReplacement(TDMTutto& dm, RunProgress& progress, const RunOptions& options, RunOutcome* outcome,
                    const RunMode& mode)
{
    RunState run{dm, progress, options, {}, {}, {}};
    // From here to the end of the run, the window answers also while the store opens, reads,
    // writes or flushes a table.
    const YieldHook windowAnswers([&progress] { progress.letWindowAnswer(); });

    // The ticked sections in the run's order, each with what it touches.
    std::vector<std::pair<const SectionInfo*, SectionPlan>> sections;
    for (const SectionInfo& section : RunSections)
        if (options.*section.ticked)
            sections.emplace_back(&section, Steps[static_cast<std::size_t>(section.id)].plan(run));
    std::vector<const SectionPlan*> plans;
    for (const auto& [section, plan] : sections)
        plans.push_back(&plan);

    RunTransaction transaction(dm, mode);
    std::vector<ListOutcome> lists;
    std::vector<RecordNote> exceptions;
    // What each section handled: the journal's End record keeps it beside the records written.
    const auto handled = [&] {
        std::map<QString, std::int64_t> handled;
        for (const auto& [section, plan] : sections)
            handled[section->keyText()] = run.count(section->id);
        return handled;
    };
    const auto counts = [&] { return endDetails(handled(), run.skipped); };
    RunRecord record = RunRecord::of(options);
    // Which table holds each section's records, so that the history counts what reached it.
    for (const auto& [section, plan] : sections)
        record.mainTables[section->keyText()] = (dm.*section->mainTable)->TableName();

    // After the run stopped: the outcome for the caller, and what the error must add when the run
    // was rolled back from its journal, or when that failed.
    const auto stopped = [&](const QString& error, bool rollBack) -> QString {
        // The progress bar and the status line stay as they were: they show where the run stopped.
        transaction.abandon(error, counts(), rollBack);
        RunOutcome ended = transaction.outcome();
        ended.lists = lists;
        ended.exceptions = exceptions;
        ended.skipped = run.skipped;
        ended.handled = handled();
        if (outcome)
            *outcome = ended;
        return stoppedNote(ended, rollBack);
    };
    try {
        transaction.prepare(plans);
        lists = checkHeldTables(dm, options);
        if (mode.preview)
            // Every record that would stop the run is listed, and the walk goes on.
            run.walk.exceptions = &exceptions;
        else
            transaction.begin(record.toJson());
        for (const auto& [section, plan] : sections)
            Steps[static_cast<std::size_t>(section->id)].run(run, plan);
        transaction.commit(counts());
    } catch (const RunInterrupted& error) {
        const QString note = stopped(error.text(), true);
        if (note.isEmpty())
            throw;
        throw RunInterrupted(error.text() + u'\n' + note);
    } catch (const Error& error) {
        const QString note = stopped(error.text(), false);
        if (note.isEmpty())
            throw;
        throw StoreError(error.text() + u'\n' + note);
    } catch (...) {
        stopped(QStringLiteral("errore imprevisto"), false);
        throw;
    }
    if (outcome) {
        *outcome = transaction.outcome();
        outcome->lists = std::move(lists);
        outcome->exceptions = std::move(exceptions);
        outcome->skipped = std::move(run.skipped);
        outcome->handled = handled();
        outcome->tableRecords = recordsOfTables(plans); // a run adds or removes no record
    }
}

} // namespace sostavo
