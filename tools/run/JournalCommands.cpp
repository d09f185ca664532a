#include "JournalCommands.h"

#include "ChangeFile.h"
#include "CommandLine.h"
#include "data/Errors.h"
#include "data/journal/JournalChanges.h"
#include "data/journal/Rollback.h"
#include "run/RunHistory.h"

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

int writeLastRunChanges(const QString& folder, const QString& changesFile)
{
    const std::vector<JournalSummary> journals = journalsOf(folder);
    const auto last = std::find_if(journals.rbegin(), journals.rend(), [](const JournalSummary& run) {
        return run.kind == QLatin1String("run");
    });
    if (last == journals.rend())
        return failed(QStringLiteral("Nessuna elaborazione di cui scrivere le modifiche."));
    ChangeFile changes;
    if (!changes.open(changesFile, folder))
        return failed(changes.error());
    try {
        readRunChanges(*last, changes.observer());
    } catch (const Error& error) {
        changes.discard();
        return failed(error.text());
    }
    if (const QString error = changes.commit(); !error.isEmpty())
        return failed(error);
    QTextStream(stdout) << "Modifiche dell'elaborazione " << describeRun(*last) << " scritte in \""
                        << QDir::toNativeSeparators(changesFile) << "\"." << Qt::endl;
    return ExitDone;
}

} // namespace

int recoverCommand(const QString& folder)
{
    try {
        const std::vector<JournalSummary> recovered = recoverInterrupted(folder);
        QTextStream out(stdout);
        if (recovered.empty())
            out << "Nessuna elaborazione interrotta da ripristinare." << Qt::endl;
        for (const JournalSummary& run : recovered)
            out << "L'elaborazione " << describeRun(run)
                << " si era interrotta: è stata annullata e le tabelle sono com'erano prima di essa."
                << Qt::endl;
        return ExitDone;
    } catch (const Error& error) {
        return failed(error.text());
    }
}

int undoCommand(const QString& folder)
{
    try {
        if (!recoverBeforeStarting(folder))
            return ExitRefused;
        const std::vector<JournalSummary> journals = journalsOf(folder);
        const JournalSummary* run = lastUndoableRun(journals);
        if (!run)
            return failed(QStringLiteral("Nessuna elaborazione da annullare in questa cartella."));
        undoRun(*run);
        QTextStream(stdout) << "L'elaborazione " << describeRun(*run)
                            << " è stata annullata: le tabelle sono com'erano prima di essa." << Qt::endl;
        return ExitDone;
    } catch (const Error& error) {
        return failed(error.text());
    }
}

int historyCommand(const QString& folder, const QString& changesFile)
{
    try {
        const QStringList lines = historyLines(folder);
        QTextStream out(stdout);
        if (lines.isEmpty())
            out << "Nessuna elaborazione registrata per questa cartella." << Qt::endl;
        for (const QString& line : lines)
            out << line << Qt::endl;
        return changesFile.isEmpty() ? ExitDone : writeLastRunChanges(folder, changesFile);
    } catch (const Error& error) {
        return failed(error.text());
    }
}

bool recoverBeforeStarting(const QString& folder)
{
    try {
        for (const JournalSummary& run : recoverInterrupted(folder))
            QTextStream(stderr)
                << "L'elaborazione " << describeRun(run)
                << " si era interrotta: è stata annullata e le tabelle sono com'erano prima di essa."
                << Qt::endl;
        return true;
    } catch (const Error& error) {
        failed(error.text());
        return false;
    }
}

bool nothingToRecoverBeforePreview(const QString& folder)
{
    for (const JournalSummary& run : journalsOf(folder)) {
        if (run.state != JournalSummary::State::Interrupted)
            continue;
        failed(QStringLiteral("L'elaborazione %1 si è interrotta e non è stata ancora annullata: prima "
                              "dell'anteprima ripristinare le tabelle con \"sostavo-run --db %2 --recover\".")
                   .arg(describeRun(run), QDir::toNativeSeparators(folder)));
        return false;
    }
    return true;
}

int undoInterruptedRun(const RunOutcome& outcome)
{
    if (!outcome.changedRecords)
        return failed(QStringLiteral("Elaborazione interrotta: nessuna tabella è stata modificata."));
    try {
        if (const std::optional<JournalSummary> run = journalById(outcome.dataFolder, outcome.journalId)) {
            undoRun(*run);
            return failed(QStringLiteral("Elaborazione interrotta: le tabelle sono state riportate com'erano "
                                         "prima dell'elaborazione."));
        }
        return failed(QStringLiteral("Elaborazione interrotta: giornale delle modifiche non trovato."));
    } catch (const Error& error) {
        return failed(QStringLiteral("Elaborazione interrotta; ripristino non riuscito: ") + error.text());
    }
}

} // namespace sostavo::cli
