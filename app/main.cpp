// Start-up: the main window, then the hidden search dialog, then the data module; show the main
// window and wait for input until it closes. Destroying the data module closes every table.
// --help and --version print and end before any window exists, so they need no display.
#include "data/DM_Tutto.h"
#include "data/platform/Console.h"
#include "data/platform/Processor.h"
#include "data/platform/Wine.h"
#include "ui/ErrorBox.h"
#include "ui/FirstStart.h"
#include "ui/RicercaIVA.h"
#include "ui/VMain.h"
#include "ui/WindowLook.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QTextStream>
#include <QTranslator>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int ExitUsage = 2;

const char* const HelpText =
    "Uso: sostavo [--help | --version]\n"
    "\n"
    "Apre la finestra di Sostavo, che sostituisce un codice IVA con un altro nelle tabelle del\n"
    "gestionale: quelle della cartella indicata per l'alias Vusk nel file aliases.ini (al primo\n"
    "avvio senza quel file, la finestra chiede la cartella e la salva lì). Per l'elaborazione\n"
    "senza finestra: sostavo-run --help.\n"
    "\n"
    "Una tabella protetta da password chiede la sua password principale la prima volta che si\n"
    "apre; finché il programma resta aperto la password data vale, senza chiederla di nuovo, per\n"
    "ogni tabella protetta dalla stessa. La password di Paradox protegge poco: chiunque abbia i\n"
    "file delle tabelle può leggerli con programmi pubblici, senza conoscerla. Sostavo la chiede\n"
    "per rispettare la scelta di chi ha protetto le tabelle.\n"
    "\n"
    "  --help, -h      mostra questo testo\n"
    "  --version, -v   mostra la versione del programma\n"
    "\n"
    "Sono accettate anche le opzioni di Qt (per esempio -platform, -style).\n";

// Under wine, Qt's Windows font engine draws the small texts in the Linux fonts wine lends
// (Liberation Sans for the window's 8 points) without some of their letters: every capital I is
// lost. Qt's own FreeType engine draws them whole. On Windows the system's engine stays.
std::vector<char*> withWineFontEngine(int argc, char** argv)
{
    static char platformOption[] = "-platform";
    static char freeTypeEngine[] = "windows:fontengine=freetype";
    std::vector<char*> arguments(argv, argv + argc);
    const bool platformChosen =
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
        std::any_of(argv, argv + argc, [](const char* a) { return std::strcmp(a, "-platform") == 0; });
    if (runningUnderWine() && !platformChosen)
        arguments.insert(arguments.begin() + 1, {platformOption, freeTypeEngine});
    arguments.push_back(nullptr);
    return arguments;
}

bool given(int argc, char** argv, const char* longName, const char* shortName)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], longName) == 0 || std::strcmp(argv[i], shortName) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (given(argc, argv, "--help", "-h")) {
        useParentConsole();
        QTextStream(stdout) << QString::fromUtf8(HelpText);
        return 0;
    }
    if (given(argc, argv, "--version", "-v")) {
        useParentConsole();
        QTextStream(stdout) << "sostavo " SOSTAVO_VERSION "\n";
        return 0;
    }

    std::vector<char*> arguments = withWineFontEngine(argc, argv);
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    QApplication application(argumentCount, arguments.data());
    // Qt has taken its own options out by now: anything left is not the program's.
    if (const QStringList rest = QApplication::arguments().mid(1); !rest.isEmpty()) {
        useParentConsole();
        QTextStream(stderr) << QStringLiteral("sostavo: opzione sconosciuta \"%1\"\nPer l'elenco delle "
                                              "opzioni: sostavo --help\n")
                                   .arg(rest.first());
        return ExitUsage;
    }
    if (const QString problem = sostavo::processorProblem(); !problem.isEmpty()) {
        QMessageBox::critical(nullptr, sostavo::ApplicationTitle, problem);
        return 1;
    }
    // The application's title. Not the display name: on X11 Qt appends that to every window
    // caption, and the main window's caption is fixed.
    QApplication::setApplicationName(sostavo::ApplicationTitle);
    // Qt's own texts (the file and print dialogs, the buttons of the boxes) in Italian: from Qt's
    // translations where the system keeps them, else from the folder beside the program.
    QTranslator qtTexts;
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    if (qtTexts.load(italian, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        qtTexts.load(italian, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QApplication::installTranslator(&qtTexts);
    QApplication::setWindowIcon(sostavo::programIcon());
    // Under wine the FreeType engine knows none of the Windows names the boxes and dialogs ask for
    // ("MS Shell Dlg 2"), and would draw them in whatever font comes first: the window's family
    // instead, at the system's size.
    if (runningUnderWine()) {
        QFont boxes = QApplication::font();
        boxes.setFamily(sostavo::defaultWindowFont().family());
        QApplication::setFont(boxes);
    }

    sostavo::TVMainMenu VMainMenu;
    sostavo::TFrmCercaIVA FrmCercaIVA;
    auto DMTutto = std::make_unique<sostavo::TDMTutto>();

    VMainMenu.setSearchDialog(&FrmCercaIVA);
    FrmCercaIVA.setDataModule(DMTutto.get());
    VMainMenu.setDataModule(DMTutto.get());

    // Right after installing, the alias names no folder yet: the user may choose it now.
    sostavo::offerTablesFolder(VMainMenu.prompter(), DMTutto->tableNames());
    // A run that a crash or a power cut interrupted is undone before anything else can start, in
    // the window, which shows how far it is and stays locked meanwhile.
    VMainMenu.show();
    VMainMenu.recoverInterruptedRuns();
    const int status = QApplication::exec();

    // The windows let go of the tables before they close.
    FrmCercaIVA.setDataModule(nullptr);
    VMainMenu.setDataModule(nullptr);
    DMTutto.reset();
    return status;
}
