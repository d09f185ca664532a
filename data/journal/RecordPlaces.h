#pragma once
// Where the record of a journaled span is in a table file as it is now. The invoicing program keeps
// a keyed table's records in key order within a block: a record it inserts or deletes moves the
// records after it in the block by one slot, and a full block splits, half of its records going
// into another block. So a span that identifies its record (JournalFormat.h, version 4) is placed
// by that identity, in the block chain as it is now, and its offset is only where to look first:
//
// - keyed table: the record at the recorded place when its key is the span's key; else the record
//   with that key anywhere in the chain; none: the record is gone. Key fields are compared by
//   value (a text field up to its end, whatever lies after it in the field: RecordIdentity.h).
// - unkeyed table, which has nothing else that names a record: the record whose bytes are, outside
//   the span, the ones the journal's writer found and, inside it, its old or its new ones byte by
//   byte (a torn write leaves a mix); the one at the recorded place first, else the one nearest the
//   recorded place in the chain that no span of another record took. Failing that, the record still
//   at the recorded place and position in the chain of a table that has lost no record since: its
//   other fields were edited there, and the edit is kept as in a keyed table. Else it is gone. Two
//   records of an unkeyed table that hold the same bytes cannot be told apart: the nearest is taken.
//
// While the tables were held since the journal was written (a run rolling back from its own
// journal) nothing could move a record: every record is found at its recorded place, and the
// offsets are kept.
#include "data/journal/JournalFormat.h"
#include "data/journal/RecordIdentity.h"
#include "data/paradox/Codec.h"

#include <QByteArray>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sostavo::journal
{

class RecordPlaces
{
  public:
    // image: the table file being put back, which changes only outside the key fields and keeps its
    // size while this object lives; chain: its live records in chain order.
    RecordPlaces(const paradox::TableHeader& header, const QByteArray& image,
                 std::vector<std::uint32_t> chain);

    struct Place {
        std::int64_t record = -1; // the record's first byte in the file now; -1: gone
        bool moved = false;       // found elsewhere than where the journal recorded it
    };
    // Whether span can be placed by its identity in this table: it has one, a key of the table's
    // key fields (an unkeyed table's whole record), and it lies within one record.
    bool fits(const Contents& contents, const Span& span) const;
    // Where the record of span (one that fits) is now. recordsThen: the live records the journal
    // says the table had when it was written (-1: not said).
    Place find(const Contents& contents, const Span& span, std::int64_t recordsThen);

    // A record no longer in the table, rebuilt from what the journal holds of it (the span being
    // one that fits): an unkeyed table's whole record as the writer found it, a keyed table's key
    // with zeros after it.
    QByteArray goneRecord(const Contents& contents, const Span& span) const;

    // The record that holds the byte at offset: its first byte and its place in the chain.
    std::optional<std::pair<std::int64_t, std::uint32_t>> recordHolding(std::int64_t offset) const;
    std::size_t count() const { return m_chain.size(); }
    // A keyed table's key fields; none for an unkeyed table.
    const std::vector<KeyField>& keyFields() const { return m_keyFields; }

  private:
    std::int64_t positionOf(std::int64_t record) const; // -1: no live record starts there
    Place findByKey(const Contents& contents, const Span& span);
    Place findByBytes(const Contents& contents, const Span& span, std::int64_t recordsThen);
    bool holdsSpanRecord(std::int64_t record, const Contents& contents, const Span& span) const;
    // Unkeyed: record now is free for the span recorded at recordedAt, and is taken by it.
    bool take(std::int64_t record, std::int64_t recordedAt);
    void buildKeyLookup();
    std::size_t hashOf(const QByteArray& key) const;

    const paradox::TableHeader& m_header;
    const QByteArray& m_image;
    std::vector<std::uint32_t> m_chain;                            // chain order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_starts; // (first byte, place), by first byte
    std::vector<KeyField> m_keyFields;
    // Places + 1 by key (0: empty), open addressing; built at the first record not at its place.
    std::vector<std::uint32_t> m_keySlots;
    std::map<std::int64_t, std::int64_t> m_taken; // unkeyed: record now -> recorded place of its span
};

} // namespace sostavo::journal
