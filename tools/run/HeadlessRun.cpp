#include "HeadlessRun.h"

#include "ChangeFile.h"
#include "JournalCommands.h"
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/platform/Interrupt.h"
#include "run/KeptRuns.h"
#include "run/RunControl.h"
#include "run/RunView.h"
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

// What the window's controls would hold for the command line's options: each code with the
// description its code box would show beside it.
RunRequest requestOf(const CommandLine& line, TableStore& codIVA)
{
    RunRequest request;
    const CodePair& pair = line.pairs.front();
    request.oldCode = pair.oldCode;
    request.newCode = pair.newCode;
    ensureOpenAndRefreshed(codIVA);
    request.oldDescription = descriptionOf(codIVA, pair.oldCode);
    request.newDescription = descriptionOf(codIVA, pair.newCode);
    for (qsizetype i = 1; i < line.pairs.size(); ++i) {
        const CodePair& more = line.pairs[i];
        request.morePairs.push_back(
            {more, descriptionOf(codIVA, more.oldCode), descriptionOf(codIVA, more.newCode)});
    }
    request.decimalsText = line.decimals;
    request.articles = line.articles;
    request.priceLists = line.lists;
    request.customers = line.customers;
    request.recomputeArticlePrices = line.grossArticles;
    request.recomputeListPrices = line.grossLists;
    request.mode = line.mode;
    request.modeChoice = line.grossArticles || line.grossLists;
    return request;
}

int fail(const QString& text)
{
    QTextStream(stderr) << text << Qt::endl;
    return ExitRefused;
}

// The run itself, once the change file (when asked) is open.
int runOnFolder(const CommandLine& line, const ChangeObserver& changes)
{
    // A preview writes nothing, not even the recovery of an interrupted run.
    if (line.dryRun ? !nothingToRecoverBeforePreview(line.folder) : !recoverBeforeStarting(line.folder))
        return ExitRefused;
    installInterruptHandlers();
    RunOutcome outcome;
    try {
        overrideAlias(QStringLiteral("Vusk"), line.folder);
        TDMTutto dm;

        const std::variant<RunOptions, RunRefusal> checked = checkRunRequest(requestOf(line, *dm.CodIVA));
        if (const RunRefusal* refusal = std::get_if<RunRefusal>(&checked))
            return fail(refusal->text);
        const RunOptions& options = std::get<RunOptions>(checked);

        HeadlessProgress progress;
        RunMode mode;
        mode.preview = line.dryRun;
        mode.changes = changes;
        runReplacement(dm, progress, options, &outcome, mode);

        QTextStream out(stdout);
        out << "articoli " << progress.summaries[RunProgress::Summary::Label9] << '\n'
            << "listini " << progress.summaries[RunProgress::Summary::Label10] << '\n'
            << "clienti " << progress.summaries[RunProgress::Summary::Label11] << '\n';
        if (line.dryRun)
            out << "Anteprima: nessuna tabella è stata modificata.\n";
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
        return fail(error.text());
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

int runReplacementCommand(const CommandLine& line)
{
    // An empty folder would remove the mapping and send the run to the configured alias.
    if (line.folder.isEmpty())
        return fail(QStringLiteral("Manca la cartella delle tabelle."));
    if (line.changesFile.isEmpty())
        return runOnFolder(line, {});

    // Opened before any table: a list that cannot be written refuses the run.
    ChangeFile changes;
    if (!changes.open(line.changesFile, line.folder))
        return fail(changes.error());
    const int status = runOnFolder(line, changes.observer());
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
