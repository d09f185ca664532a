#include "run/CodeScan.h"

#include "run/MoveMatcher.h"
#include "run/RecordLoop.h"

#include <vector>

namespace sostavo
{

void CodeScan(TableStore& table, std::span<const QString> fields, std::span<const Move> moves,
              RunProgress& progress, int* counter, const RecordWalk& walk)
{
    // Built once per scan: the loop body runs once per record and must not allocate.
    std::vector<FieldValue> newCodes;
    newCodes.reserve(moves.size());
    for (const Move& move : moves)
        newCodes.push_back(FieldValue::text(move.newCode));
    std::vector<FieldHandle> handles;
    handles.reserve(fields.size());
    for (const QString& field : fields)
        handles.push_back(table.Field(field));
    std::vector<MoveMatcher> matchers;
    matchers.reserve(handles.size());
    for (const FieldHandle& field : handles)
        matchers.emplace_back(moves, table, field, MoveMatcher::Follows::OldCodeUnlimited);

    recordLoop(table, progress, walk, [&](RecordPlace& place) {
        bool replaced = false;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const FieldHandle& field = handles[i];
            place.field(field.name());
            // The old codes of unlimited moves differ from one another: at most one matches.
            const std::optional<std::size_t> move = matchers[i]();
            if (!move)
                continue;
            editAndPost(table, place, [&] {
                place.field(field.name());
                table.WriteField(field, newCodes[*move]);
            });
            replaced = true;
        }
        if (replaced && counter)
            ++*counter;
    });
}

} // namespace sostavo
