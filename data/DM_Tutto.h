#pragma once
// The data module: every table handle the program uses and the two data sources that feed
// data-aware controls. Tables start closed and stay open once opened, until the module is destroyed.
#include "data/store/DataSource.h"
#include "data/store/TableStore.h"

#include <QStringList>
#include <memory>

namespace sostavo
{

// The rule every user of a table applies before its first use in an action.
void ensureOpenAndRefreshed(TableStore& table);

class TDMTutto
{
  public:
    TDMTutto(); // the seven Paradox tables under the alias "Vusk", all closed
    ~TDMTutto();
    TDMTutto(const TDMTutto&) = delete;
    TDMTutto& operator=(const TDMTutto&) = delete;

    // The file names of the seven tables, in creation order: what a folder must hold to be the
    // alias's.
    QStringList tableNames() const;
    // Closes every table: each is opened again, from the folder the alias then names, at its
    // next use (after the user chose another folder for the tables).
    void closeTables();

    // Where every table of the module gets its master password when it is password-protected
    // (PasswordSource.h); none (the default): a protected table is refused.
    void usePasswords(const std::shared_ptr<PasswordSource>& passwords);
    // The source given last, for what reads the tables outside the module (a run's changes read
    // back from its journal); null when none was given.
    const std::shared_ptr<PasswordSource>& passwords() const { return m_passwords; }

    // In creation order.
    std::unique_ptr<TableStore> CodIVA; // "tabcodiva.DB", index "Codice"
    std::unique_ptr<TDataSource> DataCodIVA;
    std::unique_ptr<TableStore> Mgart;             // "mgart.DB", index "Codice"
    std::unique_ptr<TableStore> mglis;             // "MGLis.DB", index "Codice_Articolo;Codice_Listino"
    std::unique_ptr<TableStore> cgana;             // "CGAna.DB", index "Codice"
    std::unique_ptr<TableStore> Dati_Fatturazione; // "Dati_Fatturazione.DB", index "Divisione"
    std::unique_ptr<TableStore> Bolli;             // "Bolli.DB", no index
    std::unique_ptr<TableStore> tabgenerale;       // "tabgenerale.DB", no index
    std::unique_ptr<TDataSource> DataTabgenerale;

  private:
    std::shared_ptr<PasswordSource> m_passwords;
};

} // namespace sostavo
