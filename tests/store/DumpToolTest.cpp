// sostavo-dump on a real sample: field list, every kind of value, and the error of a refused table.
#include "StoreTestSupport.h"

#include <QProcess>

using namespace sostavo::storetest;

namespace
{

const QString DumpTool = QStringLiteral(SOSTAVO_BINARY_DIR "/tools/sostavo-dump");

struct Output {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Output runDump(const QString& table)
{
    QProcess process;
    process.start(DumpTool, {table});
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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

TEST(DumpTool, ARefusedTablePrintsTheStoreErrorAndExitsWithOne)
{
    if (!QFileInfo(DumpTool).isExecutable())
        GTEST_SKIP() << "sostavo-dump is not built";
    const Output o =
        runDump(QStringLiteral(SOSTAVO_SAMPLES_DIR "/leonhad__paradoxdriver/encrypt/encrypted.db"));
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.out.isEmpty());
    EXPECT_TRUE(o.err.contains("\"encrypted.db\"")) << o.err.constData();
}
