#include "run/RunControl.h"

#include "run/Sections.h"
#include "run/StrToInt.h"

namespace sostavo
{

void runReplacement(TDMTutto& dm, RunView& view)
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

    // Each section keeps other programs out of the tables it writes from its start to the run's end.
    struct ExclusiveWritesEnd {
        TDMTutto& dm;
        ~ExclusiveWritesEnd() { endExclusiveWrites(dm); }
    } const exclusiveWritesEnd{dm};

    if (view.isTicked(Tick::Chkmgart))
        runArticleSection(run);
    if (view.isTicked(Tick::Chkmglis))
        runPriceListSection(run);
    if (view.isTicked(Tick::Chkcgana))
        runCustomerSection(run);
}

} // namespace sostavo
