/*
 * Turns the journals kept for a folder into recoveries, undos and archivings, and into the Italian
 * messages that report or refuse them. Recovery judges all the journals before the first table is
 * written, then works through the interrupted ones from the last to the first. Undoing the last
 * run begins with a recovery and stops there if that had anything to do, while undoing by id
 * refuses as long as unfinished work blocks the folder. Both end in the same undo routine, which
 * hands the journal to the rollback engine and words its report or its error.
 */
#include "run/KeptRuns.h"

#include "data/values/NumberText.h"

#include "data/Errors.h"
#include "data/journal/Rollback.h"
#include "run/RunHistory.h"
#include "run/RunRecord.h"

#include <QDir>
#include <QJsonObject>

#include <algorithm>

namespace sostavo
{

namespace
{

// The folder is quoted for the shell so that the user can paste the command; what goes in as it
// stands, so callers must pass options already in command-line form. Both values go through one
// arg call, so a "%2" inside a folder name is not taken for a place marker.
QString command(const QString& folder, const QString& what)
{
    return QStringLiteral("sostavo-run --db %1 %2").arg(shellQuoted(QDir::toNativeSeparators(folder)), what);
}

// Whether setting the journal aside gives something up: the recovery of an interrupted run or undo,
// or the undo of a run.
bool stillUsable(const JournalSummary& journal)
{
    // The kind matters only for ended journals: a completed run can still be undone and gives
    // true, a completed undo gives false. An interrupted journal gives true for either kind.
    switch (journal.state) {
    case JournalSummary::State::Interrupted:
        return true;
    case JournalSummary::State::Completed:
    case JournalSummary::State::StoppedByError:
        return journal.kind == QLatin1String("run");
    default:
        return false;
    }
}

// Adds --conferma by the same test on which archiveJournalById refuses, so the command shown is
// not turned down for want of confirmation. An interrupted journal gives "--archivia ID
// --conferma", a damaged one just "--archivia ID".
QString archiveCommand(const QString& folder, const JournalSummary& journal)
{
    return command(folder,
                   QStringLiteral("--archivia %1%2")
                       .arg(journal.id, stillUsable(journal) ? QStringLiteral(" --conferma") : QString()));
}

QString archiveHint(const QString& folder, const JournalSummary& journal)
{
    return QStringLiteral("per metterlo da parte (non viene cancellato) eseguire: %1")
        .arg(archiveCommand(folder, journal));
}

// The run an undo reverses, as the user knows it: at the time of the run, not of the undo (whose
// details are the run's).
QString describeUndoneRun(const QString& folder, const JournalSummary& undo)
{
    if (const std::optional<JournalSummary> run = journalById(folder, undo.undoes))
        return describeRun(*run);
    JournalSummary run = undo; // the run's journal is no longer there: its id, not the undo's time
    run.id = undo.undoes;
    // An invalid start sends describeRun to its branch that names the journal id only, so neither
    // the undo's time nor its codes pass for the run's.
    run.started = QDateTime();
    return describeRun(run);
}

// Starts in lower case so that it fits inside a sentence; callers that open with it pass it
// through capitalized. The noun is masculine for an undo and feminine for a run, which is why
// callers choose their participles by kind.
QString whatItIs(const QString& folder, const JournalSummary& journal)
{
    if (journal.kind == QLatin1String("undo"))
        return QStringLiteral("l'annullamento dell'elaborazione %1").arg(describeUndoneRun(folder, journal));
    return QStringLiteral("l'elaborazione %1").arg(describeRun(journal));
}

QString capitalized(QString text)
{
    // The test keeps text[0] from being reached on an empty string. The text is taken by value, so
    // the caller's own stays as it was.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString damagedText(const QString& folder, const JournalSummary& journal)
{
    return QStringLiteral("Il giornale delle modifiche \"%1\" è danneggiato (%2): non si può usare per "
                          "ripristinare le tabelle, e finché c'è nessuna elaborazione né annullamento può "
                          "partire su questa cartella. Le tabelle potrebbero essere rimaste modificate in "
                          "parte: controllarle o ripristinarle da una copia di backup; poi, %3.")
        .arg(QDir::toNativeSeparators(journal.path), journal.damage, archiveHint(folder, journal));
}

QString inUseText(const JournalSummary& journal)
{
    return QStringLiteral("Il giornale delle modifiche \"%1\" è in uso da un altro programma: riprovare. Se "
                          "resta in uso, chiudere il programma che lo tiene aperto (per esempio un antivirus "
                          "o un programma di copia di sicurezza).")
        .arg(QDir::toNativeSeparators(journal.path));
}

// The process number goes in with an arg call of its own, which fills the lowest marker still
// left, %2.
QString runningText(const QString& folder, const JournalSummary& journal)
{
    return QStringLiteral("%1 è in corso con questo programma (processo %2): attendere che finisca.")
        .arg(capitalized(whatItIs(folder, journal)))
        .arg(journal.pid);
}

// The two kinds are recovered in opposite directions, an undo carried on to its end and a run put
// back, hence the two wordings; the command offered is the same for both.
QString interruptedText(const QString& folder, const JournalSummary& journal)
{
    return QStringLiteral("%1 %2: riavviare il programma oppure eseguire %3.")
        .arg(capitalized(whatItIs(folder, journal)),
             journal.kind == QLatin1String("undo")
                 ? QStringLiteral("si è interrotto e non è stato ancora portato a termine")
                 : QStringLiteral("si è interrotta e le tabelle non sono ancora state ripristinate"),
             command(folder, QStringLiteral("--recover")));
}

// An unfinished journal of another folder whose spans these tables hold: applied only through its
// own folder, or set aside.
QString elsewhereText(const QString& folder, const JournalSummary& journal)
{
    const QString copy =
        QStringLiteral("sono una copia di quella cartella, o la stessa raggiunta per un'altra via");
    // While the other program is still writing, the only advice is to wait: neither --recover nor
    // --archivia is offered.
    if (journal.state == JournalSummary::State::Running)
        return QStringLiteral(
                   "Le tabelle di questa cartella contengono quanto sta scrivendo %1 nella cartella "
                   "\"%2\" (processo %3, giornale delle modifiche \"%4\"): %5. Attendere che finisca.")
            .arg(whatItIs(folder, journal), QDir::toNativeSeparators(journal.folder),
                 QString::number(journal.pid), QDir::toNativeSeparators(journal.path), copy);
    // The two commands name different folders on purpose: --recover is given the journal's own
    // folder, since the tables must be restored there, while --archivia is given this one, to free
    // it when the original tables no longer exist.
    return QStringLiteral(
               "Le tabelle di questa cartella contengono quanto stava scrivendo %1 nella cartella \"%2\", "
               "rimasto a metà (giornale delle modifiche \"%3\"): %4. Finché quel giornale non è sistemato "
               "nessuna elaborazione, anteprima o annullamento può partire qui, e da qui non si ripristina. "
               "Ripristinare le tabelle dalla cartella originale, riavviando il programma su di essa oppure "
               "eseguendo %5; se invece quelle tabelle non ci sono più, dopo aver controllato queste, %6.")
        .arg(whatItIs(folder, journal), QDir::toNativeSeparators(journal.folder),
             QDir::toNativeSeparators(journal.path), copy,
             command(journal.folder, QStringLiteral("--recover")), archiveHint(folder, journal));
}

// The refusal that keeps new work off the folder because of this journal; empty when it does not.
QString blockingText(const QString& folder, const JournalSummary& journal)
{
    // Tested before the state, because the texts below speak of this folder: for an interrupted
    // journal of another folder, interruptedText would advise a --recover here, which
    // recoverFolder refuses.
    if (journal.elsewhere)
        return elsewhereText(folder, journal);
    switch (journal.state) {
    case JournalSummary::State::Damaged:
        return damagedText(folder, journal);
    case JournalSummary::State::InUse:
        return inUseText(journal);
    case JournalSummary::State::Running:
        return runningText(folder, journal);
    case JournalSummary::State::Interrupted:
        return interruptedText(folder, journal);
    // Journals of ended work do not block. Callers read the empty string as leave to go on, so a
    // new state that must block needs a case of its own above.
    default:
        return QString();
    }
}

// A refusal of the engine, with the way out when the journal cannot be applied.
[[noreturn]] void refuseWith(const QString& folder, const JournalSummary& journal, const QString& cause)
{
    // Being noreturn, this can end a catch block in functions that must return a value, and the
    // code after the try runs only with a report filled in. The verb is "portare a termine" only
    // for an undo still unfinished; in the other cases it is "annullare".
    throw StoreError(
        QStringLiteral("%1 non si può %2: %3\nSe le tabelle sono già state sistemate in altro modo "
                       "(per esempio da una copia di backup), %4.")
            .arg(capitalized(whatItIs(folder, journal)),
                 journal.kind == QLatin1String("undo") && journal.unfinished()
                     ? QStringLiteral("portare a termine")
                     : QStringLiteral("annullare"),
                 cause, archiveHint(folder, journal)));
}

// Like the other notes below, this is either empty or a full sentence with a leading space, so
// callers can join the notes straight after a full stop without testing which of them have
// something to say.
QString keptNote(const RollbackReport& report)
{
    if (report.kept.isEmpty())
        return QString();
    return QStringLiteral(" Questi campi erano stati modificati dopo e sono stati lasciati come sono: %1.")
        .arg(report.kept.join(QStringLiteral("; ")));
}

// What was put back, table by table: "3 record della tabella "mgart.DB", 1 della tabella ...".
QString restoredNote(const RollbackReport& report)
{
    QStringList tables;
    // A list still empty marks the first table, the only one whose entry carries the word
    // "record". The choice is in parentheses so that arg fills whichever pattern was picked.
    for (const auto& [table, records] : report.writtenPerTable)
        tables << (tables.isEmpty() ? QStringLiteral("%1 record della tabella \"%2\"")
                                    : QStringLiteral("%1 della tabella \"%2\""))
                      .arg(numbertext::countText(records), table);
    if (tables.isEmpty())
        return QString();
    return QStringLiteral(" Ripristinati: %1.").arg(tables.join(QStringLiteral(", ")));
}

QString movedNote(const RollbackReport& report)
{
    // The singular has a sentence of its own because the Italian verbs and participles change with
    // the number, not just the count.
    if (report.moved == 0)
        return QString();
    if (report.moved == 1)
        return QStringLiteral(
            " Un record era stato spostato dopo l'elaborazione da un altro programma, che aveva "
            "aggiunto o cancellato altri record, ed è stato ritrovato dov'è ora.");
    return QStringLiteral(
               " %1 record erano stati spostati dopo l'elaborazione da un altro programma, che aveva "
               "aggiunto o cancellato altri record, e sono stati ritrovati dove sono ora.")
        .arg(numbertext::countText(report.moved));
}

QString goneNote(const RollbackReport& report)
{
    if (report.gone.isEmpty())
        return QString();
    return QStringLiteral(" Questi record modificati dall'elaborazione non ci sono più (cancellati dopo di "
                          "essa) e non sono stati ripristinati: %1.")
        .arg(report.gone.join(QStringLiteral("; ")));
}

// How the tables stand once the run was put back: as before it, or so but for the records gone.
// ofUndo: said of an undo, which names the run; else of the run itself.
QString asBefore(const RollbackReport& report, bool ofUndo)
{
    // Only missing records weaken the statement. Fields left alone because they were changed later
    // do not alter it, so callers must add keptNote after it to tell the user about them.
    if (report.gone.isEmpty())
        return ofUndo ? QStringLiteral("le tabelle sono com'erano prima dell'elaborazione")
                      : QStringLiteral("le tabelle sono com'erano prima di essa");
    return ofUndo
               ? QStringLiteral("i record che l'elaborazione aveva modificato e che ci sono ancora sono "
                                "com'erano prima di essa")
               : QStringLiteral("i record che aveva modificato e che ci sono ancora sono com'erano prima di "
                                "essa");
}

// A recovery that gave the tables what it wanted and could not mark the journal so.
QString markNote(const RollbackReport& report, bool undo)
{
    if (report.markProblem.isEmpty())
        return QString();
    // With markKept the journal already reads as settled despite the problem, so the user is told
    // that the work will not be repeated. Without it the journal still reads as pending, and the
    // text below announces that the next command will mark it.
    if (report.markKept)
        return QStringLiteral(" Il giornale delle modifiche non si è potuto aggiornare per intero (%1), ma "
                              "risulta %2: non sarà %3 di nuovo.")
            .arg(report.markProblem,
                 undo ? QStringLiteral("portato a termine") : QStringLiteral("ripristinato"),
                 undo ? QStringLiteral("portato a termine") : QStringLiteral("ripristinato"));
    // The markers are filled by number, not by their place in the text: %1 is the problem though
    // it comes second, %2 the state that could not be marked, %3 what still seems to be due.
    return QStringLiteral(
               " Il giornale delle modifiche però non si è potuto segnare come %2 (%1): "
               "risulta ancora da %3, e il prossimo comando (o il prossimo avvio del "
               "programma) lo segnerà, trovando le tabelle già come devono essere, senza scriverle.")
        .arg(report.markProblem, undo ? QStringLiteral("portato a termine") : QStringLiteral("ripristinato"),
             undo ? QStringLiteral("portare a termine") : QStringLiteral("ripristinare"));
}

// Expects an interrupted journal of this folder, which recoverFolder makes sure of. Returns the
// sentence for the user when the tables stand as wanted, and throws StoreError otherwise.
QString recoverOne(const QString& folder, const JournalSummary& journal)
{
    RollbackReport report;
    const bool undo = journal.kind == QLatin1String("undo");
    // Told before the undo is finished: then its run counts as undone.
    const QString run = undo ? describeUndoneRun(folder, journal) : describeRun(journal);
    try {
        // The kind picks the direction: Finish carries a half-made undo through to its end,
        // Recover takes a half-made run back.
        report = rollBackJournal(journal, folder, undo ? RollbackMode::Finish : RollbackMode::Recover);
    } catch (const JournalAccessError& error) {
        // The journals could not be read or written now: nothing wrong with them, and nothing to
        // set aside. The next recovery takes the work up where it stands.
        throw StoreError(QStringLiteral("%1 non si può ancora %2: %3\nRisolto il problema, riavviare il "
                                        "programma oppure eseguire %4.")
                             .arg(capitalized(whatItIs(folder, journal)),
                                  undo ? QStringLiteral("portare a termine") : QStringLiteral("annullare"),
                                  error.text(), command(folder, QStringLiteral("--recover"))));
    } catch (const StoreError& error) {
        // Here the journal itself could not be applied, so the message also gives the way to set
        // it aside, unlike the passing access problem above.
        refuseWith(folder, journal, error.text());
    }
    const QString notes = movedNote(report) + goneNote(report) + keptNote(report) + markNote(report, undo);
    if (undo) {
        // The undo had stopped before touching a table, so its run still stands and can be undone
        // again. The notes are left out, and the text says the tables are as after the run.
        if (report.nothingToFinish)
            return QStringLiteral(
                       "L'annullamento dell'elaborazione %1 si era interrotto prima di modificare le "
                       "tabelle: le tabelle sono come dopo l'elaborazione, che resta da annullare.")
                .arg(run);
        return QStringLiteral(
                   "L'annullamento dell'elaborazione %1 si era interrotto: è stato portato a termine e "
                   "%2.%3")
            .arg(run, asBefore(report, true), notes);
    }
    // No record needed writing, so the message must not claim that anything was put back; the
    // notes may still tell of records gone or of a mark not written.
    if (report.written == 0)
        return QStringLiteral(
                   "L'elaborazione %1 si era interrotta; le tabelle erano già com'erano prima di essa, e "
                   "lo restano.%2")
            .arg(describeRun(journal), notes);
    return QStringLiteral("L'elaborazione %1 si era interrotta: è stata annullata e %2.%3")
        .arg(describeRun(journal), asBefore(report, false), notes);
}

// After an undo of run stopped by cause: where the undo stands, in words. An undo whose own journal
// was made durable is finished by the next recovery, whatever stopped it; one that never got so
// far changed nothing. Empty when the run's journal is to blame (a refusal of the engine).
QString stoppedUndoText(const QString& folder, const JournalSummary& run, const QString& cause,
                        bool journalAccess)
{
    // The journals are read afresh because the undo's own journal is made during the attempt that
    // has just failed, so an earlier list would lack it. It is matched by the id of the run it
    // undoes, and only while unfinished.
    for (const JournalSummary& undo : journalsOf(folder)) {
        if (undo.kind == QLatin1String("undo") && undo.undoes == run.id && undo.unfinished())
            return QStringLiteral("L'annullamento dell'elaborazione %1 si è fermato: %2\nIl suo giornale "
                                  "registra quanto stava scrivendo: sarà portato a termine al prossimo "
                                  "avvio del programma, oppure, risolto il problema, eseguendo %3.")
                .arg(describeRun(run), cause, command(folder, QStringLiteral("--recover")));
    }
    // No unfinished undo was found. With an access problem the user can simply try again;
    // otherwise the empty text tells undoJournal to go on to refuseWith.
    if (!journalAccess)
        return QString();
    return QStringLiteral(
               "L'elaborazione %1 non si può annullare ora: %2\nNessuna tabella è stata modificata: "
               "risolto il problema (per esempio liberando spazio sul disco), ripetere "
               "l'annullamento.")
        .arg(describeRun(run), cause);
}

// Every normal return has undone set; each failure leaves as a StoreError, so callers need not
// inspect the result for errors.
UndoResult undoJournal(const QString& folder, const JournalSummary& run)
{
    RollbackReport report;
    try {
        report = rollBackJournal(run, folder, RollbackMode::Undo);
    } catch (const JournalAccessError& error) {
        // The undo's own journal finished, its run's mark could not be written: the undo stands
        // (a finished undo counts for its run's mark).
        if (const std::optional<JournalSummary> now = journalById(folder, run.id);
            now && now->state == JournalSummary::State::Undone) {
            // The state just tested comes from a new reading, since run still holds what was read
            // before the undo. The rollback threw before report was assigned, so this message can
            // give no counts or notes.
            UndoResult result;
            result.undone = true;
            result.messages << QStringLiteral(
                                   "L'elaborazione %1 è stata annullata: le tabelle sono com'erano prima di "
                                   "essa. Il suo giornale non si è potuto segnare come annullato (%2), ma lo "
                                   "dice il giornale dell'annullamento.")
                                   .arg(describeRun(run), error.text());
            return result;
        }
        // With true as the last argument stoppedUndoText has a text for both outcomes, so this
        // error is never blank.
        throw StoreError(stoppedUndoText(folder, run, error.text(), true));
    } catch (const StoreError& error) {
        // With false only an undo left unfinished gives a text. If there is none, the run's own
        // journal is at fault and refuseWith offers to archive it.
        if (const QString stopped = stoppedUndoText(folder, run, error.text(), false); !stopped.isEmpty())
            throw StoreError(stopped);
        refuseWith(folder, run, error.text());
    }
    UndoResult result;
    result.undone = true;
    // Nothing had to be written, yet the run now counts as undone. If some of its records are
    // gone, the text speaks only of those that remain.
    if (report.written == 0) {
        result.messages
            << (report.gone.isEmpty()
                    ? QStringLiteral("Le tabelle erano già com'erano prima dell'elaborazione %1 (per "
                                     "esempio ripristinate da una copia): l'elaborazione è stata "
                                     "segnata come annullata.%2")
                    : QStringLiteral("I record che l'elaborazione %1 aveva modificato e che ci sono "
                                     "ancora erano già com'erano prima: l'elaborazione è stata "
                                     "segnata come annullata.%2"))
                   .arg(describeRun(run), movedNote(report) + goneNote(report) + keptNote(report));
        return result;
    }
    // Speaks up only when some records were written and others needed nothing: with 3 written and
    // 2 already right, the message lists the 3 by table and then adds the 2.
    QString already;
    if (report.already > 0)
        already = QStringLiteral(" %1 record erano già com'erano prima.")
                      .arg(numbertext::countText(report.already));
    result.messages << QStringLiteral("L'elaborazione %1 è stata annullata: %2.%3")
                           .arg(describeRun(run), asBefore(report, false),
                                restoredNote(report) + already + movedNote(report) + goneNote(report) +
                                    keptNote(report));
    return result;
}

} // namespace

// The result starts with "del" so that it can follow "l'elaborazione" or "dell'elaborazione"
// directly.
QString describeRun(const JournalSummary& run)
{
    // Without a known start there is nothing better than the journal id to name the run by.
    // describeUndoneRun relies on this branch by clearing the start.
    if (!run.attributed || !run.started.isValid())
        return QStringLiteral("del giornale \"%1\"").arg(run.id);
    const QDateTime local = run.started.toLocalTime();
    const RunRecord record = RunRecord::read(run);
    // The short form below has room for one plain pair of codes. Several moves, or a single
    // limited one, go through movesText, so that the limit is not passed over in silence.
    if (record.moves.size() > 1 || (!record.moves.empty() && record.moves.front().limited()))
        return QStringLiteral("del %1 alle %2 (codici IVA sostituiti: %3)")
            .arg(local.toString(QStringLiteral("dd/MM/yyyy")), local.toString(QStringLiteral("HH:mm:ss")),
                 record.movesText());
    // A record without moves gets a default Move, since front() on an empty vector is undefined.
    const Move move = record.moves.empty() ? Move{} : record.moves.front();
    return QStringLiteral("del %1 alle %2 (codice IVA \"%3\" sostituito con \"%4\")")
        .arg(local.toString(QStringLiteral("dd/MM/yyyy")), local.toString(QStringLiteral("HH:mm:ss")),
             move.oldCode, move.newCode);
}

// Gives the first refusal in the journals' order; a second blocking journal shows up only once the
// first is settled. Empty means that new work may start.
QString unfinishedWorkRefusal(const QString& folder)
{
    for (const JournalSummary& journal : journalsOf(folder))
        if (const QString refusal = blockingText(folder, journal); !refusal.isEmpty())
            return refusal;
    return QString();
}

// The table files two journals both name, as the later one names them.
QStringList sharedTables(const JournalSummary& earlier, const JournalSummary& later)
{
    // File names are compared without regard to case, so "MGART.DB" and "mgart.DB" are one table.
    // The contains test keeps a name from being listed twice when the earlier journal has several
    // matching entries.
    QStringList shared;
    for (const journal::FileEntry& file : later.files)
        for (const journal::FileEntry& other : earlier.files)
            if (file.name.compare(other.name, Qt::CaseInsensitive) == 0 && !shared.contains(file.name))
                shared << file.name;
    return shared;
}

// The refusal to recover an interrupted journal under a run made after it on the same tables and
// ended: put back now, its old bytes would undo part of that run. Empty when there is none.
QString laterRunText(const QString& folder, const std::vector<JournalSummary>& journals,
                     const JournalSummary& interrupted)
{
    // Only a run with a higher sequence that completed or was stopped by an error counts; runs
    // undone or rolled back are passed over. With the interrupted journal at 4, a completed run at
    // 6 on a shared table refuses the recovery, one at 3 does not.
    for (const JournalSummary& later : journals) {
        if (later.kind != QLatin1String("run") || later.sequence <= interrupted.sequence ||
            (later.state != JournalSummary::State::Completed &&
             later.state != JournalSummary::State::StoppedByError))
            continue;
        const QStringList shared = sharedTables(interrupted, later);
        // A later run on other tables is no obstacle, as the old bytes would not land on anything
        // it wrote.
        if (shared.isEmpty())
            continue;
        const bool undo = interrupted.kind == QLatin1String("undo");
        return QStringLiteral(
                   "%1 %2 l'elaborazione %3 ha modificato le stesse tabelle "
                   "(\"%4\") e si è conclusa: %5 ora disferebbe anche parte di questa. Ripristino "
                   "non eseguito, nessun file è stato modificato.\nControllare le tabelle; poi, %6.")
            .arg(capitalized(whatItIs(folder, interrupted)),
                 undo ? QStringLiteral("si è interrotto, ma dopo di esso")
                      : QStringLiteral("si è interrotta, ma dopo di essa"),
                 describeRun(later), shared.join(QStringLiteral("\", \"")),
                 undo ? QStringLiteral("portarlo a termine") : QStringLiteral("annullarla"),
                 archiveHint(folder, interrupted));
    }
    return QString();
}

QStringList recoverFolder(const QString& folder)
{
    // Both loops work on this one list, so what is recovered is exactly what was judged.
    const std::vector<JournalSummary> journals = journalsOf(folder);
    // Every journal judged before anything is written.
    for (const JournalSummary& journal : journals) {
        // An interrupted journal from elsewhere takes this branch too, and blockingText has a
        // refusal for it whatever its state. The second loop can therefore go by the state alone
        // without ever recovering another folder's journal.
        if (journal.state != JournalSummary::State::Interrupted || journal.elsewhere) {
            if (const QString refusal = blockingText(folder, journal); !refusal.isEmpty())
                throw StoreError(refusal);
        } else if (const QString refusal = laterRunText(folder, journals, journal); !refusal.isEmpty()) {
            throw StoreError(refusal);
        }
    }
    QStringList messages;
    // Backwards, so that where two interrupted journals touch the same table the later one is
    // settled before the earlier. If one fails, the exception ends the loop and those before it in
    // the list stay untouched.
    for (auto it = journals.rbegin(); it != journals.rend(); ++it)
        if (it->state == JournalSummary::State::Interrupted)
            messages << recoverOne(folder, *it);
    return messages;
}

UndoResult undoLastRun(const QString& folder)
{
    UndoResult result;
    result.messages = recoverFolder(folder);
    // A message means that the recovery settled something. Going on could undo one run too many:
    // if it had just finished the undo of run B, B would now count as undone and the search below
    // would pick the older run A.
    if (!result.messages.isEmpty()) {
        result.messages << QStringLiteral(
            "Prima di annullare è stato necessario ripristinare quanto sopra: "
            "l'annullamento richiesto non è stato eseguito. Controllare le tabelle "
            "e, se serve ancora, ripetere il comando.");
        return result;
    }
    const std::vector<JournalSummary> journals = journalsOf(folder);
    // The newest run not yet undone: an older one is never undone past it.
    for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
        // Undo journals and runs already taken back are skipped. With run A completed, run B
        // undone and then the undo of B, the walk from the end passes the last two and undoes A,
        // so repeating the command goes back one run at a time.
        if (it->kind != QLatin1String("run") || it->state == JournalSummary::State::Undone ||
            it->state == JournalSummary::State::RolledBack)
            continue;
        return undoJournal(folder, *it);
    }
    result.messages << QStringLiteral("Nessuna elaborazione da annullare in questa cartella.");
    return result;
}

UndoResult undoRunById(const QString& folder, const QString& id)
{
    // Refuses where undoLastRun would recover, so a request for one given run never sets other
    // work in motion.
    if (const QString blocked = unfinishedWorkRefusal(folder); !blocked.isEmpty())
        throw StoreError(blocked);
    const std::optional<JournalSummary> run = journalById(folder, id);
    if (!run)
        throw StoreError(
            QStringLiteral("Il giornale delle modifiche dell'elaborazione non è più disponibile: "
                           "ripristino non eseguito."));
    return undoJournal(folder, *run);
}

QString archiveJournalById(const QString& folder, const QString& id, bool confirmed)
{
    // An id that is not found skips these checks and is left to archiveJournal.
    if (const std::optional<JournalSummary> journal = journalById(folder, id)) {
        // Confirmation does not get past this one: it is tested first and without looking at
        // confirmed.
        if (journal->state == JournalSummary::State::InUse)
            throw StoreError(inUseText(*journal));
        // The refusal ends with the very command that carries --conferma, so the user can repeat
        // the request knowingly. The verb and option shown depend on what would be lost: finishing
        // an undo, restoring an interrupted run, or undoing an ended one.
        if (stillUsable(*journal) && !confirmed)
            throw StoreError(
                QStringLiteral("Il giornale delle modifiche \"%1\" registra %2, che si può ancora %3: "
                               "messo da parte, non si potrebbe più. Per metterlo da parte comunque, dopo "
                               "aver controllato le tabelle, eseguire: %4")
                    .arg(id, whatItIs(folder, *journal),
                         journal->state == JournalSummary::State::Interrupted
                             ? (journal->kind == QLatin1String("undo")
                                    ? QStringLiteral("portare a termine (--recover)")
                                    : QStringLiteral("ripristinare (--recover)"))
                             : QStringLiteral("annullare (--undo)"),
                         archiveCommand(folder, *journal)));
    }
    // The summary returned is used for its path, the place where the journal now lies.
    const JournalSummary moved = archiveJournal(folder, id);
    return QStringLiteral("Il giornale delle modifiche \"%1\" è stato messo da parte in \"%2\".")
        .arg(id, QDir::toNativeSeparators(moved.path));
}

} // namespace sostavo
