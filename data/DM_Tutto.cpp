/*
 * Creates the seven table handles and applies whole-module actions to them. The constructor opens
 * nothing: a table is opened by ensureOpenAndRefreshed when an action first needs it. closeTables
 * undoes that, so the next such call opens the table again.
 */
#include "data/DM_Tutto.h"

#include "data/store/ParadoxTable.h"

namespace sostavo
{

namespace
{

const QString Database = QStringLiteral("Vusk");

// Several index fields are joined by a semicolon, as for MGLis.DB; an empty text means no index.
std::unique_ptr<TableStore> table(const char* tableName, const char* indexFieldNames)
{
    return std::make_unique<ParadoxTable>(Database, QString::fromLatin1(tableName),
                                          QString::fromLatin1(indexFieldNames));
}

} // namespace

// An exception from opening skips the Refresh and reaches the caller.
void ensureOpenAndRefreshed(TableStore& table)
{
    // Right after opening, the Refresh only checks that the file has not changed since it was read.
    if (!table.Active())
        table.SetActive(true);
    table.Refresh();
}

TDMTutto::TDMTutto()
{
    CodIVA = table("tabcodiva.DB", "Codice");
    // Dereferences CodIVA, so the table must be created first; the same goes for tabgenerale
    // below.
    DataCodIVA = std::make_unique<TDataSource>(*CodIVA);
    Mgart = table("mgart.DB", "Codice");
    mglis = table("MGLis.DB", "Codice_Articolo;Codice_Listino");
    cgana = table("CGAna.DB", "Codice");
    Dati_Fatturazione = table("Dati_Fatturazione.DB", "Divisione");
    Bolli = table("Bolli.DB", "");
    tabgenerale = table("tabgenerale.DB", "");
    DataTabgenerale = std::make_unique<TDataSource>(*tabgenerale);
}

QStringList TDMTutto::tableNames() const
{
    QStringList names;
    // A table added to the module must also join this list and those in closeTables and
    // usePasswords.
    for (const TableStore* store : {CodIVA.get(), Mgart.get(), mglis.get(), cgana.get(),
                                    Dati_Fatturazione.get(), Bolli.get(), tabgenerale.get()})
        names << store->TableName();
    return names;
}

void TDMTutto::closeTables()
{
    for (TableStore* store : {CodIVA.get(), Mgart.get(), mglis.get(), cgana.get(), Dati_Fatturazione.get(),
                              Bolli.get(), tabgenerale.get()})
        store->SetActive(false);
}

// A null source is passed on too, replacing the earlier one.
void TDMTutto::usePasswords(const std::shared_ptr<PasswordSource>& passwords)
{
    m_passwords = passwords;
    for (TableStore* store : {CodIVA.get(), Mgart.get(), mglis.get(), cgana.get(), Dati_Fatturazione.get(),
                              Bolli.get(), tabgenerale.get()})
        store->UsePasswords(passwords);
}

// Members go in reverse order: each data source before its table. Pending edits are dropped.
TDMTutto::~TDMTutto() = default;

} // namespace sostavo
