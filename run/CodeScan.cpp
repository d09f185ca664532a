#include "run/CodeScan.h"

#include "run/CodeMatch.h"
#include "run/RecordLoop.h"

#include <vector>

namespace sostavo
{

void CodeScan(TableStore& table, std::span<const QString> fields, const RunOptions& options,
              RunProgress& progress, int* counter)
{
    // Built once per scan: the loop body runs once per record and must not allocate.
    const FieldValue newCode = FieldValue::text(options.newCode);
    std::vector<FieldHandle> handles;
    handles.reserve(fields.size());
    for (const QString& field : fields)
        handles.push_back(table.Field(field));
    std::vector<CodeMatch> isOldCode;
    isOldCode.reserve(handles.size());
    for (const FieldHandle& field : handles)
        isOldCode.emplace_back(table, field, options.oldCode);

    recordLoop(table, progress, [&](RecordPlace& place) {
        bool replaced = false;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const FieldHandle& field = handles[i];
            place.field(field.name());
            if (!isOldCode[i]())
                continue;
            editAndPost(table, place, [&] {
                place.field(field.name());
                table.WriteField(field, newCode);
            });
            replaced = true;
        }
        if (replaced && counter)
            ++*counter;
    });
}

} // namespace sostavo
