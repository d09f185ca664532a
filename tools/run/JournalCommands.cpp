/*
 * Carries out the commands on a folder's kept runs, leaving the work to functions declared
 * elsewhere and turning their results into terminal output and an exit status. Errors thrown as
 * Error are caught in each command and end as a line on stderr with ExitRefused. Recovery and undo
 * install the interrupt handlers before touching the folder and report a received interruption
 * afterwards. The history command prints its list first and, when a file was asked for, goes on to
 * write the last run's changes.
 */
#include "JournalCommands.h"

#include "ChangeFile.h"
#include "CommandLine.h"
#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalChanges.h"
#include "data/platform/Interrupt.h"
#include "run/KeptRuns.h"
#include "run/RunHistory.h"
#include "run/RunRecord.h"

#include <QDir>
#include <QTextStream>

#include <algorithm>

namespace sostavo::cli
{

namespace
{

int failed(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
    return ExitRefused;
}

// Finds the run, opens the output, replays the journal into it, adds the skipped records and
// commits, in that order. Failures found here return ExitRefused; an Error thrown before the try
// block is left to historyCommand, which catches it.
int writeLastRunChanges(const QString& folder, const QString& changesFile,
                        const std::shared_ptr<PasswordSource>& passwords)
{
    const std::vector<JournalSummary> journals = journalsOf(folder);
    // Searches from the end and passes over journals of another kind. With the kinds run, run and
    // something else, in that order, the second is chosen.
    const auto last = std::find_if(journals.rbegin(), journals.rend(), [](const JournalSummary& run) {
        return run.kind == QLatin1String("run");
    });
    if (last == journals.rend())
        return failed(QStringLiteral("Nessuna elaborazione di cui scrivere le modifiche."));
    ChangeFile changes;
    if (!changes.open(changesFile, folder))
        return failed(changes.error());
    try {
        // The observer receives the changes as the journal is read, so the list is filled by this
        // call and not from a returned value.
        readRunChanges(*last, changes.observer(), {}, passwords);
        // The records it left as they were, as the run's own list ends with them.
        std::vector<std::array<QString, 3>> skipped;
        // The skipped records come from the run's record, not from the changes just read, and are
        // put in the table, key, field order that noteSkipped is also given by a live run.
        for (const SkippedRecord& left : RunRecord::read(*last).skipped)
            skipped.push_back({left.table, left.key, left.field});
        changes.noteSkipped(skipped);
    } catch (const Error& error) {
        // Drops the partly filled list, so a journal that cannot be read through does not end up
        // committed as if it were complete.
        changes.discard();
        return failed(error.text());
    }
    // An empty text means the commit succeeded; the success message has to wait for it.
    if (const QString error = changes.commit(); !error.isEmpty())
        return failed(error);
    QTextStream(stdout) << "Modifiche dell'elaborazione " << describeRun(*last) << " scritte in \""
                        << QDir::toNativeSeparators(changesFile) << "\"." << Qt::endl;
    return ExitDone;
}

} // namespace

namespace
{

void printAll(QTextStream& out, const QStringList& lines)
{
    for (const QString& line : lines)
        out << line << Qt::endl;
}

// An interruption (Ctrl+C, SIGTERM) during a recovery or an undo does not stop it half-way: the
// tables are written from a journal that a stop would only leave for the next recovery. It is
// told once the work is done.
void tellLateInterruption(const QString& what)
{
    if (interruptRequested())
        QTextStream(stderr) << "Interruzione ricevuta durante " << what
                            << ": l'operazione non si ferma a metà ed è stata portata a termine." << Qt::endl;
}

} // namespace

int recoverCommand(const QString& folder)
{
    // Installed first, so that a Ctrl+C during the recovery is noted for tellLateInterruption
    // instead of ending the process in the middle of its writes.
    installInterruptHandlers();
    try {
        const QStringList messages = recoverFolder(folder);
        QTextStream out(stdout);
        // No messages means there was nothing to recover, which still counts as done: a script can
        // run this command on a folder in order and get status 0.
        if (messages.isEmpty())
            out << "Nessuna elaborazione interrotta da ripristinare." << Qt::endl;
        printAll(out, messages);
        tellLateInterruption(QStringLiteral("il ripristino"));
        return ExitDone;
    } catch (const Error& error) {
        tellLateInterruption(QStringLiteral("il ripristino"));
        return failed(error.text());
    }
}

int undoCommand(const QString& folder)
{
    installInterruptHandlers();
    try {
        const UndoResult result = undoLastRun(folder);
        // An undo can be declined without an exception. The same flag then picks both the stream
        // and the status: stderr with 1 when nothing was undone, stdout with 0 otherwise.
        QTextStream out(result.undone ? stdout : stderr);
        printAll(out, result.messages);
        tellLateInterruption(QStringLiteral("l'annullamento"));
        return result.undone ? ExitDone : ExitRefused;
    } catch (const Error& error) {
        tellLateInterruption(QStringLiteral("l'annullamento"));
        return failed(error.text());
    }
}

int archiveCommand(const QString& folder, const QString& id, bool confirmed)
{
    try {
        // The returned text is the success message; a refusal reaches the user through the Error
        // caught below.
        QTextStream(stdout) << archiveJournalById(folder, id, confirmed) << Qt::endl;
        return ExitDone;
    } catch (const Error& error) {
        return failed(error.text());
    }
}

int historyCommand(const QString& folder, const QString& changesFile,
                   const std::shared_ptr<PasswordSource>& passwords)
{
    try {
        const QStringList lines = historyLines(folder);
        QTextStream out(stdout);
        if (lines.isEmpty())
            out << "Nessuna elaborazione registrata per questa cartella." << Qt::endl;
        for (const QString& line : lines)
            out << line << Qt::endl;
        // The status becomes that of the export when a file was asked for. A folder without runs
        // thus gives 0 for the plain list, but 1 with a changes file, since there is no run to
        // write.
        return changesFile.isEmpty() ? ExitDone : writeLastRunChanges(folder, changesFile, passwords);
    } catch (const Error& error) {
        return failed(error.text());
    }
}

} // namespace sostavo::cli
