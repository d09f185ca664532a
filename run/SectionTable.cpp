/*
 * Holds the one table of sections and the search by journal key. A search by id indexes the array,
 * while a search by key compares the rows in turn.
 */
#include "run/SectionTable.h"

#include "data/DM_Tutto.h"

namespace sostavo
{

// Rows must stand in the order of SectionId, which sectionInfo uses as the index: Customers is 2
// and reads the third row.
const std::array<SectionInfo, 3> RunSections{{
    {SectionId::Articles, "articles", "anagrafica articoli", "Anagrafica articoli", "articoli",
     "Aggiornamento anagrafica articoli in corso...", &TDMTutto::Mgart, RunProgress::Summary::Label9,
     &RunChoices::articles},
    {SectionId::PriceLists, "priceLists", "listini clienti", "Listini clienti", "listini",
     "Aggiornamento listini clienti in corso...", &TDMTutto::mglis, RunProgress::Summary::Label10,
     &RunChoices::priceLists},
    {SectionId::Customers, "customers", "anagrafica clienti", "Anagrafica clienti", "clienti",
     "Aggiornamento anagrafica clienti in corso...", &TDMTutto::cgana, RunProgress::Summary::Label11,
     &RunChoices::customers},
}};

const SectionInfo* sectionByKey(const QString& key)
{
    for (const SectionInfo& section : RunSections)
        if (key == QLatin1String(section.key))
            return &section;
    return nullptr;
}

} // namespace sostavo
