// "Codici in uso…" in the main window: the codes the books use, read once, and the one chosen
// put into the old-code box.
#include "ui/VMain.h"

#include "data/DM_Tutto.h"
#include "run/CodesInUse.h"
#include "run/KeptRuns.h"
#include "ui/CodesInUseDialog.h"
#include "ui/Prompter.h"

#include <QLineEdit>

namespace sostavo
{

void TVMainMenu::CodesInUseClick()
{
    if (m_runInProgress)
        return;
    guarded([this] {
        if (!m_dataModule)
            return;
        // Tables a run left half-changed would show half-moved codes: the recovery comes first.
        if (const QString blocked = unfinishedWorkRefusal(dataFolder()); !blocked.isEmpty()) {
            m_prompter->showRefusal(this, blocked);
            return;
        }
        CodesInUse codes;
        {
            RunLock lock(*this);
            whileBusy(QStringLiteral("Lettura dei codici in uso…"),
                      [&] { codes = codesInUse(*m_dataModule); });
        }
        CodesInUseDialog dialog(codes, this);
        m_prompter->runModal(dialog);
        if (dialog.chosenCode().isEmpty())
            return;
        CodIVA1->setText(dialog.chosenCode()); // its description follows, as when it is typed
        CodIVA1->setFocus();
    });
}

} // namespace sostavo
