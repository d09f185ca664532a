#include "run/CodeScan.h"

#include "run/RecordLoop.h"

namespace sostavo
{

void CodeScan(TableStore& table, std::span<const QString> fields, RunView& view, int* counter)
{
    // Built once per scan: the loop body runs once per record and must not allocate.
    const FieldValue oldCode = FieldValue::text(view.text(RunView::TextBox::CodIVA1));
    const FieldValue newCode = FieldValue::text(view.text(RunView::TextBox::CodIVA2));

    recordLoop(table, view, [&](RecordPlace& place) {
        bool replaced = false;
        for (const QString& field : fields) {
            place.field(field);
            if (!valuesEqual(table.ReadField(field), oldCode))
                continue;
            editAndPost(table, place, [&] {
                place.field(field);
                table.WriteField(field, newCode);
            });
            replaced = true;
        }
        if (replaced && counter)
            ++*counter;
    });
}

} // namespace sostavo
