// The file --changes names can never hurt a table or a journal: a path that reaches one of them,
// whatever its spelling or the links on the way, is refused before anything is written, and the
// list takes the place of the path given only once a run (or the history's read) went through.
#include "RunDatabase.h"
#include "RunTool.h"
#include "support/JournalCrash.h"

#include "data/journal/Rollback.h"
#include "data/journal/RunJournal.h"
#include "tools/run/ChangeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sostavo::test
{
namespace
{

using ::testing::HasSubstr;

const QByteArray EarlierList = "lista precedente\n";
const QByteArray Header = "Tabella\tChiave\tCampo\tValore precedente\tValore nuovo\n";

// A filled database closed for sostavo-run, with one run kept in the journals, and a folder apart
// for the change lists.
struct KeptRun {
    KeptRun()
    {
        fillThreeSections(db);
        db.write();
        db.dm.reset();
        const ToolResult run = runTool({"--db", db.dir.path(), "--old", "20", "--new", "22", "--customers"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    QString list(const char* name) const { return out.filePath(QString::fromLatin1(name)); }

    RunDatabase db;
    QTemporaryDir out;
};

// Every entry of a folder, hidden ones too, by what it is: a link by its target, a regular file by
// its bytes (a FIFO is never opened).
std::map<QString, QByteArray> entries(const QString& folder)
{
    std::map<QString, QByteArray> found;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo info(dir.filePath(name));
        QByteArray& what = found[name];
        if (info.isSymLink()) {
            what = "link to " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            what = "folder";
        } else if (info.isFile()) {
            QFile file(info.filePath());
            what = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        } else {
            what = "special";
        }
    }
    return found;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList temporaryFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".sostavo-modifiche-*")}, QDir::Files | QDir::Hidden);
}

TEST(ChangeFile, APathThatReachesATableOrAJournalIsRefusedBeforeAnythingIsWritten)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "links and FIFOs are made here the POSIX way";
#else
    struct Case {
        const char* name;
        // Makes what the path names, in a copy with one kept run; the path given to --changes.
        std::function<QString(const KeptRun&, const QString& journal)> make;
        std::function<QString(const KeptRun&, const QString& journal)> says;
    };
    const auto symbolicLink = [](const QString& target, const QString& link) {
        EXPECT_TRUE(QFile::link(target, link));
        return link;
    };
    const auto hardLink = [](const QString& target, const QString& link) {
        EXPECT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        return link;
    };
    const Case cases[] = {
        {"a symbolic link to a table",
         [&](const KeptRun& c, const QString&) {
             return symbolicLink(c.db.path(fixture::MgartFile), c.list("lista.tsv"));
         },
         [](const KeptRun& c, const QString&) {
             return QStringLiteral("è un collegamento al file \"%1\" della cartella delle tabelle")
                 .arg(c.db.path(fixture::MgartFile));
         }},
        {"a hard link to a table",
         [&](const KeptRun& c, const QString&) {
             return hardLink(c.db.path(fixture::CganaFile), c.list("lista.tsv"));
         },
         [](const KeptRun& c, const QString&) {
             return QStringLiteral("è un collegamento al file \"%1\"").arg(c.db.path(fixture::CganaFile));
         }},
        {"a hard link to another file of the tables' folder",
         [&](const KeptRun& c, const QString&) {
             writeFile(c.db.path(QStringLiteral("Leggimi.txt")), "note\n");
             return hardLink(c.db.path(QStringLiteral("Leggimi.txt")), c.list("lista.tsv"));
         },
         [](const KeptRun& c, const QString&) {
             return QStringLiteral("è un collegamento al file \"%1\"")
                 .arg(c.db.path(QStringLiteral("Leggimi.txt")));
         }},
        {"a new file in the tables' folder reached through a linked folder",
         [&](const KeptRun& c, const QString&) {
             return symbolicLink(c.db.dir.path(), c.list("tabelle")) + QStringLiteral("/lista.tsv");
         },
         [](const KeptRun&, const QString&) {
             return QStringLiteral("non può stare nella cartella delle tabelle");
         }},
        {"a journal", [](const KeptRun&, const QString& journal) { return journal; },
         [](const KeptRun&, const QString&) {
             return QStringLiteral("non può stare nella cartella dei giornali delle modifiche (\"%1\")")
                 .arg(journalFolder());
         }},
        {"a link to a journal",
         [&](const KeptRun& c, const QString& journal) { return symbolicLink(journal, c.list("lista.tsv")); },
         [](const KeptRun&, const QString& journal) {
             return QStringLiteral("è un collegamento al giornale delle modifiche \"%1\"").arg(journal);
         }},
        {"a new file in the journals' folder reached through a linked folder",
         [&](const KeptRun& c, const QString&) {
             return symbolicLink(journalFolder(), c.list("giornali")) + QStringLiteral("/lista.tsv");
         },
         [](const KeptRun&, const QString&) {
             return QStringLiteral("non può stare nella cartella dei giornali delle modifiche");
         }},
        {"a folder",
         [](const KeptRun& c, const QString&) {
             EXPECT_TRUE(QDir().mkdir(c.list("cartella")));
             return c.list("cartella");
         },
         [](const KeptRun&, const QString&) {
             return QStringLiteral("è una cartella: indicare il nome di un file");
         }},
        {"a link to a folder",
         [&](const KeptRun& c, const QString&) { return symbolicLink(c.out.path(), c.list("lista.tsv")); },
         [](const KeptRun&, const QString&) { return QStringLiteral("è una cartella"); }},
        {"a FIFO",
         [](const KeptRun& c, const QString&) {
             EXPECT_EQ(::mkfifo(QFile::encodeName(c.list("lista.tsv")).constData(), 0644), 0);
             return c.list("lista.tsv");
         },
         [](const KeptRun&, const QString&) {
             return QStringLiteral("non è un file regolare: è una pipe con nome (FIFO)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptRun copy;
        const std::vector<JournalSummary> journals = journalsOf(copy.db.dir.path());
        ASSERT_EQ(journals.size(), 1u);
        const QString path = c.make(copy, journals.front().path);
        const QString says = c.says(copy, journals.front().path);
        const auto tables = entries(copy.db.dir.path());
        const auto kept = entries(journalFolder());
        const auto out = entries(copy.out.path());

        const QStringList run{"--db", copy.db.dir.path(), "--old",  "20", "--new",
                              "22",   "--articles",       "--lists"};
        const QStringList commands[] = {
            run + QStringList{"--changes", path},
            run + QStringList{"--dry-run", "--changes", path},
            {"--db", copy.db.dir.path(), "--history", "--changes", path},
        };
        for (const QStringList& command : commands) {
            SCOPED_TRACE(command.join(u' ').toStdString());
            const ToolResult result = runTool(command);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_THAT(result.err.toStdString(), HasSubstr(says.toStdString()));
            EXPECT_THAT(result.err.toStdString(), HasSubstr("\"" + path.toStdString() + "\""));
            if (!command.contains(QStringLiteral("--history"))) {
                EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
            }
            EXPECT_EQ(entries(copy.db.dir.path()), tables);
            EXPECT_EQ(entries(journalFolder()), kept);
            EXPECT_EQ(entries(copy.out.path()), out);
        }
    }
#endif
}

TEST(ChangeFile, NoTableOrJournalIsReplacedWhateverFolderThePathNames)
{
    // The tables' folder reached through a second mount is another device to every identity check:
    // the file itself, by its name and its bytes, is what refuses it. Here the files lie in a
    // folder of their own, which no check by folder or identity connects to the tables.
    struct Case {
        const char* name;
        const char* file;                                                        // in the folder apart
        std::function<QByteArray(const KeptRun&, const QString& journal)> bytes; // none: not there
        const char* says;
    };
    const auto table = [](const char* name) {
        return [name](const KeptRun& c, const QString&) { return c.db.fileBytes(QString::fromLatin1(name)); };
    };
    const auto text = [](const KeptRun&, const QString&) { return EarlierList; };
    const Case cases[] = {
        {"a copy of a table under a list's name", "lista.tsv", table("mgart.DB"), "è una tabella Paradox"},
        {"a copy of a table under no name of its kind", "lista", table("CGAna.DB"), "è una tabella Paradox"},
        {"a secondary index under a list's name", "lista.tsv",
         [](const KeptRun& c, const QString&) {
             writeSecondaryIndex(c.out.path(), QStringLiteral("indice.X03"), c.db.cgana,
                                 QStringLiteral("Esenzioneiva"));
             QFile index(c.out.filePath(QStringLiteral("indice.X03")));
             EXPECT_TRUE(index.open(QIODevice::ReadOnly));
             const QByteArray bytes = index.readAll();
             index.close();
             index.remove();
             return bytes;
         },
         "è una tabella Paradox (o un suo indice)"},
        {"a copy of a journal", "lista.tsv",
         [](const KeptRun&, const QString& journal) { return readFile(journal); },
         "è un giornale delle modifiche, non un elenco delle modifiche"},
        {"a table's name, not there yet",
         "modifiche.DB",
         {},
         "ha il nome di un file delle tabelle Paradox (.DB)"},
        {"a table's name in small letters", "modifiche.db", text, "(.db)"},
        {"a primary index's name", "Mgart.Px", text, "(.Px)"},
        {"a memo file's name", "mgart.MB", text, "(.MB)"},
        {"a secondary index's name", "mgart.x0a", text, "(.x0a)"},
        {"a composite index's name", "mgart.YG1", text, "(.YG1)"},
        {"a validity file's name", "mgart.val", text, "(.val)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptRun copy;
        const QString journal = journalsOf(copy.db.dir.path()).front().path;
        const QString path = copy.list(c.file);
        if (c.bytes)
            writeFile(path, c.bytes(copy, journal));
        const auto tables = entries(copy.db.dir.path());
        const auto kept = entries(journalFolder());
        const auto out = entries(copy.out.path());

        const QStringList run{"--db", copy.db.dir.path(), "--old", "20", "--new", "22", "--articles"};
        const QStringList commands[] = {
            run + QStringList{"--changes", path},
            run + QStringList{"--dry-run", "--changes", path},
            {"--db", copy.db.dir.path(), "--history", "--changes", path},
        };
        for (const QStringList& command : commands) {
            SCOPED_TRACE(command.join(u' ').toStdString());
            const ToolResult result = runTool(command);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_THAT(result.err.toStdString(), HasSubstr(c.says));
            EXPECT_THAT(
                result.err.toStdString(),
                HasSubstr(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)).toStdString()));
            EXPECT_EQ(entries(copy.db.dir.path()), tables);
            EXPECT_EQ(entries(journalFolder()), kept);
            EXPECT_EQ(entries(copy.out.path()), out);
        }
    }
}

TEST(ChangeFile, TheListTakesThePlaceOfThePathGivenOnlyOnceTheRunWentThrough)
{
    struct Case {
        const char* name;
        QStringList options; // after --db
        std::function<void(const KeptRun&)> before;
        int exitCode;
        bool replaced; // the list took the place of the path
    };
    const QStringList run{"--old", "20", "--new", "22", "--articles", "--lists"};
    const Case cases[] = {
        {"a run refused at the code check", {"--old", "99", "--new", "22", "--articles"}, {}, 1, false},
        {"a preview refused at the code check",
         {"--old", "20", "--new", "ND", "--articles", "--dry-run"},
         {},
         1,
         false},
        {"a run refused because an interrupted run must be rolled back first", run + QStringList{"--dry-run"},
         [](const KeptRun& c) { journalOfADeadRun(c.db.dir.path()); }, 1, false},
        {"the history of a run whose record changed since",
         {"--history"},
         [](const KeptRun& c) {
             QByteArray bytes = c.db.fileBytes(fixture::CganaFile);
             const qsizetype at = bytes.indexOf(QByteArray("C1\0", 3));
             ASSERT_GT(at, 0);
             bytes[bytes.indexOf("22", at) + 1] = '5';
             writeFile(c.db.path(fixture::CganaFile), bytes);
         },
         1,
         false},
        {"a run", run, {}, 0, true},
        {"a preview", run + QStringList{"--dry-run"}, {}, 0, true},
        {"the history", {"--history"}, {}, 0, true},
    };
    for (const Case& c : cases) {
#ifdef Q_OS_WIN
        for (const bool throughLink : {false}) { // QFile::link makes a shortcut on Windows, no link
#else
        for (const bool throughLink : {false, true}) {
#endif
            SCOPED_TRACE(std::string(c.name) + (throughLink ? ", the path a link to a file elsewhere" : ""));
            const KeptRun copy;
            if (c.before)
                c.before(copy);
            const QString path = copy.list("lista.tsv");
            const QString elsewhere = copy.list("altro.tsv");
            writeFile(throughLink ? elsewhere : path, EarlierList);
            if (throughLink) {
                ASSERT_TRUE(QFile::link(elsewhere, path));
            }

            const ToolResult result =
                runTool(QStringList{"--db", copy.db.dir.path()} + c.options + QStringList{"--changes", path});

            EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
            const QFileInfo list(path);
            if (c.replaced) {
                EXPECT_FALSE(list.isSymLink());
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_TRUE(file.readAll().startsWith(Header));
            } else {
                EXPECT_EQ(list.isSymLink(), throughLink);
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), EarlierList);
            }
            // The file a link led to is never written.
            if (throughLink) {
                QFile file(elsewhere);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), EarlierList);
            }
            EXPECT_TRUE(temporaryFiles(copy.out.path()).isEmpty());
            for (const JournalSummary& journal : journalsOf(copy.db.dir.path()))
                if (journal.state == JournalSummary::State::Interrupted)
                    QFile::remove(journal.path);
        }
    }
}

