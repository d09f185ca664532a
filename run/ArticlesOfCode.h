#pragma once
// The articles that hold a VAT code, as the window lists them to choose the ones a move is
// limited to. Read only: nothing is written.
#include "data/store/TableStore.h"
#include "data/values/FieldValue.h"

#include <QString>
#include <vector>

namespace sostavo
{

struct ArticleOfCode {
    QString code;          // Codice
    QString description;   // Descrizione; empty when blank or when the table has no such field
    FieldValue netPrice;   // Prezzounitario as read (Null: blank)
    FieldValue grossPrice; // Prezzoivato as read
};

struct ArticlesOfCode {
    std::vector<ArticleOfCode> articles; // in the table's walk order
    bool described = false;              // the table has a text field Descrizione
};

// The articles of mgart whose CodiceIva equals vatCode, compared as a run compares it. The table
// is opened and refreshed as any action does first; only its cursor moves. Throws StoreError when
// the table cannot be read.
ArticlesOfCode articlesOfCode(TableStore& mgart, const QString& vatCode);

} // namespace sostavo
