// "Cartella delle tabelle…": the user points the alias at another folder from the window, with the
// check and the saving of the first start (FirstStart.h); the window then reads its tables there.
#include "ui/UserFolders.h"
#include "ui/VMain.h"

#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "ui/FirstStart.h"
#include "ui/Prompter.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sostavo
{

void TVMainMenu::createFolderButton()
{
    // On the free part of the line of "Codice IVA da sostituire", above "Più codici…".
    ButtonCartella = new QPushButton(QStringLiteral("Car&tella delle tabelle…"), this);
    ButtonCartella->setObjectName(QStringLiteral("ButtonCartella"));
    ButtonCartella->setAutoDefault(true);
    // Outside the window's Tab cycle, as the buttons beside "Elabora".
    ButtonCartella->setFocusPolicy(Qt::ClickFocus);
    ButtonCartella->setGeometry(484, 42, 140, 20);
    ButtonCartella->setToolTip(
        QStringLiteral("La cartella che contiene le tabelle del gestionale (i file .DB)"));
    connect(ButtonCartella, &QPushButton::clicked, this, [this] { TablesFolderClick(); });
}

void TVMainMenu::TablesFolderClick()
{
    if (m_runInProgress)
        return;
    guarded([this] {
        if (!m_dataModule)
            return;
        // The dialog opens on the folder the alias names now, else on the user's documents.
        QString start;
        try {
            start = resolveAlias(QStringLiteral("Vusk"));
        } catch (const StoreError&) {
            start = documentsFolder();
        }
        if (!chooseTablesFolder(*m_prompter, m_dataModule->tableNames(), start, this))
            return;
        // Every table is read again from the new folder: the banner, and the descriptions of the
        // codes typed, which the new folder's VAT table may not hold.
        m_dataModule->closeTables();
        FormShow();
        CodIVA1Change();
        CodIVA2Change();
    });
}

} // namespace sostavo
