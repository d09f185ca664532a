#pragma once
// The VAT codes the books use, and where: for every code of the VAT table, how many articles,
// price-list rows, customers and invoicing or stamp-duty fields hold it, and the codes held there
// that the VAT table lacks. One read-only pass over the tables, made before a code is chosen.
//
// A field holds a code when the run would take it for that code: its value equals the code as
// Text (valuesEqual). A blank field (no value, or only spaces) holds none. A price-list row
// carries no code of its own: it is counted under the code of its article (the mgart record whose
// Codice equals the row's Codice_Articolo), and a row whose article is missing is counted apart.
#include "data/values/Currency.h"

#include <QString>
#include <optional>
#include <vector>

namespace sostavo
{

class TDMTutto;

// How many of each place hold one code.
struct CodeUses {
    int articles = 0;      // mgart records (CodiceIva)
    int priceListRows = 0; // MGLis rows whose article holds the code
    int customers = 0;     // CGAna records (Esenzioneiva)
    // Fields, not records: Dati_Fatturazione's IvaSpeseTrasporto and IvaSpeseIncasso, Bolli's
    // CodiceIVABolli and CodiceIVASpesePostali.
    int settings = 0;

    bool any() const { return articles > 0 || priceListRows > 0 || customers > 0 || settings > 0; }
    CodeUses& operator+=(const CodeUses& other);
    friend bool operator==(const CodeUses&, const CodeUses&) = default;
};

// A code of the VAT table.
struct VatCodeUse {
    QString code;                 // Codice as Text
    QString description;          // Descrizione; empty when blank
    std::optional<Currency> rate; // the rate field (RateField); none when blank
    CodeUses uses;
};

// A code held in the books that the VAT table lacks.
struct UnknownCodeUse {
    QString code; // the field's value as Text
    CodeUses uses;
};

struct CodesInUse {
    std::vector<VatCodeUse> codes;       // every code of the VAT table, in the table's order
    std::vector<UnknownCodeUse> unknown; // by code, numbers in their order ("4" before "10")
    int rowsWithoutArticle = 0;          // price-list rows whose article is not in mgart
};

// Reads CodIVA, mgart, MGLis, CGAna, Dati_Fatturazione and Bolli once each (opened and refreshed
// as every action opens them) and writes nothing. The tables' cursors are left where the walks
// end. Throws StoreError when a table or one of its fields cannot be read.
CodesInUse codesInUse(TDMTutto& dm);

// A rate as the window and the command line show it: "22", "5,5"; empty when blank.
QString rateText(const std::optional<Currency>& rate);

} // namespace sostavo
