// sostavo-run's command line, run as a user would: the usage text, the option errors and the
// exit status of each line. Every line runs with the alias Vusk configured on a small database,
// the books that a mistaken script would reach; no refused line may touch them.
#include "RunDatabase.h"
#include "RunTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace sostavo::test
{
namespace
{

// The books, and an environment whose configured alias Vusk points at them.
class ConfiguredBooks
{
  public:
    ConfiguredBooks()
    {
        // Articles, price list, customers, invoicing and stamp duty each get a use of code 20, the
        // code most lines below ask to replace. A run that reached these books would have
        // something to change in whichever section it was given.
        books.addArticle("A1", txt("20"), num(100), num(120));
        books.addListRow("A1", "L1", num(20), num(100), num(120));
        books.addCustomer("C1", txt("20"));
        books.addInvoicing("D1", txt("20"), txt("20"));
        books.addStamp(txt("20"), txt("20"));
        books.write();
        // Released before the tests take the bytes of the files and start the tool on them.
        books.dm.reset();

        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(QDir(config.path()).mkpath(QStringLiteral("sostavo")));
        // The file is closed, and its text flushed, when ini goes out of scope at the end of the
        // constructor, before a test can start the tool.
        QFile ini(config.filePath(QStringLiteral("sostavo/aliases.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Vusk]\nPath=" + books.dir.path().toUtf8() + "\n");
        // Changes this copy of the environment, not that of the test process. A tool run sees the
        // alias when the copy is passed to runTool.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    }

    RunDatabase books;
    // Deleted with the object, so a ConfiguredBooks has to outlive the runs that use its
    // environment.
    QTemporaryDir config;
    // Starts from the system's variables, so the tool keeps whatever else it needs to start. As a
    // member initializer it is ready before the constructor's body adds to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Covers the lines that stop at the options: help, which succeeds, and the refused ones, which
// give status 2. Either way the usage text is shown.
TEST(SostavoRunCommandLine, EachLineGetsItsExitStatusAndAnItalianText)
{
    ConfiguredBooks configured;
    // Taken before the first line runs and compared after the last one, so a single check covers
    // the whole table.
    const auto before = configured.books.allFileBytes();
    const QTemporaryDir elsewhere; // an empty folder: a line that ran would fail on it with status 1
    const QString d = elsewhere.path();
    // A valid pair of codes, added to many lines so that the codes are not what gets them refused.
    const QStringList codes{"--old", "20", "--new", "22"};

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* text; // expected on stdout for status 0, on stderr otherwise
    };
    // Some lines lack more than the fault they are named for: the one with an empty --old names no
    // section either. The expected text therefore also settles which fault is told. The malformed
    // --decimals values are refused even where no recomputation was asked for, and 99999999999 is
    // larger than a 32-bit integer can hold (2147483647).
    const Case cases[] = {
        {"no arguments", {}, 2, "Uso:"},
        {"help", {"--help"}, 0, "Dati_Fatturazione"},
        {"help, short form", {"-h"}, 0, "Bolli"},
        {"help on pairs", {"--help"}, 0, "--pair VECCHIO:NUOVO"},
        {"the former full help", {"--help-all"}, 2, "Opzione sconosciuta: \"--help-all\""},
        {"unknown option", QStringList{"--db", d} + codes + QStringList{"--articoli"}, 2, "\"--articoli\""},
        {"unknown short option", {"-x"}, 2, "Opzione sconosciuta: \"-x\""},
        {"a word that is no option", QStringList{"--db", d} + codes + QStringList{"customers"}, 2,
         "inatteso"},
        {"empty --db", QStringList{"--db", ""} + codes + QStringList{"--customers"}, 2, "--db è vuoto"},
        {"empty --db=", QStringList{"--db="} + codes + QStringList{"--customers"}, 2, "--db è vuoto"},
        {"blank --db", QStringList{"--db", "  "} + codes + QStringList{"--customers"}, 2, "--db è vuoto"},
        {"--db followed by an option (an unset variable)",
         QStringList{"--db"} + codes + QStringList{"--customers"}, 2, "Manca il valore dell'opzione --db"},
        {"no --db", codes + QStringList{"--customers"}, 2, "Manca l'opzione --db"},
        {"no --old", {"--db", d, "--new", "22", "--customers"}, 2, "Manca l'opzione --old"},
        {"no --new", {"--db", d, "--old", "20", "--customers"}, 2, "Manca l'opzione --new"},
        {"empty code", {"--db", d, "--old", "", "--new", "22"}, 2, "--old è vuoto"},
        {"a pair without its colon",
         {"--db", d, "--pair", "20"},
         2,
         "Valore \"20\" non ammesso per --pair: indicare il codice da sostituire e quello nuovo"},
        {"a pair of three codes",
         {"--db", d, "--pair", "20:22", "--pair", "20:22:23"},
         2,
         "Valore \"20:22:23\" non ammesso per --pair"},
        {"a pair without its old code", {"--db", d, "--pair", ":22"}, 2, "manca il codice da sostituire"},
        {"a pair with a blank new code", {"--db", d, "--pair=20: "}, 2, "manca il codice nuovo"},
        {"an empty pair", {"--db", d, "--pair", "20:22", "--pair", ""}, 2, "--pair è vuoto"},
        {"a pair followed by an option",
         {"--db", d, "--pair", "--customers"},
         2,
         "Manca il valore dell'opzione --pair"},
        {"pairs with --old",
         {"--db", d, "--pair", "20:22", "--old", "21"},
         2,
         "Le opzioni --pair e --old non si usano insieme"},
        {"--new with pairs",
         {"--db", d, "--new", "22", "--pair", "20:22"},
         2,
         "Le opzioni --pair e --new non si usano insieme"},
        {"a kept-run command with a pair",
         {"--db", d, "--undo", "--pair", "20:22"},
         2,
         "--undo si usa solo con --db: togliere --pair"},
        {"--conferma with a run", QStringList{"--db", d} + codes + QStringList{"--customers", "--conferma"},
         2, "L'opzione --conferma si usa solo con --archivia."},
        {"--conferma with --undo",
         {"--db", d, "--undo", "--conferma"},
         2,
         "L'opzione --conferma si usa solo con --archivia."},
        {"repeated option", QStringList{"--db", d, "--db", d} + codes, 2, "più volte"},
        {"value given to a tick", QStringList{"--db", d} + codes + QStringList{"--articles=si"}, 2,
         "non vuole"},
        {"unknown mode",
         QStringList{"--db", d} + codes +
             QStringList{"--gross-articles", "--mode", "netto", "--decimals", "2"},
         2, "net, separation o keep-gross"},
        {"help on leaving blank gross prices", {"--help"}, 0, "--salta-ivato-vuoto con --mode keep-gross"},
        {"leaving blank gross prices without keeping them",
         QStringList{"--db", d} + codes +
             QStringList{"--articles", "--gross-articles", "--mode", "net", "--decimals", "2",
                         "--salta-ivato-vuoto"},
         2, "L'opzione --salta-ivato-vuoto si usa solo con --mode keep-gross"},
        {"leaving blank gross prices without recomputing them",
         QStringList{"--db", d} + codes + QStringList{"--articles", "--salta-ivato-vuoto"}, 2,
         "L'opzione --salta-ivato-vuoto si usa solo con --mode keep-gross"},
        {"recomputation without mode",
         QStringList{"--db", d} + codes + QStringList{"--articles", "--gross-articles", "--decimals", "2"}, 2,
         "richiede --mode"},
        {"recomputation without decimals",
         QStringList{"--db", d} + codes + QStringList{"--lists", "--gross-lists", "--mode", "net"}, 2,
         "richiede --decimals"},
        {"decimals that are no number",
         QStringList{"--db", d} + codes +
             QStringList{"--articles", "--gross-articles", "--mode", "net", "--decimals", "abc"},
         2, "Valore \"abc\" non ammesso per --decimals: indicare un numero intero"},
        {"decimals with a comma, without recomputation",
         QStringList{"--db", d} + codes + QStringList{"--customers", "--decimals", "2,5"}, 2,
         "Valore \"2,5\" non ammesso per --decimals"},
        {"decimals with a point", QStringList{"--db", d} + codes + QStringList{"--decimals=2.0"}, 2,
         "Valore \"2.0\" non ammesso per --decimals"},
        {"decimals followed by a blank", QStringList{"--db", d} + codes + QStringList{"--decimals", "2 "}, 2,
         "Valore \"2 \" non ammesso per --decimals"},
        {"decimals beyond any integer of the window",
         QStringList{"--db", d} + codes + QStringList{"--decimals", "99999999999"}, 2,
         "Valore \"99999999999\" non ammesso per --decimals"},
        {"recover without --db", {"--recover"}, 2, "Manca l'opzione --db"},
        {"two commands on kept runs", {"--db", d, "--undo", "--history"}, 2, "--undo e --history"},
        {"a kept-run command with a code", {"--db", d, "--recover", "--old", "20"}, 2, "solo con --db"},
        {"a kept-run command with a section", {"--db", d, "--history", "--customers"}, 2, "solo con --db"},
        {"the history previewed",
         {"--db", d, "--history", "--dry-run"},
         2,
         "--history si usa solo con --db e --changes: togliere --dry-run"},
        {"a change list of an undo",
         {"--db", d, "--undo", "--changes", d + "/x.tsv"},
         2,
         "--undo si usa solo con --db: togliere --changes"},
        {"empty --changes", QStringList{"--db", d} + codes + QStringList{"--changes", ""}, 2,
         "--changes è vuoto"},
        {"--changes followed by an option",
         QStringList{"--db", d} + codes + QStringList{"--changes", "--dry-run"}, 2,
         "Manca il valore dell'opzione --changes"},
        {"a password given as an argument",
         QStringList{"--db", d} + codes + QStringList{"--password=segreta"}, 2,
         "La password non si scrive sulla riga di comando"},
        {"a password file for setting a journal aside",
         {"--db", d, "--archivia", "x", "--password-file", d + "/password.txt"},
         2,
         "L'opzione --archivia non legge tabelle: togliere --password-file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The configured environment matters most for the lines without --db: the alias is within
        // reach, and they must still be refused rather than fall back on it.
        const ToolResult result = runTool(c.arguments, configured.environment);

        EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
        // Help goes to standard output and refusals to standard error; the other stream must stay
        // empty, so that a script can tell them apart.
        const QString& shown = c.exitCode == 0 ? result.out : result.err;
        const QString& silent = c.exitCode == 0 ? result.err : result.out;
        // The texts are fragments, so a case holds as long as the telling part of the message
        // stays.
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.text))) << shown.toStdString();
        // The usage text accompanies a refused line as well as the help. Errors of a line that was
        // accepted come without it, which the tests below rely on.
        EXPECT_TRUE(shown.contains(QStringLiteral("Uso:"))) << shown.toStdString();
        EXPECT_TRUE(silent.isEmpty()) << silent.toStdString();
    }
    EXPECT_EQ(configured.books.allFileBytes(), before);
}

// The lines are well formed here and the folder is what fails. Each command must give the same
// message, whatever it would have done next.
TEST(SostavoRunCommandLine, AFolderThatIsMissingOrNoFolderIsToldAsTheDbOptionBeforeAnythingElse)
{
    ConfiguredBooks configured;
    const auto before = configured.books.allFileBytes();
    const QTemporaryDir elsewhere;
    // Just a path: nothing is created there.
    const QString missing = elsewhere.filePath(QStringLiteral("mancante"));
    const QString file = elsewhere.filePath(QStringLiteral("tabelle.txt"));
    {
        // The inner scope closes the file before the tool looks at it. Opening it for writing is
        // enough to create it, empty.
        QFile plain(file);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
#ifndef Q_OS_WIN // QFile::link makes a shortcut on Windows, which is no spelling of a file
    // The link exists and leads to a file, so it must be told as no folder, under the name the
    // user typed and not that of its target.
    const QString linkToFile = elsewhere.filePath(QStringLiteral("collegamento"));
    ASSERT_TRUE(QFile::link(file, linkToFile));
#endif

    // A run, its preview and the commands on kept runs. The last one also names a change list,
    // which must not be created when the folder is refused.
    const QStringList commands[] = {
        {"--old", "20", "--new", "22", "--customers"},
        {"--old", "20", "--new", "22", "--customers", "--dry-run"},
        {"--recover"},
        {"--undo"},
        {"--history"},
        {"--history", "--changes", elsewhere.filePath(QStringLiteral("modifiche.tsv"))},
    };
    struct Case {
        const char* name;
        QString folder;
        // The whole of standard error, line end included, not a fragment as in the table of the
        // first test.
        QString error;
    };
    // Messages show paths with the system's own separators, so the expected ones are converted
    // likewise. On Unix this changes nothing, which is why the link case does without it.
    const Case cases[] = {
        {"a missing folder", missing,
         QStringLiteral("La cartella \"%1\" indicata con --db non esiste.\n")
             .arg(QDir::toNativeSeparators(missing))},
        {"a file", file,
         QStringLiteral("Il percorso \"%1\" indicato con --db non è una cartella.\n")
             .arg(QDir::toNativeSeparators(file))},
#ifndef Q_OS_WIN
        {"a link to a file", linkToFile,
         QStringLiteral("Il percorso \"%1\" indicato con --db non è una cartella.\n").arg(linkToFile)},
#endif
    };
    for (const Case& c : cases) {
        for (const QStringList& command : commands) {
            // Names both the folder and the command, since each folder is tried with all six
            // commands.
            SCOPED_TRACE(c.name + (u' ' + command.join(u' ')).toStdString());
            const ToolResult result =
                runTool(QStringList{"--db", c.folder} + command, configured.environment);
            // Status 1 and not 2: the options were accepted, and the failure lies in what they
            // point to.
            EXPECT_EQ(result.exitCode, 1);
            // Equality also rules out the usage text and the "sostavo-run: " that precedes option
            // errors.
            EXPECT_EQ(result.err, c.error);
            EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        }
    }
    // The history that was asked for a change list must have stopped before opening it for
    // writing.
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("modifiche.tsv"))));
    EXPECT_EQ(configured.books.allFileBytes(), before);
}

// The counterpart of the refusals above: --db with one of these commands is a complete line and
// needs no codes or sections.
TEST(SostavoRunCommandLine, TheCommandsOnKeptRunsAreAcceptedWithTheFolderAlone)
{
    ConfiguredBooks configured;
    const auto before = configured.books.allFileBytes();
    const QTemporaryDir elsewhere;
    for (const char* command : {"--recover", "--undo", "--history"}) {
        SCOPED_TRACE(command);
        const ToolResult result = runTool({"--db", elsewhere.path(), command}, configured.environment);
        // How each command ends on an empty folder is left open; status 2, a refused line, is what
        // must not come back.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode;
        // The usage text would show that the line was refused for its options.
        EXPECT_FALSE(result.err.contains(QStringLiteral("Uso:"))) << result.err.toStdString();
    }
    EXPECT_EQ(configured.books.allFileBytes(), before);
}

// The place of the journals depends on the environment, so the tool must find it unusable before
// it touches the tables, even for commands that would merely read.
TEST(SostavoRunCommandLine, AJournalFolderThatIsNoAbsolutePathRefusesEveryCommandBeforeAnyWrite)
{
    ConfiguredBooks configured;
    const auto before = configured.books.allFileBytes();
    struct Case {
        const char* what;
        // Spoils the copy of the environment it is given, for one run.
        std::function<void(QProcessEnvironment&)> set;
        const char* says;
    };
    const std::vector<Case> cases{
#ifndef Q_OS_WIN // Windows has no HOME to miss: the data location comes from the system
        {"no HOME",
         [](QProcessEnvironment& environment) {
             // Both variables have to go. HOME serves as the base of the data folder when
             // XDG_DATA_HOME is missing, so one inherited from the system would hide the lack of
             // HOME.
             environment.remove(QStringLiteral("HOME"));
             environment.remove(QStringLiteral("XDG_DATA_HOME"));
         },
         "La variabile d'ambiente HOME non è impostata"},
#endif
        {"a relative XDG_DATA_HOME",
         [](QProcessEnvironment& environment) {
             // A relative path would depend on the folder the tool was started from. The expected
             // outcome is a refusal that quotes the value, not a silent return to the default
             // place.
             environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("dati/relativi"));
         },
         "XDG_DATA_HOME (\"dati/relativi\") non è un percorso assoluto"},
    };
    // The books themselves this time, not an empty folder: the command with codes has article A1
    // to change from 20 to 22, so a write made too early would show.
    const QString folder = configured.books.dir.path();
    for (const Case& c : cases) {
        for (const QStringList& command :
             {QStringList{"--old", "20", "--new", "22", "--articles"}, QStringList{"--undo"},
              QStringList{"--recover"}, QStringList{"--history"}}) {
            SCOPED_TRACE(std::string(c.what) + " " + command.join(u' ').toStdString());
            // A fresh copy for each run, so that what one case removes or sets does not carry over
            // to the next.
            QProcessEnvironment environment = configured.environment;
            c.set(environment);
            const ToolResult result = runTool(QStringList{"--db", folder} + command, environment);
            EXPECT_EQ(result.exitCode, 1);
            // The message may say more than this; the part that names the variable at fault is
            // what counts.
            EXPECT_THAT(result.err.toStdString(), ::testing::HasSubstr(c.says));
            // Checked after each command, so that a failure names the one that wrote. Comparing
            // inside EXPECT_TRUE keeps the contents of the files out of the failure message.
            EXPECT_TRUE(configured.books.allFileBytes() == before);
        }
    }
}

} // namespace
} // namespace sostavo::test
