// Start-up as the user meets it: the program's command line, its icon, and the first start on a
// computer whose alias file names no folder yet.
#include "UiTestSupport.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "run/RunTool.h"
#include "ui/FirstStart.h"
#include "ui/WindowLook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

namespace sostavo::test
{
namespace
{

// One start of the program and what it must answer. A text for stdout must match from the first
// character, while one for stderr may sit anywhere in the output.
struct CommandLineCase {
    QStringList arguments;
    int exitCode;
    QByteArray text; // printed on stdout for exit code 0 (from its start), on stderr otherwise
};

// Each row starts the real program as a separate process, so the exit code and both streams are
// checked as a shell would receive them.
TEST(ProgramCommandLine, HelpAndVersionPrintWithoutADisplayAndAnythingElseIsRefused)
{
    // SOSTAVO_VERSION has to be a plain string literal, since the three pieces are joined at
    // compile time. The closing newline makes a version with something appended to it fail the
    // comparison.
    const QString version = QStringLiteral("sostavo " SOSTAVO_VERSION "\n");
    const QByteArray help = "Uso: sostavo [--help | --version]\n";
    const QByteArray unknown = "sostavo: opzione sconosciuta ";
    // The third row fixes a precedence: --help is answered even when an unknown option stands
    // before it. A bare word such as "cartella" is refused like an option.
    const CommandLineCase cases[] = {
        {{"--help"}, 0, help},
        {{"-h"}, 0, help},
        {{"--bogus", "--help"}, 0, help},
        {{"--version"}, 0, version.toUtf8()},
        {{"-v"}, 0, version.toUtf8()},
        {{"--bogus"}, 2, unknown + "\"--bogus\"\nPer l'elenco delle opzioni: sostavo --help\n"},
        {{"cartella"}, 2, unknown + "\"cartella\"\n"},
        // Qt's own options are Qt's: the one refused is the one after them.
        {{"-style", "fusion", "--bogus"}, 2, unknown + "\"--bogus\"\n"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The child keeps the rest of the test's environment; removing just the display variables
        // means that a start needing a screen cannot borrow the developer's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(display));
        // Only a refusal gets as far as the application object, which needs a platform.
        if (c.exitCode == 0)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        else
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const ToolResult result =
            runProgram(QStringLiteral(SOSTAVO_WINDOW_PROGRAM), c.arguments, environment);
        EXPECT_EQ(result.exitCode, c.exitCode);
        const QString text = QString::fromUtf8(c.text);
        if (c.exitCode == 0) {
            EXPECT_TRUE(result.out.startsWith(text)) << result.out.toStdString();
            // An empty stderr also shows that Qt never complained about the platform name, which
            // is what building the application object would bring about here.
            EXPECT_EQ(result.err, "");
        } else {
            // A refusal must keep stdout empty, so that a script capturing the output does not
            // take the message for an answer.
            EXPECT_EQ(result.out, "");
            // After whatever Qt itself has to say about the environment.
            EXPECT_TRUE(result.err.contains(text)) << result.err.toStdString();
        }
    }
}

TEST(ProgramIcon, TheWindowShowsTheProgramsOwnIcon)
{
    TVMainMenu window;
    const QIcon icon = window.windowIcon();
    // A null icon stops the test here, because its list of sizes would say nothing useful.
    ASSERT_FALSE(icon.isNull());
    // The picture built into the program, not a theme's or Qt's own.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    // Loading the resource by its path fails on its own if the picture was not linked in or cannot
    // be decoded.
    EXPECT_FALSE(QImage(QStringLiteral(":/sostavo/sostavo.png")).isNull());
}

// Each main window open on the computer has its number, so that the next one opens beside it; a
// number is free again once its program has ended, even without having tidied up.
TEST(WindowNumbers, ASecondWindowOpensBesideTheFirstOneAndAFreedNumberIsTakenAgain)
{
    const QTemporaryDir marks;
    WindowNumber first = takeWindowNumber(marks.path());
    EXPECT_EQ(first.number, 0);
    ASSERT_NE(first.mark, nullptr);
    const WindowNumber second = takeWindowNumber(marks.path());
    EXPECT_EQ(second.number, 1);
    first.mark.reset();
    EXPECT_EQ(takeWindowNumber(marks.path()).number, 0);
    // The mark of a program that died: its number is free. (A mark as this program writes it, with
    // a process that is not there.)
    {
        QLockFile model(marks.path() + QStringLiteral("/modello.lock"));
        ASSERT_TRUE(model.tryLock(0));
        QFile written(model.fileName());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = written.readAll().split('\n');
        written.close();
        model.unlock();
        lines[0] = "2147483000"; // no such process
        QFile dead(marks.path() + QStringLiteral("/finestra-0.lock"));
        ASSERT_TRUE(dead.open(QIODevice::WriteOnly));
        dead.write(lines.join('\n'));
    }
    EXPECT_EQ(takeWindowNumber(marks.path()).number, 0);

    TVMainMenu firstWindow;
    TVMainMenu secondWindow;
    placeMainWindow(firstWindow, 0);
    placeMainWindow(secondWindow, 1);
    EXPECT_EQ(secondWindow.pos() - firstWindow.pos(), QPoint(24, 24));
    const QRect screen = firstWindow.screen()->availableGeometry();
    for (const int number : {0, 1, 15}) {
        placeMainWindow(secondWindow, number);
        EXPECT_TRUE(screen.contains(QRect(secondWindow.pos(), secondWindow.size()))) << number;
    }
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

// The ASSERT macros return from the function they stand in, so it must be void; a failure here is
// recorded but does not by itself stop the calling test.
void writeText(const QString& path, const QString& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The file is closed when it goes out of scope, so the text is on disk before the caller reads
    // it back.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The user's answer to one folder dialog: the folder with the tables, a folder without any, or no
// folder at all.
enum class Pick { Tables, EmptyFolder, Cancel };

// One first start. The picks are given in the order the dialogs appear, and the kinds of box in
// the order they are shown. A null "after" also means that the call must report nothing saved.
struct FirstStartCase {
    const char* what;
    const char* before; // the alias file before (nullptr: none)
    std::vector<Pick> picks;
    std::vector<ShownBox::Kind> shown;
    const char* after; // the alias file after (nullptr: as before); %1 is the tables' folder
};

TEST(FirstStart, WithoutAFolderForTheAliasTheUserChoosesOneThatHoldsTheTables)
{
    using Kind = ShownBox::Kind;
    // The row with "[vusk]" shows how an existing file is edited: the section is found whatever
    // its case, its empty Path is filled in place, the comment and the \r\n endings stay, and the
    // last line gains the ending it lacked. Without such a section, a new one follows after a
    // blank line.
    const FirstStartCase cases[] = {
        {"no alias file", nullptr, {Pick::Tables}, {Kind::Information}, "[Vusk]\nPath=\"%1\"\n"},
        {"a wrong folder, then the right one",
         nullptr,
         {Pick::EmptyFolder, Pick::Tables},
         {Kind::Error, Kind::Information},
         "[Vusk]\nPath=\"%1\"\n"},
        {"a wrong folder, then cancelled",
         nullptr,
         {Pick::EmptyFolder, Pick::Cancel},
         {Kind::Error},
         nullptr},
        {"cancelled at once", nullptr, {Pick::Cancel}, {}, nullptr},
        {"other aliases and a Vusk without a folder",
         "; cartelle del gestionale\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[vusk]\r\nPath=\r\nNota=x",
         {Pick::Tables},
         {Kind::Information},
         "; cartelle del "
         "gestionale\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[vusk]\r\nPath=\"%1\"\r\nNota=x\r\n"},
        {"other aliases only",
         "[Altro]\nPath=/srv/altro\n",
         {Pick::Tables},
         {Kind::Information},
         "[Altro]\nPath=/srv/altro\n\n[Vusk]\nPath=\"%1\"\n"},
        {"a folder already given", "[Vusk]\nPath=/srv/dati\n", {}, {}, nullptr},
        {"a folder that is missing is still a folder given", "[VUSK]\nPath=manca\n", {}, {}, nullptr},
        {"an alias file that cannot be read is left to the window",
         "[Vusk]\nPath /srv/dati\n",
         {},
         {},
         nullptr},
    };
    for (const FirstStartCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigHome home;
        // Asked for after ConfigHome has redirected the configuration folder, so the path lies in
        // the temporary one.
        const QString iniFile = aliasFile();
        // A folder with every table, under a name that a comma, a semicolon or a hash would cut
        // short unquoted.
        UiDatabase db;
        db.write();
        overrideAlias(QStringLiteral("Vusk"), QString());
        const QString tables = db.path() + QStringLiteral("/dati, ditta; è #1");
        ASSERT_TRUE(QDir().mkpath(tables));
        // The tables are moved, not copied, so the folder they were written to no longer holds
        // them and the chosen one is the place to find them.
        for (const QString& name : QDir(db.path()).entryList({QStringLiteral("*.DB")}, QDir::Files))
            ASSERT_TRUE(QFile::rename(db.path() + u'/' + name, tables + u'/' + name));
        const QTemporaryDir empty;
        if (c.before)
            writeText(iniFile, QString::fromUtf8(c.before));
        const QString before = readText(iniFile);

        FakePrompter prompter;
        std::size_t asked = 0;
        // Once the picks run out the answer is Cancel: a call that keeps asking then comes to an
        // end, and the count below reports the extra question instead of the test hanging.
        prompter.onFolder = [&](const QString& caption) {
            EXPECT_EQ(caption, "Scegliere la cartella delle tabelle del gestionale");
            const Pick pick = asked < c.picks.size() ? c.picks[asked] : Pick::Cancel;
            ++asked;
            return pick == Pick::Tables ? tables : pick == Pick::EmptyFolder ? empty.path() : QString();
        };
        const bool saved = offerTablesFolder(prompter, TDMTutto().tableNames());

        // Catches a dialog too many as well as one too few. A wrong folder followed by the right
        // one must give 2, and a folder already given 0.
        EXPECT_EQ(asked, c.picks.size());
        std::vector<Kind> kinds;
        for (const ShownBox& box : prompter.shown)
            kinds.push_back(box.kind);
        EXPECT_EQ(kinds, c.shown);
        EXPECT_EQ(readText(iniFile),
                  c.after ? QString::fromUtf8(c.after).replace(QStringLiteral("%1"), tables) : before);
        EXPECT_EQ(saved, c.after != nullptr);
        if (saved) {
            // Reading the alias back proves that the quoting written to the file survives the
            // comma, semicolon and hash in the folder's name.
            EXPECT_EQ(resolveAlias(QStringLiteral("Vusk")), tables);
            EXPECT_TRUE(prompter.shown.back().text.contains(QDir::toNativeSeparators(iniFile)));
        }
        // The refusal names the folder that was picked and lists all seven tables, since the empty
        // folder has none of them.
        if (!prompter.errors().empty()) {
            EXPECT_EQ(
                prompter.errors().front(),
                QStringLiteral("La cartella \"%1\" non contiene le tabelle del gestionale (mancano: "
                               "tabcodiva.DB, mgart.DB, MGLis.DB, CGAna.DB, Dati_Fatturazione.DB, "
                               "Bolli.DB, tabgenerale.DB). Scegliere la cartella che contiene i file .DB.")
                    .arg(QDir::toNativeSeparators(empty.path())));
        }
    }
}

// missingTables must ignore case when it looks for a file, yet report what is missing in the
// spelling and order of the names it was given.
TEST(FirstStart, AFolderMustHoldEveryTableWhateverTheCaseOfTheirNames)
{
    const QStringList names = TDMTutto().tableNames();
    struct Case {
        QStringList files;
        QStringList missing;
    };
    // In the last row the .PX and .MB files do not stand in for mgart.DB. Bolli.DB alone is found,
    // so six of the seven names come back.
    const Case cases[] = {
        {names, {}},
        {{"TABCODIVA.DB", "MGART.DB", "mglis.db", "CGANA.DB", "DATI_FATTURAZIONE.DB", "BOLLI.DB",
          "TABGENERALE.DB"},
         {}},
        {{"tabcodiva.DB", "mgart.DB", "MGLis.DB", "CGAna.DB", "Dati_Fatturazione.DB", "tabgenerale.DB"},
         {"Bolli.DB"}},
        {{"mgart.PX", "mgart.MB", "Bolli.DB"},
         {"tabcodiva.DB", "mgart.DB", "MGLis.DB", "CGAna.DB", "Dati_Fatturazione.DB", "tabgenerale.DB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(u' ').toStdString());
        const QTemporaryDir folder;
        for (const QString& name : c.files) {
            QFile file(folder.path() + u'/' + name);
            // Opening for writing creates an empty file, which is enough: the check goes by names,
            // not by contents.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(missingTables(folder.path(), names), c.missing);
    }
    // A folder named like a table is no table.
    const QTemporaryDir folder;
    // The name matches exactly, so the entry can be turned down just for being a folder.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("mgart.DB")));
    EXPECT_TRUE(missingTables(folder.path(), names).contains(QStringLiteral("mgart.DB")));
}

} // namespace
} // namespace sostavo::test
