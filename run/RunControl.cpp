/*
 * Turns a confirmed request into one transaction over up to three sections. The overload that
 * takes a view asks, reads and checks, then hands the options to the other one, which builds the
 * plan of each ticked section, prepares the transaction on those plans, runs the sections and
 * commits. An error from prepare, a section or commit first goes through the transaction's abandon
 * and only then travels on to the caller, with a note added when the tables or the journal need
 * explaining.
 */
#include "run/RunControl.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/YieldHook.h"
#include "run/RunHistory.h"
#include "run/Sections.h"

namespace sostavo
{

// A "no" to the question and a refusal both return normally and leave outcome untouched, so a
// caller that must tell them from a finished run has to look at the value it put there beforehand.
void runReplacement(TDMTutto& dm, RunView& view, RunOutcome* outcome, const RunMode& mode)
{
    if (!view.askConfirmation(QStringLiteral("Attenzione, Si raccomanda di effettuare una copia di "
                                             "backup prima di iniziare l'elaborazione, procedere?")))
        return;
    const std::variant<RunOptions, RunRefusal> checked = checkRunRequest(readRunRequest(view));
    if (const RunRefusal* refusal = std::get_if<RunRefusal>(&checked)) {
        view.showRefusal(refusal->text);
        return;
    }
    runReplacement(dm, view, std::get<RunOptions>(checked), outcome, mode);
}

void runReplacement(TDMTutto& dm, RunProgress& progress, const RunOptions& options, RunOutcome* outcome,
                    const RunMode& mode)
{
    RunState run{dm, progress, options};
    // From here to the end of the run, the window answers also while the store opens, reads,
    // writes or flushes a table.
    const YieldHook windowAnswers([&progress] { progress.letWindowAnswer(); });

    // Declared outside the ifs because plans holds pointers to them: they must still exist when
    // prepare and the sections use them.
    SectionPlan articlePlan;
    SectionPlan priceListPlan;
    SectionPlan customerPlan;
    std::vector<const SectionPlan*> plans;
    if (options.articles) {
        articlePlan = articleSectionPlan(run);
        plans.push_back(&articlePlan);
    }
    if (options.priceLists) {
        priceListPlan = priceListSectionPlan(run);
        plans.push_back(&priceListPlan);
    }
    if (options.customers) {
        customerPlan = customerSectionPlan(run);
        plans.push_back(&customerPlan);
    }

    RunTransaction transaction(dm, mode);
    // Reads run at the moment of the call, so a run stopped midway reports the values held by
    // then. An unticked section has no key at all, while a ticked one that counted nothing has 0.
    const auto counts = [&] {
        QJsonObject counts;
        if (options.articles)
            counts.insert(QStringLiteral("articles"), run.articles);
        if (options.priceLists)
            counts.insert(QStringLiteral("priceLists"), run.priceLists);
        if (options.customers)
            counts.insert(QStringLiteral("customers"), run.customers);
        return counts;
    };
    QJsonObject details = runDetails(options);
    // Which table holds each section's records, so that the history counts what reached it.
    QJsonObject mainTables;
    if (options.articles)
        mainTables.insert(QStringLiteral("articles"), dm.Mgart->TableName());
    if (options.priceLists)
        mainTables.insert(QStringLiteral("priceLists"), dm.mglis->TableName());
    if (options.customers)
        mainTables.insert(QStringLiteral("customers"), dm.cgana->TableName());
    // historyEntries goes from a section's key to its table name through this object, and from
    // that name to the journal's written count.
    details.insert(QStringLiteral("mainTables"), mainTables);

    // After the run stopped: the outcome for the caller, and what the error must add when the run
    // was rolled back from its journal, or when that failed.
    const auto stopped = [&](const QString& error, bool rollBack) -> QString {
        // The progress bar and the status line stay as they were: they show where the run stopped.
        transaction.abandon(error, counts(), rollBack);
        // Copied to the caller here because the catch blocks leave by throwing and do not reach
        // the assignment at the end of the function.
        const RunOutcome ended = transaction.outcome();
        if (outcome)
            *outcome = ended;
        // An empty note tells the catch blocks to throw the error on as it came. The endedAnyway
        // text replaces the sentence about the journal, the other two are appended to it. A
        // rollback that was not asked for is mentioned only when the journal had a problem.
        QString note;
        if (!ended.journalProblem.isEmpty())
            note =
                QStringLiteral("Il giornale delle modifiche non si può più scrivere: l'elaborazione è stata "
                               "fermata. ");
        if (ended.endedAnyway)
            note = QStringLiteral(
                "Il giornale delle modifiche registra comunque l'elaborazione come conclusa: le "
                "tabelle restano come dopo di essa (si può annullare).");
        else if (ended.rolledBack && (rollBack || !note.isEmpty()))
            note += QStringLiteral("Le tabelle sono state riportate com'erano prima dell'elaborazione.");
        else if (!ended.rollbackProblem.isEmpty())
            note +=
                QStringLiteral("Il ripristino delle tabelle non è riuscito (%1): sarà ripetuto al prossimo "
                               "avvio del programma, o con sostavo-run --recover.")
                    .arg(ended.rollbackProblem);
        return note;
    };
    try {
        // Inside the try like the sections, so that a failure while preparing is abandoned and
        // reported the same way.
        transaction.prepare(plans, details);
        if (options.articles)
            runArticleSection(run, articlePlan);
        if (options.priceLists)
            runPriceListSection(run, priceListPlan);
        if (options.customers)
            runCustomerSection(run, customerPlan);
        transaction.commit(counts());
    } catch (const RunInterrupted& error) {
        // This handler stands before the one for Error so that an interruption asks for the
        // rollback.
        const QString note = stopped(error.text(), true);
        if (note.isEmpty())
            throw;
        throw RunInterrupted(error.text() + u'\n' + note);
    } catch (const Error& error) {
        const QString note = stopped(error.text(), false);
        if (note.isEmpty())
            throw;
        // The bare throw keeps the error's own type; one that gains a note reaches the caller as a
        // StoreError.
        throw StoreError(error.text() + u'\n' + note);
    } catch (...) {
        // The returned note is dropped: an exception of unknown kind has no text to add it to.
        stopped(QStringLiteral("errore imprevisto"), false);
        throw;
    }
    if (outcome)
        *outcome = transaction.outcome();
}

} // namespace sostavo
