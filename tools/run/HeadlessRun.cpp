#include "HeadlessRun.h"

#include "ChangeFile.h"
#include "JournalCommands.h"
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/platform/Interrupt.h"
#include "run/ArticleListFile.h"
#include "run/KeptRuns.h"
#include "run/RunControl.h"
#include "run/RunView.h"
#include "run/SectionTable.h"
#include "run/VatTableLookup.h"

#include <QDir>
#include <QTextStream>

#include <exception>
#include <map>
#include <variant>

namespace sostavo::cli
{

namespace
{

// The progress of a run on the command line: only the summaries are kept, to be printed at the
// end; each turn of the event loop is where an interruption (Ctrl+C) stops the run.
class HeadlessProgress final : public RunProgress
{
  public:
    std::map<Summary, QString> summaries{
        {Summary::Label9, QStringLiteral("0/0")},
        {Summary::Label10, QStringLiteral("0/0")},
        {Summary::Label11, QStringLiteral("0/0")},
    };

    void setProgressPosition(int) override {}
    void setProgressMaximum(int) override {}
    void setProgressVisible(bool) override {}
    void stepProgress() override {}
    void setStatusText(const QString&) override {}
    void setSummaryText(Summary label, const QString& text) override { summaries[label] = text; }
    void repaint() override {}
    void processEvents() override
    {
        if (interruptRequested())
            throw RunInterrupted(QStringLiteral("Elaborazione interrotta."));
    }
};

int fail(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
    return ExitRefused;
}

// The request of the command line with the lists of its moves read from their files. Throws
// StoreError naming a file that is no list.
RunRequest withArticleLists(const CommandLine& line)
{
    RunRequest request = line.request;
    for (std::size_t i = 0; i < request.moves.size(); ++i)
        if (!line.articleListFiles[i].isEmpty())
            request.moves[i].move.articles = readArticleListFile(line.articleListFiles[i]);
    return request;
}

// After a run stopped by an error with records already changed: how many (as its journal says),
// and that --undo puts them back, as the window offers to. Empty when nothing was left changed.
QString stoppedRunNote(const RunOutcome& outcome)
{
    if (!outcome.changedRecords || outcome.journalId.isEmpty())
        return QString();
    QString changed = QStringLiteral("alcuni");
    try {
        if (const std::optional<JournalSummary> run = journalById(outcome.dataFolder, outcome.journalId))
            changed = QString::number(run->recordsWritten());
    } catch (const Error&) {
    }
    return QStringLiteral("\nPrima di fermarsi l'elaborazione ha già modificato %1 record, che restano così. "
                          "Per rimetterli com'erano eseguire: sostavo-run --db %2 --undo")
        .arg(changed, shellQuoted(QDir::toNativeSeparators(outcome.dataFolder)));
}

// The codes of a group named on the terminal, at most; the rest are counted.
constexpr int ListedCodesShown = 20;

// A record that would stop the run, on one line: where, then the error.
QString exceptionLine(const RecordNote& note)
{
    return note.placeText() + u' ' + note.error.simplified();
}

// The records a run left as they were, as the change list names them.
std::vector<std::array<QString, 3>> skippedColumns(const std::vector<RecordNote>& skipped)
{
    std::vector<std::array<QString, 3>> columns;
    columns.reserve(skipped.size());
    for (const RecordNote& note : skipped)
        columns.push_back({note.table, note.listKey, note.field});
    return columns;
}

// The run itself, once the change file (when asked) is open.
int runOnFolder(const CommandLine& line, ChangeFile* changeFile,
                const std::shared_ptr<PasswordSource>& passwords)
{
    const ChangeObserver changes = changeFile ? changeFile->observer() : ChangeObserver();
    // The lists are read before anything else: a file that is no list refuses the run with every
    // table and journal as it was.
    RunRequest request;
    try {
        request = withArticleLists(line);
    } catch (const Error& error) {
        return fail(error.text());
    }
    // A preview writes nothing, not even the recovery of an interrupted run.
    if (line.dryRun ? !nothingToRecoverBeforePreview(line.folder) : !recoverBeforeStarting(line.folder))
        return ExitRefused;
    installInterruptHandlers();
    RunOutcome outcome;
    try {
        overrideAlias(QStringLiteral("Vusk"), line.folder);
        TDMTutto dm;
        dm.usePasswords(passwords);

        // Each code described as the window's code boxes would show it.
        ensureOpenAndRefreshed(*dm.CodIVA);
        describeMoves(*dm.CodIVA, request.moves);
        const std::variant<RunOptions, RunRefusal> checked = checkRunRequest(request);
        if (const RunRefusal* refusal = std::get_if<RunRefusal>(&checked))
            return fail(refusal->text);
        const RunOptions& options = std::get<RunOptions>(checked);

        HeadlessProgress progress;
        RunMode mode;
        mode.preview = line.dryRun;
        mode.changes = changes;
        runReplacement(dm, progress, options, &outcome, mode);

        QTextStream out(stdout);
        for (const SectionInfo& section : RunSections)
            out << section.shortName << ' ' << progress.summaries[section.summary] << '\n';
        for (const QString& text : listOutcomeLines(outcome.lists, ListedCodesShown))
            out << text << '\n';
        if (!outcome.skipped.empty()) {
            out << (line.dryRun ? "Record senza prezzo ivato che resterebbero invariati: "
                                : "Record senza prezzo ivato lasciati invariati: ")
                << outcome.skipped.size() << '\n';
            for (const RecordNote& note : outcome.skipped)
                out << "  " << note.placeText() << '\n';
        }
        if (changeFile)
            changeFile->noteSkipped(skippedColumns(outcome.skipped));
        if (!outcome.exceptions.empty()) {
            // Every record that would stop the run, so that they can all be put right at once.
            out << "Record da correggere, che fermerebbero l'elaborazione: " << outcome.exceptions.size()
                << '\n';
            for (const RecordNote& note : outcome.exceptions)
                out << "  " << exceptionLine(note) << '\n';
        }
        if (line.dryRun)
            out << "Anteprima: nessuna tabella è stata modificata.\n";
        if (!outcome.exceptions.empty()) {
            out.flush();
            return fail(QStringLiteral("Anteprima: %1 record fermerebbero l'elaborazione (elencati sopra).")
                            .arg(outcome.exceptions.size()));
        }
        if (interruptRequested() && !line.dryRun)
            QTextStream(stderr)
                << "Interruzione ricevuta a elaborazione già conclusa, troppo tardi per fermarla: "
                   "l'elaborazione è completa. Per annullarla: "
                << "sostavo-run --db " << shellQuoted(QDir::toNativeSeparators(line.folder)) << " --undo"
                << Qt::endl;
        return ExitDone;
    } catch (const RunInterrupted& error) {
        if (outcome.rolledBack)
            return fail(
                QStringLiteral("Elaborazione interrotta: le tabelle sono state riportate com'erano prima "
                               "dell'elaborazione."));
        if (!outcome.rollbackProblem.isEmpty())
            return fail(error.text());
        return fail(QStringLiteral("Elaborazione interrotta: nessuna tabella è stata modificata."));
    } catch (const Error& error) {
        return fail(error.text() + stoppedRunNote(outcome));
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

int runReplacementCommand(const CommandLine& line, const std::shared_ptr<PasswordSource>& passwords)
{
    // An empty folder would remove the mapping and send the run to the configured alias.
    if (line.folder.isEmpty())
        return fail(QStringLiteral("Manca la cartella delle tabelle."));
    if (line.changesFile.isEmpty())
        return runOnFolder(line, nullptr, passwords);

    // Opened before any table: a list that cannot be written refuses the run.
    ChangeFile changes;
    if (!changes.open(line.changesFile, line.folder))
        return fail(changes.error());
    const int status = runOnFolder(line, &changes, passwords);
    // A run refused before its first change, or interrupted and put back, leaves the file as it
    // was; a run stopped by an error keeps the list of what it changed up to there.
    if (status != ExitDone && (changes.recordCount() == 0 || interruptRequested())) {
        changes.discard();
        return status;
    }
    if (const QString error = changes.commit(); !error.isEmpty())
        return fail(line.dryRun || changes.recordCount() == 0 ? error
                                                              : listLostAfterChangesText(error, line.folder));
    return status;
}

} // namespace sostavo::cli
