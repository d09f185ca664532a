#include "run/RunControl.h"

#include "data/Errors.h"
#include "data/YieldHook.h"
#include "run/RunHistory.h"
#include "run/Sections.h"

namespace sostavo
{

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
    try {
        transaction.prepare(plans, runDetails(options));
        if (options.articles)
            runArticleSection(run, articlePlan);
        if (options.priceLists)
            runPriceListSection(run, priceListPlan);
        if (options.customers)
            runCustomerSection(run, customerPlan);
        transaction.commit(counts());
    } catch (const Error& error) {
        transaction.abandon(error.text(), counts());
        progress.setStatusText(QString());
        if (outcome)
            *outcome = transaction.outcome();
        throw;
    } catch (...) {
        transaction.abandon(QStringLiteral("errore imprevisto"), counts());
        progress.setStatusText(QString());
        if (outcome)
            *outcome = transaction.outcome();
        throw;
    }
    if (outcome)
        *outcome = transaction.outcome();
}

} // namespace sostavo
