#pragma once
// What tells one record from another, and what changed between two versions of one record:
// shared by the store (a posted record) and the journal's readers (a span of a kept run).
#include "data/changes/ChangeList.h"
#include "data/paradox/Codec.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace sostavo::paradox
{

// The key fields of a record with their values; empty for a table without key fields.
std::vector<std::pair<QString, FieldValue>> recordKey(const TableHeader& header, const unsigned char* record,
                                                      const TextCodec& codec, const QString& tableName);

// How a message names a record: "con Codice = "A-1"" for a keyed table, "n. 12" (position,
// 1-based in the order of the file) otherwise.
QString describeRecord(const TableHeader& header, const unsigned char* record, std::int64_t position,
                       const TextCodec& codec, const QString& tableName);

// The fields whose bytes differ between before and after, two versions of the record at position
// (1-based, in the order of the file) of the table in file fileName, decoded; the key is read
// from before. tableName goes into error texts.
RecordChange recordChange(const TableHeader& header, const TextCodec& codec, const QString& tableName,
                          const QString& fileName, const unsigned char* before, const unsigned char* after,
                          std::int64_t position);

} // namespace sostavo::paradox
