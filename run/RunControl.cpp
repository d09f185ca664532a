#include "run/RunControl.h"

#include "data/Errors.h"
#include "data/YieldHook.h"
#include "run/RunHistory.h"
#include "run/Sections.h"
#include "run/StrToInt.h"

namespace sostavo
{

void runReplacement(TDMTutto& dm, RunView& view, RunOutcome* outcome, const RunMode& mode)
{
    using Box = RunView::TextBox;
    using Tick = RunView::Tick;

    if (!view.askConfirmation(QStringLiteral("Attenzione, Si raccomanda di effettuare una copia di "
                                             "backup prima di iniziare l'elaborazione, procedere?")))
        return;

    // The description boxes are filled only for codes found in the VAT table: an empty one means
    // a code that is missing or unknown.
    if (view.text(Box::DesCodIVA1).isEmpty()) {
        view.showRefusal(QStringLiteral("Codice IVA \"da sostituire\" errato o mancante"));
        return;
    }
    if (view.text(Box::DesCodIVA2).isEmpty()) {
        view.showRefusal(QStringLiteral("Codice IVA \"destinazione\" errato o mancante"));
        return;
    }
    if (view.isRadioButton1Enabled() && !view.isTicked(Tick::RadioButton1) &&
        !view.isTicked(Tick::RadioButton2)) {
        view.showRefusal(QStringLiteral("Tipo di calcolo importo ivato non definito"));
        return;
    }

    // From here to the end of the run, the window answers also while the store opens, reads,
    // writes or flushes a table.
    const YieldHook windowAnswers([&view] { view.letWindowAnswer(); });

    RunState run{dm, view};
    run.decimals = strToInt(view.text(Box::Edit1));

    // Prices rounded to a number of decimals the rounding has no result for would be written as
    // undefined amounts into the books: refuse such a run while every table is still untouched.
    // Without recomputation the value is not used and any integer passes.
    const bool recomputes = view.isTicked(Tick::ChkIvatomgart) || view.isTicked(Tick::ChkIvatomglis);
    if (recomputes && (run.decimals < MinDecimals || run.decimals > MaxDecimals)) {
        view.showRefusal(decimalsRefusalText());
        return;
    }

    const bool articles = view.isTicked(Tick::Chkmgart);
    const bool priceLists = view.isTicked(Tick::Chkmglis);
    const bool customers = view.isTicked(Tick::Chkcgana);
    SectionPlan articlePlan;
    SectionPlan priceListPlan;
    SectionPlan customerPlan;
    std::vector<const SectionPlan*> plans;
    if (articles) {
        articlePlan = articleSectionPlan(run);
        plans.push_back(&articlePlan);
    }
    if (priceLists) {
        priceListPlan = priceListSectionPlan(run);
        plans.push_back(&priceListPlan);
    }
    if (customers) {
        customerPlan = customerSectionPlan(run);
        plans.push_back(&customerPlan);
    }

    RunTransaction transaction(dm, mode);
    const auto counts = [&] {
        QJsonObject counts;
        if (articles)
            counts.insert(QStringLiteral("articles"), run.articles);
        if (priceLists)
            counts.insert(QStringLiteral("priceLists"), run.priceLists);
        if (customers)
            counts.insert(QStringLiteral("customers"), run.customers);
        return counts;
    };
    try {
        transaction.prepare(plans, runDetails(view, run.decimals));
        if (articles)
            runArticleSection(run, articlePlan);
        if (priceLists)
            runPriceListSection(run, priceListPlan);
        if (customers)
            runCustomerSection(run, customerPlan);
        transaction.commit(counts());
    } catch (const Error& error) {
        transaction.abandon(error.text(), counts());
        view.setStatusText(QString());
        if (outcome)
            *outcome = transaction.outcome();
        throw;
    } catch (...) {
        transaction.abandon(QStringLiteral("errore imprevisto"), counts());
        view.setStatusText(QString());
        if (outcome)
            *outcome = transaction.outcome();
        throw;
    }
    if (outcome)
        *outcome = transaction.outcome();
}

} // namespace sostavo
