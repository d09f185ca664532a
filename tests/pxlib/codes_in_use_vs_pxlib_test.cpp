// The codes in use on the demo database written by sostavo-demo, against counts made here from
// pxlib's reading of the same files: for each code of the VAT table, its articles, the price-list
// rows of its articles, its customers and its invoicing and stamp-duty fields.
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "fixture/Schemas.h"
#include "pxlib/PxlibReader.h"
#include "run/CodesInUse.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace sostavo;
using namespace sostavo::fixture;
using sostavo::test::PxlibReader;

namespace
{

// The named text fields of every record, as pxlib reads them (nullopt: blank).
std::vector<std::map<QByteArray, std::optional<QString>>> pxlibRows(const QString& path,
                                                                    const std::set<QByteArray>& names)
{
    // The target encoding makes pxlib hand back alpha values converted to UTF-8, which is what
    // fromUtf8 below relies on.
    PxlibReader px(path, "UTF-8");
    std::vector<std::map<QByteArray, std::optional<QString>>> rows;
    for (int r = 0; r < px.recordCount(); ++r) {
        const QByteArray record = px.record(r);
        EXPECT_FALSE(record.isEmpty()) << "pxlib cannot read record " << r << " of " << path.toStdString();
        std::map<QByteArray, std::optional<QString>> row;
        // pxlib's field list gives lengths but no positions, so each field's place is the sum of
        // the lengths before it: fields of 4, 20 and 8 bytes start at 0, 4 and 24. The sum must
        // grow for fields that are not asked for too, or later ones would be read from the wrong
        // bytes.
        int offset = 0;
        for (const PxlibReader::Field& field : px.fields()) {
            if (names.count(field.name)) {
                const std::optional<QByteArray> text = px.alpha(record.constData() + offset, field.length);
                row[field.name] = text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
            }
            offset += field.length;
        }
        // A blank field still gets an entry, holding nullopt, so a smaller row means that the
        // table lacks one of the names. Callers rely on this when they use at().
        EXPECT_EQ(row.size(), names.size()) << path.toStdString();
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(CodesInUse, OnTheDemoDatabaseTheyAreWhatPxlibCounts)
{
    const QString program = QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-demo" SOSTAVO_EXE_SUFFIX);
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "sostavo-demo is not built";
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo"));
    QProcess demo;
    demo.start(program, {db});
    ASSERT_TRUE(demo.waitForFinished(60000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const auto table = [&db](const QString& file) { return QDir(db).filePath(file); };

    // pxlib's counts, by code as the tables hold it.
    std::map<QString, CodeUses> expected;
    // Keeps the codes in pxlib's record order, because the result is compared with it position by
    // position below.
    std::vector<QString> vatOrder;
    for (const auto& row : pxlibRows(table(CodIvaFile), {"Codice"})) {
        ASSERT_TRUE(row.at("Codice"));
        vatOrder.push_back(*row.at("Codice"));
    }
    // Tells apart an article that exists without a VAT code (key present, nullopt inside) from one
    // that does not exist (no key). The price-list count below treats the two differently.
    std::map<QString, std::optional<QString>> articleCode;
    for (const auto& row : pxlibRows(table(MgartFile), {"Codice", "CodiceIva"})) {
        const std::optional<QString> code = row.at("CodiceIva");
        articleCode[row.at("Codice").value()] = code;
        if (code)
            ++expected[*code].articles;
    }
    // A price-list row takes its code from its article. A row with no matching article goes here,
    // one whose article has a blank VAT code is counted nowhere, and the others add one to the
    // article's code.
    int withoutArticle = 0;
    for (const auto& row : pxlibRows(table(MglisFile), {"Codice_Articolo"})) {
        const auto article = articleCode.find(row.at("Codice_Articolo").value_or(QString()));
        if (article == articleCode.end())
            ++withoutArticle;
        else if (article->second)
            ++expected[*article->second].priceListRows;
    }
    for (const auto& row : pxlibRows(table(CganaFile), {"Esenzioneiva"}))
        if (const auto code = row.at("Esenzioneiva"))
            ++expected[*code].customers;
    // Every filled field counts as one use, so a record naming the same code in both of its fields
    // adds two to that code.
    for (const auto& [file, fields] : std::vector<std::pair<QString, std::set<QByteArray>>>{
             {DatiFatturazioneFile, {"IvaSpeseTrasporto", "IvaSpeseIncasso"}},
             {BolliFile, {"CodiceIVABolli", "CodiceIVASpesePostali"}}}) {
        for (const auto& row : pxlibRows(table(file), fields))
            for (const auto& [name, code] : row)
                if (code)
                    ++expected[*code].settings;
    }

    // The alias has to point at the demo folder before the data module is built. The inner block
    // then destroys the module before the alias is set again and before the temporary folder goes
    // away.
    overrideAlias(QStringLiteral("Vusk"), db);
    CodesInUse found;
    {
        TDMTutto dm;
        found = codesInUse(dm);
    }
    overrideAlias(QStringLiteral("Vusk"), QString());

    // Fatal on purpose: the loop indexes found.codes by the positions of vatOrder.
    ASSERT_EQ(found.codes.size(), vatOrder.size());
    CodeUses everyPlace;
    for (std::size_t i = 0; i < vatOrder.size(); ++i) {
        const VatCodeUse& code = found.codes[i];
        SCOPED_TRACE(code.code.toStdString());
        EXPECT_EQ(code.code, vatOrder[i]);
        // A code that nothing uses has no entry yet, and operator[] creates a zeroed one, so
        // unused codes are checked against zero as well.
        const CodeUses& counted = expected[code.code];
        EXPECT_EQ(code.uses.articles, counted.articles);
        EXPECT_EQ(code.uses.priceListRows, counted.priceListRows);
        EXPECT_EQ(code.uses.customers, counted.customers);
        EXPECT_EQ(code.uses.settings, counted.settings);
        everyPlace += code.uses;
        // Taking out each code once checked leaves in expected just the codes that the VAT table
        // lacks, which the end of the test requires to be none. The erase comes last because
        // counted refers into this entry.
        expected.erase(code.code);
    }
    // Every place is tried, and the demo holds no code its VAT table lacks.
    EXPECT_GT(everyPlace.articles, 0);
    EXPECT_GT(everyPlace.priceListRows, 0);
    EXPECT_GT(everyPlace.customers, 0);
    EXPECT_GT(everyPlace.settings, 0);
    EXPECT_TRUE(expected.empty());
    EXPECT_TRUE(found.unknown.empty());
    EXPECT_EQ(found.rowsWithoutArticle, withoutArticle);
}

} // namespace
