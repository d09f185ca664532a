#pragma once
// The command line of sostavo-run, read into a plain value. Written by hand rather than with
// QCommandLineParser, whose help and error texts are English.
//
// Rules: options are words starting with "--" (and "-h"); a value follows its option as the next
// word or after "=" ("--db DIR", "--db=DIR"); a next word starting with "--" is never taken as a
// value, so an unset shell variable ("--db $DIR --old 20") cannot shift the options; an empty
// value, a repeated option (but --pair and --article-list) and any word that is not an option are
// usage errors. --article-list limits the move given just before it (a --pair, or --old/--new).
#include "run/RunOptions.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sostavo::cli
{

// The exit status of sostavo-run.
enum ExitStatus : int {
    ExitDone = 0,    // the run, or the command asked, completed
    ExitRefused = 1, // a check refused it, or an error stopped it
    ExitUsage = 2,   // the command line is wrong: nothing was opened
};

struct CommandLine {
    enum class Command {
        Usage,   // no arguments, or a usage error (error says which)
        Help,    // --help: the usage text on stdout
        Run,     // the replacement run
        Recover, // undo an interrupted run on the folder
        Undo,    // undo the last run on the folder
        History, // list the runs kept for the folder
        Archive, // set one kept journal aside
        // --codes-in-use: the VAT codes the books use, and where
        CodesInUse,
    };
    Command command = Command::Usage;
    QString error; // Usage only: the Italian error line, empty when no arguments were given

    QString folder; // --db, never empty outside Usage and Help

    // Run only: what the window's controls would hold. The moves, in the order given (one from
    // --old and --new, one per --pair), have no descriptions yet: they are looked up once the
    // folder is open, and their lists once the list files are read.
    RunRequest request;
    // By move: the --article-list file that limits it, empty for none.
    std::vector<QString> articleListFiles;
    bool dryRun = false; // --dry-run: every check and decision, nothing written

    // Archive only: the id of the journal, as given, and --conferma: set aside even a journal that
    // can still be recovered or undone.
    QString journalId;
    bool confirmed = false;

    // Run and History: --changes, the file of the change list; empty when not asked.
    QString changesFile;

    // Every command on a folder but --archivia: --password-file, the file whose first line is the
    // master password of protected tables; empty when not given.
    QString passwordFile;
};

// arguments: the words after the program's name.
CommandLine parseCommandLine(const QStringList& arguments);

// The Italian usage text, ending with a newline.
QString usageText();

} // namespace sostavo::cli