TEST(ChangeFile, AListThatCannotTakeItsPlaceLeavesThePathAsItWasAndNothingBehind)
{
    QTemporaryDir tables;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("lista.tsv"));
    writeFile(path, EarlierList);

    struct Case {
        const char* name;
        std::function<void()> meanwhile; // while the run goes on
        const char* says;
    };
    const Case cases[] = {
        {"the path became a folder",
         [&] {
             QFile::remove(path);
             ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/dentro")));
         },
         "è una cartella"},
#ifndef Q_OS_WIN // QFile::link makes a shortcut on Windows, no link
        {"the path became a link to a table",
         [&] {
             writeFile(tables.filePath(QStringLiteral("mgart.DB")), "tabella");
             QFile::remove(path);
             ASSERT_TRUE(QFile::link(tables.filePath(QStringLiteral("mgart.DB")), path));
         },
         "è un collegamento al file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::ChangeFile changes;
        ASSERT_TRUE(changes.open(path, tables.path())) << changes.error().toStdString();
        EXPECT_EQ(temporaryFiles(out.path()).size(), 1);
        RecordChange change;
        change.table = QStringLiteral("mgart.DB");
        change.position = 1;
        change.fields.push_back({QStringLiteral("CodiceIva"), FieldValue::text(QStringLiteral("20")),
                                 FieldValue::text(QStringLiteral("22"))});
        changes.observer()(change);
        EXPECT_EQ(changes.recordCount(), 1);
        c.meanwhile();
        auto before = entries(out.path());
        before.erase(temporaryFiles(out.path()).value(0)); // written, never to be seen
        const auto tablesBefore = entries(tables.path());

        const QString error = changes.commit();

        EXPECT_THAT(error.toStdString(), HasSubstr(c.says));
        EXPECT_EQ(entries(out.path()), before);
        EXPECT_EQ(entries(tables.path()), tablesBefore);
        EXPECT_TRUE(temporaryFiles(out.path()).isEmpty());
        QFile::remove(path);
        QDir(path).removeRecursively();
        writeFile(path, EarlierList);
    }
}

