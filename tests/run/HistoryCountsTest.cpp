// What the history says of a kept run's counts: the records each section handled (the window's
// "Riepilogo") beside the records written, grouped the Italian way; a journal that does not say
// what a section handled shows what it has; a stopped run's state in a few words, its error apart
// and, on the command line's one line, beside it.
#include "data/journal/JournalCatalogue.h"
#include "data/journal/RunJournal.h"
#include "run/RunHistory.h"
#include "run/RunRecord.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace sostavo::test
{
namespace
{

// A kept run of 20 -> 22 on articles and price lists that ended as told, with nothing written.
void keepRun(const QString& folder, const QString& state, const QString& error, const QJsonObject& counts)
{
    RunRecord record;
    record.moves = {{QStringLiteral("20"), QStringLiteral("22"), std::nullopt}};
    record.sections = {QStringLiteral("articles"), QStringLiteral("priceLists")};
    record.mainTables = {{QStringLiteral("articles"), QStringLiteral("mgart.DB")},
                         {QStringLiteral("priceLists"), QStringLiteral("MGLis.DB")}};
    const std::unique_ptr<RunJournal> journal =
        RunJournal::create(folder, QStringLiteral("run"), record.toJson());
    journal->end(state, error, counts);
}

TEST(HistoryCounts, EachSectionShowsItsRecordsHandledBesideThoseChangedAndOlderJournalsWhatTheyHave)
{
    const struct {
        const char* what;
        QJsonObject counts; // the End record's details: what each section handled
        const char* sections;
    } cases[] = {
        {"both counts",
         {{"articles", 5}, {"priceLists", 1384060}},
         "anagrafica articoli: 5 record trattati, 0 record modificati; listini clienti: 1.384.060 record "
         "trattati, 0 record modificati"},
        {"a journal without the sections' counts",
         {},
         "anagrafica articoli: 0 record modificati; listini clienti: "
         "0 record modificati"},
        {"one section's count only",
         {{"priceLists", 7}},
         "anagrafica articoli: 0 record modificati; listini clienti: 7 record trattati, 0 record modificati"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        keepRun(folder.path(), QStringLiteral("completed"), QString(), c.counts);
        const std::vector<HistoryEntry> entries = historyEntries(folder.path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].sections, QString::fromUtf8(c.sections));
        EXPECT_EQ(entries[0].state, "completata");
        EXPECT_TRUE(entries[0].stateDetail.isEmpty());
    }
}

TEST(HistoryCounts, AStoppedRunsStateIsAFewWordsWithItsErrorApartAndOnTheCommandLineBesideIt)
{
    QTemporaryDir folder;
    keepRun(folder.path(), QStringLiteral("error"),
            QStringLiteral("Un errore lungo\nTabella \"mgart.DB\", campo X."),
            {{"articles", 3}, {"priceLists", 0}});
    const std::vector<HistoryEntry> entries = historyEntries(folder.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, "fermata da un errore");
    EXPECT_EQ(entries[0].stateDetail, "Un errore lungo\nTabella \"mgart.DB\", campo X.");
    const QStringList lines = historyLines(folder.path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_THAT(
        lines[0].toStdString(),
        ::testing::HasSubstr("anagrafica articoli: 3 record trattati, 0 record modificati; listini clienti: "
                             "0 record trattati, 0 record modificati  [fermata da un errore (Un errore "
                             "lungo Tabella \"mgart.DB\", campo X.)]"));
}

} // namespace
} // namespace sostavo::test
