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
    const std::vector<CodePair> pairs = codePairs(options);
    std::vector<FieldValue> newCodes;
    newCodes.reserve(pairs.size());
    for (const CodePair& pair : pairs)
        newCodes.push_back(FieldValue::text(pair.newCode));
    std::vector<FieldHandle> handles;
    handles.reserve(fields.size());
    for (const QString& field : fields)
        handles.push_back(table.Field(field));
    // isOldCode[i * pairs + p]: field i holds the old code of pair p.
    std::vector<CodeMatch> isOldCode;
    isOldCode.reserve(handles.size() * pairs.size());
    for (const FieldHandle& field : handles) {
        for (const CodePair& pair : pairs)
            isOldCode.emplace_back(table, field, pair.oldCode);
    }

    recordLoop(table, progress, [&](RecordPlace& place) {
        bool replaced = false;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const FieldHandle& field = handles[i];
            place.field(field.name());
            // The old codes differ from one another: at most one pair matches.
            std::size_t p = 0;
            while (p < pairs.size() && !isOldCode[i * pairs.size() + p]())
                ++p;
            if (p == pairs.size())
                continue;
            editAndPost(table, place, [&] {
                place.field(field.name());
                table.WriteField(field, newCodes[p]);
            });
            replaced = true;
        }
        if (replaced && counter)
            ++*counter;
    });
}

} // namespace sostavo
