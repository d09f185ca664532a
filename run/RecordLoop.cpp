#include "run/RecordLoop.h"

namespace sostavo
{

void dropEdit(TableStore& table) noexcept
{
    try {
        if (table.IsEditing())
            table.Cancel();
    } catch (...) {
        // The error being propagated is the one the user must see; a second failure while
        // dropping the edit would only hide it.
    }
}

} // namespace sostavo
