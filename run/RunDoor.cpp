/*
 * Carries a run or a preview from the state of its folder to the words that describe its end.
 * settleFolder decides whether work may start; runFromView then confirms, checks the request and
 * hands the options to runThrough, which calls runReplacement and turns its exceptions into a
 * RunEnding. The texts that follow are worded from the outcome kept in that ending, or from the
 * folder. Nothing here calls settleFolder, so the caller has to do so before starting a run.
 */
#include "run/RunDoor.h"

#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "run/ArticleListScan.h"
#include "run/KeptRuns.h"

#include <QDir>

#include <exception>
#include <variant>

namespace sostavo
{

namespace
{

QString undoCommand(const QString& folder)
{
    return QStringLiteral("sostavo-run --db %1 --undo").arg(shellQuoted(QDir::toNativeSeparators(folder)));
}

// The text of a run stopped on the user's request, by how far it was put back.
QString interruptedText(const RunOutcome& outcome, const QString& error)
{
    if (outcome.rolledBack)
        return QStringLiteral(
            "Elaborazione interrotta: le tabelle sono state riportate com'erano prima dell'elaborazione.");
    // runReplacement has already appended its note on the state of the tables to this error, so
    // the text is passed on whole.
    if (!outcome.rollbackProblem.isEmpty())
        return error;
    return QStringLiteral("Elaborazione interrotta: nessuna tabella è stata modificata.");
}

} // namespace

FolderState settleFolder(const QString& folder, Entry entry)
{
    FolderState state;
    try {
        if (entry == Entry::Preview)
            state.refusal = unfinishedWorkRefusal(folder);
        else
            state.recovered = recoverFolder(folder);
    } catch (const Error& error) {
        // An error from either call becomes the refusal. The assignment to recovered has not
        // happened by then, so a FolderState never holds both recovery messages and a refusal.
        state.refusal = error.text();
    }
    return state;
}

QString recoveryStatusText()
{
    return QStringLiteral("Ripristino delle tabelle dell'elaborazione interrotta in corso…");
}

RunEnding runThrough(TDMTutto& dm, RunProgress& progress, const RunOptions& options, const RunMode& mode)
{
    RunEnding ending;
    try {
        // The outcome is passed by address because runReplacement fills it before it rethrows. The
        // handlers below, and later leftChanges(), can then read how far a stopped run got.
        runReplacement(dm, progress, options, &ending.outcome, mode);
    } catch (const RunInterrupted& error) {
        // RunInterrupted is itself a StoreError: its handler must stay ahead of the general one,
        // or a stop on request would be reported as StoppedByError.
        ending.kind = RunEnding::Kind::Interrupted;
        ending.text = interruptedText(ending.outcome, error.text());
    } catch (const Error& error) {
        ending.kind = RunEnding::Kind::StoppedByError;
        ending.text = error.text();
    } catch (const std::exception& error) {
        // Standard exceptions from outside the program's own errors, such as a failed allocation,
        // end here; their text is a plain char string and is read in the local encoding.
        ending.kind = RunEnding::Kind::StoppedByError;
        ending.text = QString::fromLocal8Bit(error.what());
    }
    return ending;
}

RunEnding runFromView(TDMTutto& dm, RunView& view, const RunMode& mode)
{
    // Declining returns before the request is even read. A preview skips the question.
    if (!mode.preview && !view.askConfirmation(runConfirmationText()))
        return {RunEnding::Kind::Declined, {}, {}};
    std::variant<RunOptions, RunRefusal> checked;
    try {
        checked = checkRunRequest(readRunRequest(view));
    } catch (const Error& error) {
        return {RunEnding::Kind::StoppedByError, error.text(), {}};
    }
    if (const RunRefusal* refusal = std::get_if<RunRefusal>(&checked))
        return {RunEnding::Kind::Refused, refusal->text, {}};
    // Calling runThrough with checked options reaches the runReplacement overload that asks
    // nothing; the one taking the view would ask for confirmation a second time.
    return runThrough(dm, view, std::get<RunOptions>(checked), mode);
}

// The summary counts all the skipped records, while the details are cut. With 12 skipped and
// skippedShown 5, the summary says 12 and the details name 5 records, then add "e altri 7".
EndNotes endNotes(const RunOutcome& outcome, int codesShown, std::size_t skippedShown)
{
    QStringList summaries;
    EndNotes notes;
    if (!outcome.lists.empty()) {
        summaries << listOutcomeSummary(outcome.lists);
        notes.details << listOutcomeLines(outcome.lists, codesShown);
    }
    // Every record left as it was is in the history.
    if (!outcome.skipped.empty()) {
        summaries
            << QStringLiteral("%1 record senza prezzo IVATO lasciati invariati").arg(outcome.skipped.size());
        for (std::size_t i = 0; i < outcome.skipped.size() && i < skippedShown; ++i)
            notes.details << outcome.skipped[i].placeText();
        if (outcome.skipped.size() > skippedShown)
            notes.details << QStringLiteral("e altri %1 (tutti con \"sostavo-run --history\")")
                                 .arg(outcome.skipped.size() - skippedShown);
    }
    notes.summary = summaries.join(QStringLiteral("; "));
    return notes;
}

QString restoreQuestion()
{
    return QStringLiteral("L'elaborazione si è fermata dopo aver già modificato delle tabelle. Ripristinare "
                          "le tabelle com'erano prima dell'elaborazione?");
}

QString changesKeptText(const QString& folder)
{
    return QStringLiteral(
               "Le tabelle restano come le ha lasciate l'elaborazione. Si possono ripristinare più "
               "tardi dalla finestra, con \"Cronologia…\" e il pulsante \"Annulla elaborazione\", "
               "oppure con il comando:\n%1")
        .arg(undoCommand(folder));
}

QString changesLeftNote(const RunOutcome& outcome)
{
    // Without a journal id there is no run to point the undo command at, so nothing is said even
    // if records changed.
    if (!outcome.changedRecords || outcome.journalId.isEmpty())
        return QString();
    // This word stands in for the count when the journal is not found or reading it raises an
    // Error: the undo command is still worth showing without the number.
    QString changed = QStringLiteral("alcuni");
    try {
        if (const std::optional<JournalSummary> run = journalById(outcome.dataFolder, outcome.journalId))
            changed = QString::number(run->recordsWritten());
    } catch (const Error&) {
    }
    return QStringLiteral("\nPrima di fermarsi l'elaborazione ha già modificato %1 record, che restano così. "
                          "Per rimetterli com'erano eseguire: %2")
        .arg(changed, undoCommand(outcome.dataFolder));
}

QString lateInterruptionText(const QString& folder)
{
    return QStringLiteral("Interruzione ricevuta a elaborazione già conclusa, troppo tardi per fermarla: "
                          "l'elaborazione è completa. Per annullarla: %1")
        .arg(undoCommand(folder));
}

} // namespace sostavo
