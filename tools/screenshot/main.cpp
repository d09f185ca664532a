// Writes PNG pictures of the main window and of the search dialog as they look on a given
// database, on whatever Qt platform is set (offscreen, or xcb under Xvfb):
//
//   sostavo-screenshot DBDIR OUTDIR [OLDCODE NEWCODE [OLD:NEW ...]]
//
// DBDIR stands for the alias "Vusk" for this process only. With the two codes, they are typed
// into the code boxes first, so the descriptions show. Further pairs are set as "Più codici…"
// sets them, and its dialog is pictured too. The dialog of "Codici in uso…" is pictured on the same
// tables. Errors are printed, never shown in boxes.
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "run/CodesInUse.h"
#include "run/VatTableLookup.h"
#include "ui/CodesInUseDialog.h"
#include "ui/ErrorBox.h"
#include "ui/MorePairsDialog.h"
#include "ui/Prompter.h"
#include "ui/RicercaIVA.h"
#include "ui/VMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTextStream>
#include <exception>
#include <memory>

namespace
{

// Prints what would be shown in boxes, answers No, and only shows (never runs) dialogs.
class PrintingPrompter : public sostavo::Prompter
{
  public:
    bool askConfirmation(QWidget*, const QString& text) override
    {
        print(QStringLiteral("Warning"), text);
        return false;
    }
    void showRefusal(QWidget*, const QString& text) override { print(QStringLiteral("Error"), text); }
    void showError(QWidget*, const QString& text) override { print(sostavo::ApplicationTitle, text); }
    void runModal(QDialog& dialog) override { dialog.show(); }
    bool askYesNo(QWidget*, const QString& text) override
    {
        print(sostavo::ApplicationTitle, text);
        return false;
    }
    void showInformation(QWidget*, const QString& text) override { print(sostavo::ApplicationTitle, text); }

  private:
    static void print(const QString& caption, const QString& text)
    {
        QTextStream(stderr) << caption << ": " << text << '\n';
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool save(QWidget& window, const QString& path)
{
    settle();
    if (!window.grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(sostavo::ApplicationTitle);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4) {
        QTextStream(stderr) << "usage: sostavo-screenshot DBDIR OUTDIR [OLDCODE NEWCODE [OLD:NEW ...]]\n";
        return 2;
    }
    sostavo::overrideAlias(QStringLiteral("Vusk"), QDir(args[1]).absolutePath());
    const QDir out(args[2]);
    if (!QDir().mkpath(out.absolutePath())) {
        QTextStream(stderr) << "cannot create " << args[2] << '\n';
        return 1;
    }

    sostavo::TVMainMenu window;
    sostavo::TFrmCercaIVA dialog;
    auto dataModule = std::make_unique<sostavo::TDMTutto>();
    window.setPrompter(std::make_unique<PrintingPrompter>());
    window.setSearchDialog(&dialog);
    dialog.setDataModule(dataModule.get());
    window.setDataModule(dataModule.get());

    window.show();
    std::vector<sostavo::Move> morePairs;
    if (args.size() >= 5) {
        window.findChild<QLineEdit*>(QStringLiteral("CodIVA1"))->setText(args[3]);
        window.findChild<QLineEdit*>(QStringLiteral("CodIVA2"))->setText(args[4]);
        for (const QString& pair : args.mid(5)) {
            const QStringList codes = pair.split(QLatin1Char(':'));
            morePairs.push_back({codes.value(0), codes.value(1), std::nullopt});
        }
        window.setMorePairs(morePairs);
    }
    bool written = save(window, out.filePath(QStringLiteral("main-window.png")));

    if (!morePairs.empty()) {
        sostavo::MorePairsDialog pairs(
            morePairs,
            [&](const QString& code) {
                sostavo::ensureOpenAndRefreshed(*dataModule->CodIVA);
                return sostavo::descriptionOf(*dataModule->CodIVA, code);
            },
            [] { return QString(); }, &window);
        pairs.show();
        written = save(pairs, out.filePath(QStringLiteral("more-pairs.png"))) && written;
        pairs.hide();
    }

    try {
        sostavo::CodesInUseDialog codes(sostavo::codesInUse(*dataModule), &window);
        codes.show();
        written = save(codes, out.filePath(QStringLiteral("codes-in-use.png"))) && written;
        codes.hide();
    } catch (const std::exception& error) {
        QTextStream(stderr) << error.what() << '\n';
        written = false;
    }

    dialog.show();
    written = save(dialog, out.filePath(QStringLiteral("search-dialog.png"))) && written;
    dialog.hide();
    window.close();

    dialog.setDataModule(nullptr);
    window.setDataModule(nullptr);
    dataModule.reset();
    return written ? 0 : 1;
}
