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
#include "run/RunDoor.h"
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

// What a run that ended prints on the terminal (and adds to the change list): the summaries, what
// the lists found, the records left as they were and those a preview found that would stop the
// run. The exit status: a preview that found such records is refused.
int reportRun(const CommandLine& line, const HeadlessProgress& progress, const RunOutcome& outcome,
              ChangeFile* changeFile)
{
    QTextStream out(stdout);
    for (const SectionInfo& section : RunSections)
        out << section.shortName << ' ' << progress.summaries.at(section.summary) << '\n';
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
        out << "Record da correggere, che fermerebbero l'elaborazione: " << outcome.exceptions.size() << '\n';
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
        QTextStream(stderr) << lateInterruptionText(line.folder) << Qt::endl;
    return ExitDone;
}

// The run itself, once the change file (when asked) is open: through the door of run/RunDoor.h,
// with what the command line asked.
int runOnFolder(const CommandLine& line, ChangeFile* changeFile,
                const std::shared_ptr<PasswordSource>& passwords)
{
    // The lists are read before anything else: a file that is no list refuses the run with every
    // table and journal as it was.
    RunRequest request;
    try {
        request = withArticleLists(line);
    } catch (const Error& error) {
        return fail(error.text());
    }
    const FolderState folder = settleFolder(line.folder, line.dryRun ? Entry::Preview : Entry::Run);
    for (const QString& message : folder.recovered)
        QTextStream(stderr) << message << Qt::endl;
    if (!folder.ready())
        return fail(folder.refusal);
    installInterruptHandlers();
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

        HeadlessProgress progress;
        RunMode mode;
        mode.preview = line.dryRun;
        mode.changes = changeFile ? changeFile->observer() : ChangeObserver();
        const RunEnding ending = runThrough(dm, progress, std::get<RunOptions>(checked), mode);
        switch (ending.kind) {
        case RunEnding::Kind::Interrupted:
            return fail(ending.text);
        case RunEnding::Kind::StoppedByError:
            return fail(ending.text + changesLeftNote(ending.outcome));
        default:
            return reportRun(line, progress, ending.outcome, changeFile);
        }
    } catch (const Error& error) {
        return fail(error.text());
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
