/*
 * Turns the words of the command line into a CommandLine: the command, its folder and its options,
 * or the text of the first error met. parseCommandLine() has readWords() split the words against
 * the Options table into a Given, then hands it to journalCommand() when an option is a command of
 * its own, and to runCommand() otherwise, which has movesOf() build the pairs of codes. Errors
 * travel as text, not as exceptions. Files named by options are passed on by name, not opened
 * here. usageText() gives the help, written by hand and not derived from the table.
 */
#include "CommandLine.h"

#include "CommandLinePasswords.h"

#include "data/Errors.h"
#include "run/RunOptions.h"
#include "run/StrToInt.h"

#include <QHash>

#include <array>

namespace sostavo::cli
{

namespace
{

// The kind decides whether an option takes a value (takesValue()) and which commands accept it
// (the loop in journalCommand()). --codes-in-use is a Journal too, so that it excludes the other
// commands and the options of a run in the same way.
enum class Kind {
    Folder,   // --db
    RunText,  // a value of the run: codes, mode, decimals
    RunTick,  // a tick of the run: sections, recomputations, the preview
    Journal,  // a command on the folder's kept runs
    Archive,  // --archivia ID: a command on one kept journal
    Changes,  // --changes: the change list of a run, or of the last kept one with --history
    Confirm,  // --conferma: with --archivia, for a journal that can still be recovered or undone
    Password, // --password-file: where protected tables' password is read from
};

struct Option {
    const char* name;
    Kind kind;
};

// Names stand without their dashes and are matched exactly, case included. A new entry needs more
// than its line here: journalCommand() or runCommand() must read it with has() or value(),
// otherwise it is accepted and has no effect, and usageTemplate() must describe it.
constexpr std::array Options{
    Option{"db", Kind::Folder},
    Option{"old", Kind::RunText},
    Option{"new", Kind::RunText},
    Option{"pair", Kind::RunText},
    Option{"article-list", Kind::RunText},
    Option{"articles", Kind::RunTick},
    Option{"lists", Kind::RunTick},
    Option{"customers", Kind::RunTick},
    Option{"gross-articles", Kind::RunTick},
    Option{"gross-lists", Kind::RunTick},
    Option{"mode", Kind::RunText},
    Option{"salta-ivato-vuoto", Kind::RunTick},
    Option{"decimals", Kind::RunText},
    Option{"dry-run", Kind::RunTick},
    Option{"changes", Kind::Changes},
    Option{"recover", Kind::Journal},
    Option{"undo", Kind::Journal},
    Option{"history", Kind::Journal},
    Option{"archivia", Kind::Archive},
    Option{"conferma", Kind::Confirm},
    Option{"codes-in-use", Kind::Journal},
    Option{"password-file", Kind::Password},
};

// Null when no entry has this name. readWords() stops with an error on such a name, so the
// functions that run after it look up the names in Given without testing for null.
const Option* findOption(const QString& name)
{
    for (const Option& option : Options) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// The kinds left out (RunTick, Journal, Confirm) are ticks: readWords() refuses a value written
// after "=" for them and does not take the next word.
bool takesValue(Kind kind)
{
    return kind == Kind::Folder || kind == Kind::RunText || kind == Kind::Changes || kind == Kind::Archive ||
           kind == Kind::Password;
}

// The other fields keep their defaults, so nothing read before the error reaches the caller. The
// text can be empty: parseCommandLine() passes an empty one when there are no words at all.
CommandLine usageError(const QString& error)
{
    CommandLine line;
    line.error = error;
    return line;
}

// The options given, in their order, with their values (empty for ticks).
struct Given {
    // A repeated --pair or --article-list appears here once for each time it was given.
    QStringList names;
    // Holds one value per name: for a repeated --pair or --article-list the last one replaces
    // those before it, so their values have to be read from moves.
    QHash<QString, QString> values;
    // Every --pair, --old, --new and --article-list, in order, with its value: a list limits the
    // move given just before it.
    QList<std::pair<QString, QString>> moves;
    // Works for ticks too, since they are stored with an empty value.
    bool has(const char* name) const { return values.contains(QLatin1String(name)); }
    // Empty when the option was not given. readWords() refuses blank values, so for an option that
    // takes a value an empty result means just that.
    QString value(const char* name) const { return values.value(QLatin1String(name)); }
};

// Reads the words into options and values; the first error found is returned in error.
Given readWords(const QStringList& words, QString& error)
{
    Given given;
    // The index also moves inside the loop, when an option takes the next word as its value. The
    // test on error ends the reading after the first mistake.
    for (qsizetype i = 0; i < words.size() && error.isEmpty(); ++i) {
        const QString& word = words[i];
        // Values are consumed together with their option, so a word met here without "--" belongs
        // to none. A single dash, as in "-x", is told as an unknown option, other words as stray
        // arguments.
        if (!word.startsWith(QLatin1String("--"))) {
            error = word.startsWith(QLatin1Char('-'))
                        ? QStringLiteral("Opzione sconosciuta: \"%1\".").arg(word)
                        : QStringLiteral("Argomento inatteso: \"%1\" (ogni valore segue la sua opzione, "
                                         "per esempio --db CARTELLA).")
                              .arg(word);
            break;
        }
        // Only the first "=" separates: "--db=/a=b" has it at position 4, so the name is the 2
        // characters after the dashes, "db", and the value is "/a=b". Without "=" the length -1
        // takes the rest of the word.
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
        const Option* option = findOption(name);
        // Tested before the unknown options, because "password" is not in Options and would get
        // the general message. The name is already cut at "=", so both ways of writing the value
        // end here.
        if (name == QLatin1String("password")) {
            // Its value is never repeated, nor taken: it would stay in the shell's history and in the
            // list of the running programs.
            error = QStringLiteral("La password non si scrive sulla riga di comando: metterla nella prima "
                                   "riga di un file e indicare --password-file FILE, oppure avviare il "
                                   "comando da un terminale, che la chiede.");
            break;
        }
        if (!option) {
            error = QStringLiteral("Opzione sconosciuta: \"--%1\".").arg(name);
            break;
        }
        // These two may come several times because each one belongs to a move of its own; any
        // other option given twice is refused, ticks included.
        const bool repeatable = name == QLatin1String("pair") || name == QLatin1String("article-list");
        if (given.values.contains(name) && !repeatable) {
            error = QStringLiteral("L'opzione --%1 è indicata più volte.").arg(name);
            break;
        }
        QString value;
        if (!takesValue(option->kind)) {
            if (equals >= 0)
                error = QStringLiteral("L'opzione --%1 non vuole un valore.").arg(name);
        } else if (equals >= 0) {
            value = word.mid(equals + 1);
        } else if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1String("--"))) {
            // Reached only when the next word does not start with "--", so "--db --undo" is told
            // as a value left out and does not name a folder "--undo". A single dash is accepted,
            // as in "--decimals -1"; a value that starts with "--" can be given only with "=".
            value = words[++i];
        } else {
            error = QStringLiteral("Manca il valore dell'opzione --%1.").arg(name);
        }
        // Covers both forms, "--db=" and a next word of blanks only. The trimming serves the test
        // alone: the value is kept as typed.
        if (error.isEmpty() && takesValue(option->kind) && value.trimmed().isEmpty())
            error = QStringLiteral("Il valore dell'opzione --%1 è vuoto.").arg(name);
        // Also done when error has just been set; parseCommandLine() then drops the whole Given.
        given.names << name;
        given.values.insert(name, value);
        // --old and --new are recorded here for their position only: movesOf() takes their codes
        // from values, and uses this entry to know that an --article-list comes after them.
        if (repeatable || name == QLatin1String("old") || name == QLatin1String("new"))
            given.moves.append({name, value});
    }
    return given;
}

QString missing(const char* name)
{
    return QStringLiteral("Manca l'opzione --%1.").arg(QLatin1String(name));
}

// Needs at least one Journal or Archive option among the names, which parseCommandLine() has
// verified: journal[0] is read without a test. The command is that option, and the others are
// accepted or refused according to it.
CommandLine journalCommand(const Given& given)
{
    QStringList journal;
    for (const QString& name : given.names) {
        if (findOption(name)->kind == Kind::Journal || findOption(name)->kind == Kind::Archive)
            journal << name;
    }
    // Repeats were refused by readWords(), so two entries are two different commands.
    if (journal.size() > 1)
        return usageError(
            QStringLiteral("Le opzioni --%1 e --%2 non si usano insieme.").arg(journal[0], journal[1]));
    const bool history = journal[0] == QLatin1String("history");
    if (given.has("conferma") && journal[0] != QLatin1String("archivia"))
        return usageError(QStringLiteral("L'opzione --conferma si usa solo con --archivia."));
    // Needs its own refusal, like --conferma above, because the loop below looks at the kinds of a
    // run and at --changes and lets these two through.
    if (journal[0] == QLatin1String("archivia") && given.has("password-file"))
        return usageError(
            QStringLiteral("L'opzione --archivia non legge tabelle: togliere --password-file."));
    // Names the first option that does not fit, in the order given. For "--undo --changes F" the
    // message asks to remove --changes; with --history the same option passes.
    for (const QString& name : given.names) {
        const Kind kind = findOption(name)->kind;
        if (kind == Kind::RunText || kind == Kind::RunTick || (kind == Kind::Changes && !history))
            return usageError(history
                                  ? QStringLiteral("L'opzione --history si usa solo con --db e --changes: "
                                                   "togliere --%1.")
                                        .arg(name)
                                  : QStringLiteral("L'opzione --%1 si usa solo con --db: togliere --%2.")
                                        .arg(journal[0], name));
    }
    // Comes after the options that do not fit, so "--undo --articles" without a folder is told
    // about --articles first.
    if (!given.has("db"))
        return usageError(missing("db"));

    CommandLine line;
    line.folder = given.value("db");
    // History is what remains at the end of the chain, so --codes-in-use gets it too until the
    // test below replaces it. A new command of kind Journal needs a branch of its own, or it would
    // run as --history.
    line.command = journal[0] == QLatin1String("recover")    ? CommandLine::Command::Recover
                   : journal[0] == QLatin1String("undo")     ? CommandLine::Command::Undo
                   : journal[0] == QLatin1String("archivia") ? CommandLine::Command::Archive
                                                             : CommandLine::Command::History;
    if (journal[0] == QLatin1String("codes-in-use"))
        line.command = CommandLine::Command::CodesInUse;
    // Trimmed, unlike the folder and the file names. It is empty for the commands other than
    // --archivia, as changesFile is for those other than --history.
    line.journalId = given.value("archivia").trimmed();
    line.confirmed = given.has("conferma");
    line.changesFile = given.value("changes");
    line.passwordFile = given.value("password-file");
    return line;
}

// The moves: one per --pair, or the one of --old and --new, each with the --article-list that
// follows it; false with error set.
bool movesOf(const Given& given, CommandLine& line, QString& error)
{
    // Decides which form is in use; the two cannot be mixed, so from here on either there is one
    // move, already complete, or they are all built from --pair.
    const bool byPairs = given.has("pair");
    if (!byPairs) {
        for (const char* required : {"old", "new"}) {
            if (!given.has(required)) {
                error = missing(required);
                return false;
            }
        }
        // moves and articleListFiles grow together: the file at an index limits the move at the
        // same index, and an empty name means no list. Whatever adds a move must add its file too.
        line.request.moves.push_back({{given.value("old"), given.value("new"), std::nullopt}, {}, {}});
        line.articleListFiles.emplace_back();
    } else {
        for (const char* single : {"old", "new"}) {
            if (given.has(single)) {
                error =
                    QStringLiteral("Le opzioni --pair e --%1 non si usano insieme: indicare ogni coppia di "
                                   "codici con --pair VECCHIO:NUOVO.")
                        .arg(QLatin1String(single));
                return false;
            }
        }
    }
    // With --old and --new it stays 0, the single move added above.
    std::size_t move = 0;   // the move an --article-list limits
    bool moveGiven = false; // a --pair, --old or --new came before it
    // Walks the options in the order typed. "--pair 20:22 --article-list a.txt --pair 10:4" gives
    // move 0 from 20 to 22 with "a.txt", then move 1 from 10 to 4 with an empty file name.
    for (const auto& [name, value] : given.moves) {
        if (name == QLatin1String("article-list")) {
            // Besides refusing a list that limits nothing, this keeps the index below valid: with
            // --pair the vectors are still empty until the first pair is read.
            if (!moveGiven) {
                error =
                    QStringLiteral("L'opzione --article-list va indicata subito dopo la coppia che limita "
                                   "(--pair VECCHIO:NUOVO --article-list FILE, oppure dopo --old e --new).");
                return false;
            }
            // An empty name can stand for "no list yet" because readWords() lets no blank value
            // through.
            if (!line.articleListFiles[move].isEmpty()) {
                error = QStringLiteral("La coppia %1 ha già l'elenco di articoli \"%2\": una sola "
                                       "--article-list per coppia.")
                            .arg(pairText(line.request.moves[move].move), line.articleListFiles[move]);
                return false;
            }
            line.articleListFiles[move] = value;
            continue;
        }
        // Set by --old or --new alone, so "--old 20 --article-list F --new 22" is accepted as
        // well: the move it limits exists already.
        moveGiven = true;
        if (name != QLatin1String("pair"))
            continue;
        // Exactly one ":" is required: "20" gives one part and "20:22:4" three, and both are
        // refused. A code that contains ":" can therefore be given only with --old and --new.
        const QStringList codes = value.split(QLatin1Char(':'));
        if (codes.size() != 2) {
            error = QStringLiteral("Valore \"%1\" non ammesso per --pair: indicare il codice da sostituire e "
                                   "quello nuovo separati da \":\", per esempio --pair 20:22.")
                        .arg(value);
            return false;
        }
        // Both parts exist but may be blank: "20:" fails on side 1 and the message names the new
        // code, ":22" fails on side 0 and names the one to replace.
        for (qsizetype side = 0; side < 2; ++side) {
            if (codes[side].trimmed().isEmpty()) {
                error =
                    QStringLiteral("Valore \"%1\" non ammesso per --pair: manca il codice %2.")
                        .arg(value, side == 0 ? QStringLiteral("da sostituire") : QStringLiteral("nuovo"));
                return false;
            }
        }
        // The codes go in as typed, blanks included: the trimming above is only for the test.
        line.request.moves.push_back({{codes[0], codes[1], std::nullopt}, {}, {}});
        line.articleListFiles.emplace_back();
        // The next --article-list now limits the pair just added.
        move = line.request.moves.size() - 1;
    }
    return true;
}

// Builds the request of a run or of its preview. Options that contradict each other or cannot be
// read are refused here, while sections may all be absent: the request then has its three flags
// false.
CommandLine runCommand(const Given& given)
{
    if (given.has("conferma"))
        return usageError(QStringLiteral("L'opzione --conferma si usa solo con --archivia."));
    if (!given.has("db"))
        return usageError(missing("db"));
    QString error;
    CommandLine line;
    // On failure line may be partly filled, so a new CommandLine with just the error is returned
    // in its place.
    if (!movesOf(given, line, error))
        return usageError(error);
    line.command = CommandLine::Command::Run;
    line.folder = given.value("db");
    RunRequest& request = line.request;
    request.articles = given.has("articles");
    request.priceLists = given.has("lists");
    request.customers = given.has("customers");
    request.recomputeArticlePrices = given.has("gross-articles");
    request.recomputeListPrices = given.has("gross-lists");
    // The window enables its mode buttons while an "Importo ivato" box is ticked.
    request.modeChoice = request.recomputeArticlePrices || request.recomputeListPrices;
    line.dryRun = given.has("dry-run");
    line.changesFile = given.value("changes");
    line.passwordFile = given.value("password-file");

    // Read even when no price is recomputed, so a wrong name is refused in that case too instead
    // of being ignored.
    if (given.has("mode")) {
        const QString mode = given.value("mode");
        request.mode = priceModeNamed(mode);
        if (!request.mode)
            return usageError(
                QStringLiteral("Valore \"%1\" non ammesso per --mode: indicare net, separation o keep-gross.")
                    .arg(mode));
    }
    // Has to follow the reading of --mode, since it tests the mode found there: with "--mode net"
    // the option is refused wherever it stands on the line.
    if (given.has("salta-ivato-vuoto")) {
        if (request.mode != PriceMode::KeepGross)
            return usageError(
                QStringLiteral("L'opzione --salta-ivato-vuoto si usa solo con --mode keep-gross: "
                               "le altre modalità si fermano al primo prezzo vuoto."));
        request.skipBlankGross = true;
    }
    if (given.has("decimals")) {
        // Read as the window reads its decimals box; whether the number suits the run (0 to 10
        // when prices are recomputed) is the run's own check.
        request.decimalsText = given.value("decimals");
        // Called only to see whether it throws. The number is dropped and the request keeps the
        // text, so the run reads it again by itself.
        try {
            (void)strToInt(request.decimalsText);
        } catch (const Error&) {
            return usageError(QStringLiteral("Valore \"%1\" non ammesso per --decimals: indicare un numero "
                                             "intero, i decimali a cui arrotondare (da 0 a 10).")
                                  .arg(request.decimalsText));
        }
    }

    // Rounding to whole euros, or no mode at all, must never be what a forgotten option means.
    if (request.modeChoice) {
        if (!given.has("mode"))
            return usageError(
                QStringLiteral("Il ricalcolo dell'importo ivato (--gross-articles, --gross-lists) "
                               "richiede --mode net, --mode separation oppure --mode keep-gross."));
        // With the test above, a request that has modeChoice set leaves here with both a mode and
        // a text for the decimals.
        if (!given.has("decimals"))
            return usageError(
                QStringLiteral("Il ricalcolo dell'importo ivato (--gross-articles, --gross-lists) "
                               "richiede --decimals, i decimali a cui arrotondare (da 0 a 10)."));
    }
    return line;
}

} // namespace

