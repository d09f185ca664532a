// sostavo-bench-gen DIR ROWS [--unkeyed]: writes a benchmark database of ROWS price-list rows
// (ROWS/10 articles, ROWS/20 customers) into DIR, creating it when needed; with --unkeyed the
// articles and price lists are unkeyed tables, the rows not in article order.
// sostavo-bench-gen --stamp ROWS: prints the stamp such a database carries, so that a script can
// tell whether a cached one was made by this generator.
#include "data/Errors.h"
#include "gen/BenchDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: sostavo-bench-gen DIR ROWS [--unkeyed] | --stamp ROWS [--unkeyed]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool unkeyed = args.removeAll(QStringLiteral("--unkeyed")) > 0;
    if (args.size() != 2)
        return usage();
    bool ok = false;
    const qlonglong rows = args[1].toLongLong(&ok);
    if (!ok || rows < 20)
        return usage();
    const sostavo::bench::BenchSize size{rows, unkeyed};

    if (args[0] == QLatin1String("--stamp")) {
        std::printf("%s\n", qPrintable(sostavo::bench::stampOf(size)));
        return 0;
    }
    try {
        if (!QDir().mkpath(args[0]))
            throw sostavo::Error(QStringLiteral("cannot create ") + args[0]);
        sostavo::bench::writeBenchDatabase(args[0], size);
    } catch (const sostavo::Error& error) {
        std::fprintf(stderr, "sostavo-bench-gen: %s\n", qPrintable(error.text()));
        return 1;
    }
    return 0;
}
