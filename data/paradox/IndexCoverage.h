#pragma once
// Which fields of a table a secondary index (.Xnn, .XGn) covers, read from the index's header.
// Writing a covered field in place would leave the index wrong: its entries would keep the old
// value in the old sort position. Like the rest of the codec it never opens a file.
#include "data/paradox/Codec.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

namespace sostavo::paradox
{

struct IndexCoverage {
    // True when the header says without doubt which fields the index covers. When false, doubt
    // says why (Italian, no final stop) and the caller must treat the index as covering every field.
    bool certain = false;
    QString doubt;
    std::vector<int> fields; // 0-based positions in the table's field list
    QString indexName;       // the name stored in a composite or named index; often empty
};

// fileStart: at least the first MaxHeaderProbe bytes of the index file (or the whole file when
// shorter); fileSize: the index file's size; table: the header of the table the index belongs to.
IndexCoverage readIndexCoverage(QByteArrayView fileStart, std::int64_t fileSize, const TableHeader& table);

} // namespace sostavo::paradox