// The order matters: no words, then help, then the reading of the words, and only then the choice
// of the command, which needs names already found in Options.
CommandLine parseCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return usageError(QString());
    // Looks at the raw words before any is interpreted, so help wins wherever it stands, even
    // beside a wrong option or in the place of a value, as in "--db -h". It cannot wait for
    // readWords(), which would refuse both words as unknown.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        CommandLine line;
        line.command = CommandLine::Command::Help;
        return line;
    }

    QString error;
    const Given given = readWords(arguments, error);
    if (!error.isEmpty())
        return usageError(error);
    // One such option is enough, in any position. "--articles --undo" is thus judged as an undo
    // with an option too many, and not as a run without codes.
    for (const QString& name : given.names) {
        if (findOption(name)->kind == Kind::Journal || findOption(name)->kind == Kind::Archive)
            return journalCommand(given);
    }
    return runCommand(given);
}

namespace
{

// The usage text, with %1 where the lines on protected tables go.
QString usageTemplate()
{
    // The text passes through arg(), so a "%" followed by a digit anywhere else would be taken for
    // a place to fill. Backslashes are doubled for C++: the line on the escapes prints one
    // backslash that becomes two. Limits, modes and exit statuses are repeated here as plain words
    // and must be changed together with the code that applies them.
    return QStringLiteral(
        "Uso:\n"
        "  sostavo-run --db CARTELLA --old CODICE --new CODICE [SEZIONI] [RICALCOLO] [ANTEPRIMA]\n"
        "  sostavo-run --db CARTELLA --pair VECCHIO:NUOVO [--article-list FILE] [--pair ...] [SEZIONI] ...\n"
        "  sostavo-run --db CARTELLA --recover | --undo | --history [--changes FILE]\n"
        "  sostavo-run --db CARTELLA --archivia ID [--conferma]\n"
        "  sostavo-run --db CARTELLA --codes-in-use\n"
        "  (ogni comando tranne --archivia accetta anche --password-file FILE)\n"
        "  sostavo-run --help\n"
        "\n"
        "Sostituisce un codice IVA con un altro nelle tabelle della cartella indicata, come il\n"
        "pulsante \"Elabora\" della finestra, senza chiedere conferma. Prima di iniziare chiudere\n"
        "\"tramelo\" su ogni postazione e fare una copia di backup della cartella.\n"
        "\n"
        "  --db CARTELLA       la cartella delle tabelle (quella dell'alias Vusk); obbligatoria\n"
        "  --old CODICE        il codice IVA da sostituire\n"
        "  --new CODICE        il codice IVA da mettere al suo posto\n"
        "  --pair VECCHIO:NUOVO\n"
        "                      una coppia di codici, al posto di --old e --new; ripetuta, più coppie\n"
        "                      in una sola elaborazione (un solo giornale, un solo annullamento). Ogni\n"
        "                      record cambia al più una volta, secondo il codice che ha all'inizio;\n"
        "                      un codice non può essere da sostituire in due coppie, né nuovo in una\n"
        "                      e da sostituire in un'altra, salvo che le coppie abbiano elenchi di\n"
        "                      articoli senza articoli in comune\n"
        "  --article-list FILE dopo una coppia (--pair, oppure --old e --new): la limita agli articoli\n"
        "                      elencati in FILE che hanno il codice da sostituire, e alle loro righe\n"
        "                      di listino; clienti, dati di fatturazione e bolli restano com'erano.\n"
        "                      FILE è testo: un codice articolo per riga, oppure CSV o testo separato\n"
        "                      da tabulazioni con il codice nella prima colonna o in quella intitolata\n"
        "                      \"Codice\" (UTF-8 o Windows-1252, separatore ; , o tabulazione)\n"
        "\n"
        "Sezioni (senza nessuna si fanno solo i controlli):\n"
        "  --articles          anagrafica articoli (mgart): il codice IVA degli articoli; cambia anche\n"
        "                      i dati di fatturazione (Dati_Fatturazione: IVA delle spese di trasporto\n"
        "                      e di incasso) e i bolli (Bolli: IVA dei bolli e delle spese postali)\n"
        "  --lists             listini clienti (MGLis): l'aliquota IVA delle righe il cui articolo ha\n"
        "                      il codice da sostituire o già il nuovo\n"
        "  --customers         anagrafica clienti (CGAna): il codice IVA di esenzione dei clienti\n"
        "\n"
        "Ricalcolo dell'importo ivato (richiede --mode e --decimals):\n"
        "  --gross-articles    ricalcola il prezzo ivato degli articoli cambiati (con keep-gross il\n"
        "                      prezzo netto)\n"
        "  --gross-lists       ricalcola il prezzo ivato delle righe di listino cambiate (con\n"
        "                      keep-gross il prezzo netto)\n"
        "  --mode net          dall'imponibile: prezzo netto x (1 + nuova aliquota)\n"
        "  --mode separation   scorporo: toglie la vecchia IVA dal prezzo ivato e applica la nuova;\n"
        "                      riscrive il prezzo netto quando differisce\n"
        "  --mode keep-gross   importo ivato invariato: il prezzo ivato resta com'è e il prezzo netto\n"
        "                      diventa prezzo ivato / (1 + nuova aliquota)\n"
        "  --salta-ivato-vuoto con --mode keep-gross: lascia invariati (anche nel codice IVA) i record\n"
        "                      senza prezzo ivato e li elenca, invece di fermarsi al primo\n"
        "  --decimals N        i decimali a cui arrotondare, da 0 a 10\n"
        "\n"
        "Anteprima ed elenco delle modifiche:\n"
        "  --dry-run           anteprima: fa tutti i controlli e tutta l'elaborazione, con gli stessi\n"
        "                      riepiloghi e gli stessi controlli, ma non scrive nulla (né le tabelle né\n"
        "                      il giornale delle modifiche) e non tiene bloccata nessuna tabella; non si\n"
        "                      ferma al primo record che fermerebbe l'elaborazione (un prezzo vuoto che\n"
        "                      il calcolo richiede, un valore fuori misura per il suo campo, un codice\n"
        "                      che la codifica della tabella non può scrivere): li elenca tutti, con\n"
        "                      tabella, record e campo, ed esce con 1. L'elaborazione vera si ferma\n"
        "                      al primo, dicendo dove: i record prima di esso restano modificati e\n"
        "                      --undo li rimette com'erano\n"
        "  --changes FILE      scrive in FILE ogni modifica, una riga per campo cambiato, nell'ordine\n"
        "                      dell'elaborazione (con --dry-run, quelle che farebbe). FILE è testo\n"
        "                      UTF-8 separato da tabulazioni, con una riga di intestazione: tabella,\n"
        "                      chiave del record (Campo=valore, separati da \";\"; per una tabella\n"
        "                      senza chiave \"n. N\", il record N nell'ordine del file), campo, valore\n"
        "                      precedente, valore nuovo. Numeri con il punto decimale, campo vuoto\n"
        "                      senza testo; in un testo \\ diventa \\\\, la tabulazione \\t, gli a capo\n"
        "                      \\n e \\r. FILE è sostituito solo alla fine: un'elaborazione rifiutata lo\n"
        "                      lascia com'era. Non può stare nella cartella delle tabelle né in quella\n"
        "                      dei giornali delle modifiche, né essere un collegamento a un loro file;\n"
        "                      non sostituisce mai una tabella, un indice o un giornale, dovunque sia,\n"
        "                      né prende il nome di un file delle tabelle (.DB, .PX, .MB, .Xnn, ...).\n"
        "                      Con --salta-ivato-vuoto le ultime righe, che iniziano con \"#\", elencano\n"
        "                      i record lasciati invariati: tabella, chiave e campo\n"
        "\n"
        "Elaborazioni conservate (solo con --db, una sola alla volta):\n"
        "  --recover           annulla un'elaborazione interrotta su quella cartella\n"
        "  --undo              annulla l'ultima elaborazione su quella cartella\n"
        "  --history           elenca le elaborazioni conservate per quella cartella, ciascuna con i\n"
        "                      record trattati e i record modificati di ogni sezione e con il suo\n"
        "                      identificativo; con --changes FILE scrive in FILE, come sopra, le\n"
        "                      modifiche dell'ultima, lette dal suo giornale (a gruppi, ciascuno\n"
        "                      nell'ordine del file)\n"
        "  --archivia ID       mette da parte (senza cancellarlo) il giornale delle modifiche ID,\n"
        "                      indicato per intero: per un giornale danneggiato o che non si può più\n"
        "                      applicare, dopo aver controllato le tabelle\n"
        "  --conferma          con --archivia: mette da parte anche un giornale che si può ancora\n"
        "                      ripristinare o annullare (senza --conferma è rifiutato)\n"
        "\n"
        "Codici in uso (solo con --db):\n"
        "  --codes-in-use      elenca i codici della tabella dei codici IVA con descrizione, aliquota\n"
        "                      e quanti articoli, righe di listino (secondo il codice del loro\n"
        "                      articolo), clienti e campi di fatturazione e bolli lo usano; poi i\n"
        "                      codici usati nelle tabelle ma assenti dalla tabella dei codici IVA e le\n"
        "                      righe di listino senza articolo. Non scrive nulla\n"
        "\n"
        "%1\n"
        "  --help, -h          mostra questo testo\n"
        "\n"
        "Un valore segue la sua opzione (--db CARTELLA oppure --db=CARTELLA) e non può essere vuoto.\n"
        "Al termine di un'elaborazione stampa \"articoli X/Y\", \"listini X/Y\" e \"clienti X/Y\",\n"
        "come il Riepilogo della finestra: X sono i record trattati (con --dry-run, quelli che\n"
        "tratterebbe; per i listini, le righe degli articoli del codice, anche quelle che avevano già\n"
        "la nuova aliquota), Y i record della tabella. I record modificati, quelli di cui è cambiato\n"
        "almeno un campo, li dà --history accanto ai trattati, e --changes campo per campo. Per ogni\n"
        "coppia con elenco stampa poi gli articoli che cambiano, quelli saltati, quelli non trovati\n"
        "e quelli del codice che non sono in elenco.\n"
        "\n"
        "Codice di uscita: 0 eseguito, 1 rifiutato o interrotto da un errore, 2 riga di comando\n"
        "errata.\n");
}

} // namespace

// The part on protected tables comes from passwordUsageText(), so its wording is kept in one place
// and takes the line of %1 in the template.
QString usageText()
{
    return usageTemplate().arg(passwordUsageText());
}

} // namespace sostavo::cli
