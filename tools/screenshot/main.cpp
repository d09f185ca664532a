// Writes PNG pictures of the main window and of the search dialog as they look on a given
// database, on whatever Qt platform is set (offscreen, or xcb under Xvfb):
//
//   sostavo-screenshot DBDIR OUTDIR [OLDCODE NEWCODE [--articles LIST] [OLD:NEW[:LIST] ...]]
//
// DBDIR stands for the alias "Vusk" for this process only. With the two codes, they are typed
// into the code boxes first, so the descriptions show. "--articles LIST" limits the code boxes'
// move to the article list file LIST; further moves, each limited to its LIST when one is given,
// are set as "Più codici…" sets them. With either, its dialog is pictured too, and the article
// picker on the first limited move's old code, with that move's list ticked. The dialog of
// "Codici in uso…" is pictured on the same tables. Errors are printed, never shown in boxes.
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "run/ArticleListFile.h"
#include "run/ArticlesOfCode.h"
#include "run/CodesInUse.h"
#include "run/VatTableLookup.h"
#include "ui/ArticlePickerDialog.h"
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
#include <optional>
#include <vector>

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
    QStringList args = QApplication::arguments();
    std::optional<sostavo::ArticleList> codeBoxesArticles;
    std::vector<sostavo::Move> moves;
    try {
        const qsizetype articles = args.indexOf(QStringLiteral("--articles"));
        if (articles >= 5 && articles + 1 < args.size()) {
            codeBoxesArticles = sostavo::readArticleListFile(args[articles + 1]);
            args.remove(articles, 2);
        }
        for (const QString& move : args.mid(5)) {
            // OLD:NEW or OLD:NEW:LIST, where the list's path may hold colons of its own.
            const qsizetype first = move.indexOf(QLatin1Char(':'));
            const qsizetype second = first < 0 ? -1 : move.indexOf(QLatin1Char(':'), first + 1);
            sostavo::Move parsed{move.left(first), move.mid(first + 1, second < 0 ? -1 : second - first - 1),
                                 std::nullopt};
            if (second >= 0)
                parsed.articles = sostavo::readArticleListFile(move.mid(second + 1));
            moves.push_back(parsed);
        }
    } catch (const sostavo::StoreError& error) {
        QTextStream(stderr) << error.text() << '\n';
        return 1;
    }
    if (args.size() == 4 || args.size() < 3 || args.contains(QStringLiteral("--articles"))) {
        QTextStream(stderr) << "usage: sostavo-screenshot DBDIR OUTDIR [OLDCODE NEWCODE [--articles LIST] "
                               "[OLD:NEW[:LIST] ...]]\n";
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
    if (args.size() >= 5) {
        window.findChild<QLineEdit*>(QStringLiteral("CodIVA1"))->setText(args[3]);
        window.findChild<QLineEdit*>(QStringLiteral("CodIVA2"))->setText(args[4]);
        window.setMoreMoves(moves, codeBoxesArticles);
    }
    bool written = save(window, out.filePath(QStringLiteral("main-window.png")));

    if (!moves.empty() || codeBoxesArticles) {
        PrintingPrompter prompter;
        const sostavo::Move codeBoxes{args[3], args[4], codeBoxesArticles};
        sostavo::MorePairsDialog pairs(
            codeBoxes, moves,
            [&](const QString& code) {
                sostavo::ensureOpenAndRefreshed(*dataModule->CodIVA);
                return sostavo::descriptionOf(*dataModule->CodIVA, code);
            },
            [] { return QString(); },
            [](QWidget*, const QString&, const std::optional<sostavo::ArticleList>&) {
                return std::optional<sostavo::ArticleList>();
            },
            prompter, &window);
        pairs.show();
        written = save(pairs, out.filePath(QStringLiteral("more-pairs.png"))) && written;

        // The picker as "Scegli articoli…" opens it on the first limited move.
        sostavo::Move limited = codeBoxes;
        for (const sostavo::Move& move : moves)
            if (!limited.articles && move.articles)
                limited = move;
        try {
            const sostavo::ArticlesOfCode articles =
                sostavo::articlesOfCode(*dataModule->Mgart, limited.oldCode);
            sostavo::ArticlePickerDialog picker(limited.oldCode, articles, limited.articles, prompter,
                                                &pairs);
            picker.show();
            written = save(picker, out.filePath(QStringLiteral("article-picker.png"))) && written;
            picker.hide();
        } catch (const sostavo::StoreError& error) {
            QTextStream(stderr) << error.text() << '\n';
            written = false;
        }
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
