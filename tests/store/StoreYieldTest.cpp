// The turns a long piece of the store's work gives its caller (YieldHook): opening a table of
// many blocks calls the hook installed on the thread, and only while it is installed.
#include "StoreTestSupport.h"

#include "data/YieldHook.h"

using namespace sostavo;
using namespace sostavo::storetest;

TEST(StoreYield, OpeningATableOfManyBlocksGivesTheCallerTurns)
{
    // Unkeyed, in 1 KB blocks filled to 40 %: a chain of some two hundred blocks, and a walk
    // order of its own (by amount) to sort.
    constexpr int Count = 6000;
    auto tableSpec = fixture::bolliTable();
    tableSpec.blockSizeKb = 1;
    tableSpec.fillFactor = 0.4;
    for (int i = 0; i < Count; ++i)
        tableSpec.records.push_back(
            fixture::makeRecord(tableSpec, {{"CodiceIVABolli", FieldValue::text(QString::number(i % 1000))},
                                            {"Importo", FieldValue::floating((i * 37) % Count)}}));
    TableFolder folder;
    folder.write(tableSpec);

    ParadoxTable table(folder.alias(), QStringLiteral("Bolli.DB"), QStringLiteral("Importo"));
    int turns = 0;
    {
        const YieldHook hook([&] {
            ++turns;
            EXPECT_FALSE(table.Active()); // the turns come while it opens
            yieldNow();                   // a hook that yields again is not called again inside itself
        });
        table.SetActive(true);
    }
    EXPECT_GT(turns, 0);
    EXPECT_EQ(table.RecordCount(), Count);
    EXPECT_EQ(table.ReadField(QStringLiteral("Importo")).toText(), QStringLiteral("0"));

    const int withHook = turns;
    table.SetActive(false);
    table.SetActive(true);
    EXPECT_EQ(turns, withHook);
}
