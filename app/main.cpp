// Start-up: the main window, then the hidden search dialog, then the data module; show the main
// window and wait for input until it closes. Destroying the data module closes every table.
#include "data/DM_Tutto.h"
#include "ui/ErrorBox.h"
#include "ui/RicercaIVA.h"
#include "ui/VMain.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The application's title. Not the display name: on X11 Qt appends that to every window
    // caption, and the main window's caption is fixed.
    QApplication::setApplicationName(sostavo::ApplicationTitle);

    sostavo::TVMainMenu VMainMenu;
    sostavo::TFrmCercaIVA FrmCercaIVA;
    auto DMTutto = std::make_unique<sostavo::TDMTutto>();

    VMainMenu.setSearchDialog(&FrmCercaIVA);
    FrmCercaIVA.setDataModule(DMTutto.get());
    VMainMenu.setDataModule(DMTutto.get());

    // A run that a crash or a power cut interrupted is undone before anything else is shown.
    VMainMenu.recoverInterruptedRuns();
    VMainMenu.show();
    const int status = QApplication::exec();

    // The windows let go of the tables before they close.
    FrmCercaIVA.setDataModule(nullptr);
    VMainMenu.setDataModule(nullptr);
    DMTutto.reset();
    return status;
}
