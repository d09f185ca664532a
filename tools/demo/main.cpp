// sostavo-demo DIR [--force]: writes the demo database (the seven tables of a small Italian
// hardware shop) into DIR, creating it when needed. An existing non-empty DIR is left alone
// unless --force is given; then the seven tables are replaced and other files are kept.
#include "data/Errors.h"
#include "fixture/DemoDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>

namespace
{

int usage()
{
    std::fprintf(stderr, "usage: sostavo-demo DIR [--force]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return usage();

    const QString path = args.first();
    QDir dir(path);
    if (dir.exists() && !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
        !force) {
        std::fprintf(stderr, "sostavo-demo: %s is not empty (use --force to replace its tables)\n",
                     qPrintable(QDir::toNativeSeparators(path)));
        return 1;
    }
    if (!dir.exists() && !QDir().mkpath(path)) {
        std::fprintf(stderr, "sostavo-demo: cannot create %s\n", qPrintable(QDir::toNativeSeparators(path)));
        return 1;
    }

    try {
        for (const auto& tableSpec : sostavo::fixture::demoDatabase()) {
            sostavo::fixture::writeTable(path, tableSpec);
            std::printf("%-22s %6zu records\n", qPrintable(tableSpec.fileName), tableSpec.records.size());
        }
    } catch (const sostavo::Error& e) {
        std::fprintf(stderr, "sostavo-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