TEST(ChangeFile, AListLostAfterTheTablesChangedSaysSoAndHowToWriteItAgain)
{
    struct Case {
        const char* folder;
        const char* quoted;
    };
#ifdef Q_OS_WIN // for the Command Prompt: a Windows path holds no double quote
    const Case cases[] = {
        {"C:/Dati", "\"C:\\Dati\""},
        {"C:/Dati 2024/gestionale", "\"C:\\Dati 2024\\gestionale\""},
        {"//server/dati/l'ufficio", "\"\\\\server\\dati\\l'ufficio\""},
    };
#else
    const Case cases[] = {
        {"/srv/dati", "'/srv/dati'"},
        {"/srv/dati 2024/gestionale", "'/srv/dati 2024/gestionale'"},
        {"/srv/l'\"ufficio\"/$HOME/`x`\\!", "'/srv/l'\\''\"ufficio\"/$HOME/`x`\\!'"},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString text =
            cli::listLostAfterChangesText(QStringLiteral("Scrittura del file delle modifiche \"/tmp/l.tsv\" "
                                                         "non riuscita (spazio esaurito sul disco)."),
                                          QString::fromUtf8(c.folder));
        EXPECT_EQ(text,
                  QStringLiteral("Scrittura del file delle modifiche \"/tmp/l.tsv\" non riuscita (spazio "
                                 "esaurito sul disco).\nLe tabelle sono state modificate comunque. L'elenco "
                                 "delle modifiche si scrive di nuovo, dal giornale dell'elaborazione, con:\n"
                                 "  sostavo-run --db %1 --history --changes FILE")
                      .arg(QString::fromUtf8(c.quoted)));
    }
}

} // namespace
} // namespace sostavo::test
