// What the journal keeps of a run: the moves, with their lists, and the options, in one shape
// written and read back; journals written before it still read.
#include "run/RunRecord.h"
#include "run/RunOptions.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace sostavo::test
{
namespace
{

RunRecord recordOf(const char* json)
{
    return RunRecord::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

TEST(RunRecord, TheMovesAndOptionsComeBackAsTheyWereWritten)
{
    RunOptions options;
    options.moves = {{"5", "10", ArticleList{"a.csv", {"P1", "P 2"}}},
                     {"5", "22", ArticleList{HandPickedSource, {"S1"}}},
                     {"20", "22", std::nullopt}};
    options.articles = true;
    options.priceLists = true;
    options.recomputeListPrices = true;
    options.mode = PriceMode::KeepGross;
    options.decimals = 2;
    RunRecord written = RunRecord::of(options);
    written.mainTables = {{"articles", "mgart.DB"}, {"priceLists", "MGLis.DB"}};

    const RunRecord read = RunRecord::fromJson(written.toJson());
    EXPECT_EQ(read.moves, options.moves);
    EXPECT_EQ(read.sections, (std::vector<QString>{"articles", "priceLists"}));
    EXPECT_FALSE(read.grossArticles) << "the article prices were not asked for";
    EXPECT_TRUE(read.grossLists);
    EXPECT_EQ(read.mode, "keep-gross");
    EXPECT_EQ(read.decimals, 2);
    EXPECT_EQ(read.mainTables, written.mainTables);
    EXPECT_EQ(read.movesText(),
              "5 -> 10 (elenco a.csv, 2 articoli), 5 -> 22 (1 articolo scelto a mano), 20 -> 22");
}

// The records a keep-gross run left as they were travel with the choice; a journal written before
// the choice existed reads as a run that left none, and so does a run of another mode.
TEST(RunRecord, TheRecordsLeftAsTheyWereComeBackAndOlderJournalsHaveNone)
{
    RunOptions options;
    options.moves = {{"20", "22", std::nullopt}};
    options.articles = true;
    options.recomputeArticlePrices = true;
    options.mode = PriceMode::KeepGross;
    options.skipBlankGross = true;
    RunRecord written = RunRecord::of(options);
    EXPECT_TRUE(written.skipBlankGross);
    const std::vector<SkippedRecord> skipped{
        {"mgart.DB", "Codice=A 1", "Prezzoivato"},
        {"MGLis.DB", "Codice_Articolo=A1;Codice_Listino=L1", "Prezzo_Listino_Ivato"}};
    // The choice in the Begin record, the records left as they were in the End record's details.
    JournalSummary run;
    run.details = written.toJson();
    run.endDetails = {{"articles", 2}, {"skipped", RunRecord::skippedJson(skipped)}};
    const RunRecord read = RunRecord::read(run);
    EXPECT_TRUE(read.skipBlankGross);
    EXPECT_EQ(read.skipped, skipped);
    EXPECT_FALSE(written.toJson().contains(QStringLiteral("skipped")));

    options.mode = PriceMode::FromNet;
    EXPECT_FALSE(RunRecord::of(options).skipBlankGross) << "only the keep-gross mode has the choice";
    const RunRecord older = recordOf(R"({"moves":[{"oldCode":"20","newCode":"22"}],"sections":["articles"],)"
                                     R"("grossArticles":true,"mode":"keep-gross","decimals":2})");
    EXPECT_FALSE(older.skipBlankGross);
    EXPECT_TRUE(older.skipped.empty());
}

TEST(RunRecord, JournalsWrittenBeforeTheMovesReadAsMovesWithNoList)
{
    struct Case {
        const char* json;
        const char* moves;
    };
    const Case cases[] = {
        {R"({"oldCode":"20","newCode":"22","sections":["articles"]})", "20 -> 22"},
        {R"({"oldCode":"20","newCode":"22","pairs":[{"oldCode":"20","newCode":"22"},)"
         R"({"oldCode":"21","newCode":"10"}],"sections":["articles"]})",
         "20 -> 22, 21 -> 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const RunRecord read = recordOf(c.json);
        EXPECT_EQ(read.movesText(), QString::fromLatin1(c.moves));
        for (const Move& move : read.moves)
            EXPECT_FALSE(move.limited());
        EXPECT_EQ(read.sections, (std::vector<QString>{"articles"}));
    }
}

} // namespace
} // namespace sostavo::test
