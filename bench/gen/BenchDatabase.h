#pragma once
// The benchmark databases: the seven tables at a chosen size, generated on the fixture writer and
// streamed record by record, so two million price-list rows never sit in memory. The same bytes
// for the same size on every machine (own generator, fixed seeds, no clock).
//
// A size is its number of price-list rows R (and whether the tables are keyed): R/10 articles, each with ten
// rows in ten price lists (the rows of every hundredth article name an article code that mgart does not
// hold), and R/20 customers. About a third of the articles, and of the customers, carry the old code "20";
// the benchmark replaces it by "22".
#include <QString>
#include <cstdint>

namespace sostavo::bench
{

struct BenchSize {
    std::int64_t priceListRows = 0;
    // The articles and the price lists unkeyed (as some other programs write them), the price-list
    // rows list by list (all the articles' rows of L01, then of L02...), so not in article order.
    bool unkeyed = false;
    std::int64_t articles() const { return priceListRows / 10; }
    std::int64_t customers() const { return priceListRows / 20; }
};

// A line that names the generator's version and the size: a cached database whose stamp differs
// was made by another generator and is written again.
QString stampOf(const BenchSize& size);

// Writes the seven tables and the stamp file into dir (which must exist).
void writeBenchDatabase(const QString& dir, const BenchSize& size);

// Name of the stamp file inside a generated database folder.
inline const QString StampFileName = QStringLiteral("bench-db.txt");

} // namespace sostavo::bench
