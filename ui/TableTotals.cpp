#include "ui/TableTotals.h"

#include "data/DM_Tutto.h"
#include "data/Errors.h"

namespace sostavo
{

std::map<QString, std::int64_t> tableTotals(TDMTutto& dm, const std::map<QString, std::int64_t>& changed)
{
    std::map<QString, std::int64_t> totals;
    for (TableStore* table :
         {dm.Mgart.get(), dm.mglis.get(), dm.cgana.get(), dm.Dati_Fatturazione.get(), dm.Bolli.get()}) {
        // The change list names a table by its file, as the program opens it.
        const QString name = table->TableName();
        bool listed = false;
        for (const auto& entry : changed)
            listed = listed || entry.first.compare(name, Qt::CaseInsensitive) == 0;
        if (!listed)
            continue;
        try {
            ensureOpenAndRefreshed(*table);
            for (const auto& entry : changed)
                if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                    totals[entry.first] = table->RecordCount();
        } catch (const Error&) {
            // No total for a table that cannot be read now; the changes still show.
        }
    }
    return totals;
}

} // namespace sostavo
