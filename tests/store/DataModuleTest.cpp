// The data module's tables and data sources, and ensure open and refreshed.
#include "StoreTestSupport.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"
#include "data/PasswordSource.h"
#include "fixture/DemoDatabase.h"

using namespace sostavo;
using namespace sostavo::storetest;

// Checks how the data module sets up its tables and how ensureOpenAndRefreshed brings them to
// life. The first test looks at a module whose tables have not been opened. The other two write a
// demo database to a temporary folder and point the alias Vusk at it before building the module.
// Both keep the module in an inner block, so that it is destroyed before the alias is changed
// again.
TEST(DataModule, DefinesTheSevenTablesClosedUnderTheAliasVusk)
{
    TDMTutto dm;
    struct Expected {
        TableStore* table;
        const char* name;
        const char* index;
    };
    // Names are compared exactly, including their mixed case. The list table has a key of two
    // fields joined by a semicolon, and the last two tables are expected without index fields.
    const Expected expected[] = {
        {dm.CodIVA.get(), "tabcodiva.DB", "Codice"},
        {dm.Mgart.get(), "mgart.DB", "Codice"},
        {dm.mglis.get(), "MGLis.DB", "Codice_Articolo;Codice_Listino"},
        {dm.cgana.get(), "CGAna.DB", "Codice"},
        {dm.Dati_Fatturazione.get(), "Dati_Fatturazione.DB", "Divisione"},
        {dm.Bolli.get(), "Bolli.DB", ""},
        {dm.tabgenerale.get(), "tabgenerale.DB", ""},
    };
    for (const Expected& e : expected) {
        ASSERT_NE(e.table, nullptr);
        EXPECT_EQ(e.table->DatabaseName(), QStringLiteral("Vusk"));
        EXPECT_EQ(e.table->TableName(), QString::fromLatin1(e.name));
        EXPECT_EQ(e.table->IndexFieldNames(), QString::fromLatin1(e.index));
        // Building the module opens nothing, so it works here although this test sets up no folder
        // for the alias.
        EXPECT_FALSE(e.table->Active());
    }
    // Addresses are compared: each data source has to refer to the module's own table object, not
    // to another one with the same name.
    EXPECT_EQ(&dm.DataCodIVA->table(), dm.CodIVA.get());
    EXPECT_EQ(&dm.DataTabgenerale->table(), dm.tabgenerale.get());
}

TEST(DataModule, EnsureOpenAndRefreshedOpensEveryTableAndTellsTheDataSources)
{
    TableFolder folder;
    fixture::writeDemoDatabase(folder.path());
    overrideAlias(QStringLiteral("Vusk"), folder.path());
    {
        TDMTutto dm;
        int codIvaSignals = 0;
        // Connected before the first open, so that the signal of the opening itself is counted.
        QObject::connect(dm.DataCodIVA.get(), &TDataSource::dataChanged, [&] { ++codIvaSignals; });

        for (TableStore* table : {dm.CodIVA.get(), dm.Mgart.get(), dm.mglis.get(), dm.cgana.get(),
                                  dm.Dati_Fatturazione.get(), dm.Bolli.get(), dm.tabgenerale.get()}) {
            ensureOpenAndRefreshed(*table);
            EXPECT_TRUE(table->Active()) << qPrintable(table->TableName());
            EXPECT_GT(table->RecordCount(), 0) << qPrintable(table->TableName());
            ensureOpenAndRefreshed(*table); // open already: only refreshed
        }
        // The first call on CodIVA opens and then refreshes it, giving two signals, and the second
        // only refreshes it, giving the third. The other six tables add nothing, since this data
        // source listens to CodIVA alone.
        EXPECT_EQ(codIvaSignals, 3) << "open, refresh, refresh";
        // Moving to another record also counts as a data change and gives exactly one more signal.
        dm.CodIVA->Next();
        EXPECT_EQ(codIvaSignals, 4);
        EXPECT_FALSE(dm.tabgenerale->ReadField(QStringLiteral("Ragionesociale")).isNull());
    }
    overrideAlias(QStringLiteral("Vusk"), QString());
}

TEST(DataModule, GivesItsTablesThePasswordsOfProtectedOnes)
{
    TableFolder folder;
    fixture::writeDemoDatabase(folder.path());
    // Only this table is protected; the others stay in clear, which the check on Mgart at the end
    // relies on.
    protectWithPassword(folder.filePath(QStringLiteral("tabgenerale.DB")), "Segreto7");
    overrideAlias(QStringLiteral("Vusk"), folder.path());
    {
        TDMTutto dm;
        try {
            ensureOpenAndRefreshed(*dm.tabgenerale);
            // Reached only if the open does not throw, so a table that opens without its password
            // cannot pass unnoticed.
            ADD_FAILURE() << "opened without its password";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("La tabella \"tabgenerale.DB\" è protetta da password: per aprirla "
                                     "serve la sua password principale, che non è stata data."));
        }
        // The passwords arrive after a refused open, and the same table object is tried again: a
        // refusal must leave it fit for another attempt.
        dm.usePasswords(std::make_shared<FixedPassword>(QStringLiteral("Segreto7")));
        ensureOpenAndRefreshed(*dm.tabgenerale);
        EXPECT_FALSE(dm.tabgenerale->ReadField(QStringLiteral("Ragionesociale")).isNull());
        ensureOpenAndRefreshed(*dm.Mgart); // a table kept in clear is read as before
        EXPECT_GT(dm.Mgart->RecordCount(), 0);
    }
    overrideAlias(QStringLiteral("Vusk"), QString());
}
