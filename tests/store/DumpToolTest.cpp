// sostavo-dump on a real sample: field list, every kind of value, a protected table with and
// without its password, and the error of a refused table.
#include "StoreTestSupport.h"

#include <QProcess>

#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace sostavo::storetest;

namespace
{

const QString DumpTool = QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-dump" SOSTAVO_EXE_SUFFIX);

struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

// waitMs bounds a program that hangs: it is then killed and the output says it did not finish.
Output runDump(const QString& table, int waitMs = 60000, const QStringList& options = {})
{
    QProcess process;
    process.start(DumpTool, options + QStringList{table});
    const bool finished = process.waitForFinished(waitMs);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    QByteArray out = process.readAllStandardOutput();
#ifdef Q_OS_WIN
    out.replace("\r\n", "\n"); // written as text: Windows ends its lines with CR LF
#endif
    return {process.exitCode(), out, process.readAllStandardError(), finished};
}

} // namespace

TEST(DumpTool, PrintsEveryKindOfFieldInChainOrder)
{
    if (!QFileInfo(DumpTool).isExecutable())
        GTEST_SKIP() << "sostavo-dump is not built";
    TableFolder folder;
    folder.copySample(QStringLiteral("celebithil__Rparadox/TypSammlung.DB"));
    const Output o = runDump(folder.filePath(QStringLiteral("TypSammlung.DB")));
    ASSERT_EQ(o.exitCode, 0) << o.err.constData();
    const QList<QByteArray> lines = o.out.split('\n');
    ASSERT_EQ(lines.size(), 7); // header, five records, the empty piece after the last newline
    // Text stays in the table's code page (cp1252: ä is E4).
    EXPECT_EQ(
        lines[0],
        QByteArray("Alpha:A:30\tNumerisch:N\tW\xE4hrung:$\tInteger kurz:S\tInteger lang:I\tBCD:#:6\t"
                   "Datum:D\tZeit:T\tDatum/Zeit:@\tMemo:M\tLogisch:L\tZ\xE4hler:+\tBin\xE4r:B\tBytes:Y"));
    EXPECT_EQ(lines[1], QByteArray("AAA Irgendein Text\t40\t40\t40\t40\t40.000000\t1970-01-01\t00:00:00\t"
                                   "1970-01-01 11:00:00\t<blob>\t\\N\t1\t<blob>\t\\N"));
    EXPECT_EQ(lines[3],
              QByteArray("F\xFCnfter Datensatz\t1.3400000000000001\t13.002000000000001\t\\N\t\\N\t13.123500\t"
                         "-0001-12-31\t01:10:12\t-0001-12-31 01:00:00\t<blob>\t\\N\t5\t<blob>\t\\N"));
    EXPECT_EQ(lines[5], QByteArray("Zweite Zeile\t-40\t-40\t-40\t-40\t-40.000000\t1999-09-09\t11:11:11\t"
                                   "2003-06-10 11:11:11\t<blob>\t1\t2\t<blob>\t\\N"));
}

TEST(DumpTool, AProtectedTablePrintsWithThePasswordOfItsFileAndIsRefusedWithout)
{
    if (!QFileInfo(DumpTool).isExecutable())
        GTEST_SKIP() << "sostavo-dump is not built";
    const QString table = QStringLiteral(SOSTAVO_SAMPLES_DIR "/leonhad__paradoxdriver/encrypt/encrypted.db");
    QTemporaryDir dir;
    const struct {
        const char* what;
        const char* fileHolds; // nullptr: no --password-file
        int exitCode;
        const char* error;
    } cases[] = {
        {"no password", nullptr, 1, "La tabella \"encrypted.db\" è protetta da password"},
        {"a wrong one", "1234\n", 1, "Password errata per la tabella \"encrypted.db\"."},
        {"its password", "123\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList options;
        if (c.fileHolds) {
            QFile file(dir.filePath(QStringLiteral("password")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.fileHolds);
            options << QStringLiteral("--password-file") << file.fileName();
        }
        const Output o = runDump(table, 60000, options);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err.constData();
        EXPECT_TRUE(o.err.contains(c.error)) << o.err.constData();
        EXPECT_EQ(o.out.count('\n'), c.exitCode == 0 ? 5 : 0); // the fields and four records
    }
}

TEST(DumpTool, RefusesAtOnceWhatIsNotARegularFileNamingIt)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "FIFOs and device links are a POSIX matter";
#else
    if (!QFileInfo(DumpTool).isExecutable())
        GTEST_SKIP() << "sostavo-dump is not built";
    TableFolder folder;
    folder.copySample(QStringLiteral("celebithil__Rparadox/TypSammlung.DB"));
    const auto fifo = [&](const char* name) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QString::fromUtf8(name))).constData(), 0644), 0);
    };
    const auto link = [&](const char* target, const char* name) {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(target), folder.filePath(QString::fromUtf8(name))));
    };

    struct Case {
        const char* table;
        std::function<void()> make;
        QList<QByteArray> words; // in the error; none: the table opens
    };
    const Case cases[] = {
        {"fifo.DB", [&] { fifo("fifo.DB"); }, {"non è un file regolare", "pipe con nome (FIFO)"}},
        {"linkfifo.DB",
         [&] {
             fifo("target.fifo");
             link("target.fifo", "linkfifo.DB");
         },
         {"non è un file regolare", "collegamento a una pipe con nome (FIFO)"}},
        {"zero.DB",
         [&] { link("/dev/zero", "zero.DB"); },
         {"collegamento a un dispositivo", "\"/dev/zero\""}},
        {"dangling.DB",
         [&] { link("nowhere.DB", "dangling.DB"); },
         {"collegamento a \"", "nowhere.DB\", che non esiste"}},
        {"table.DB", [&] { link("TypSammlung.DB", "table.DB"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        c.make();
        const QString path = folder.filePath(QString::fromUtf8(c.table));

        // A regressed store blocks on the FIFO or reads /dev/zero without end: the bound, far
        // above the few milliseconds a refusal takes, turns that into a failure, not a hang.
        const Output o = runDump(path, 10000);

        ASSERT_TRUE(o.finished) << "sostavo-dump did not answer: it is waiting on " << c.table;
        if (c.words.isEmpty()) {
            EXPECT_EQ(o.exitCode, 0) << o.err.constData();
            continue;
        }
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_TRUE(o.out.isEmpty());
        EXPECT_TRUE(
            o.err.contains("Tabella \"" + QByteArray(c.table) + "\": il file \"" + path.toUtf8() + '"'))
            << o.err.constData();
        for (const QByteArray& word : c.words)
            EXPECT_TRUE(o.err.contains(word)) << o.err.constData();
    }
#endif
}
