#pragma once
// The order in which the cursor walks a table file's records, the lookup of a record by the value
// of the field FindKey searches, and the re-finding of the current record after the file was read
// again. All of it holds record numbers (indexes into the file's chain order) and reads the keys in
// the file's image: no copy of a record.
//
// The walk follows IndexFieldNames: on the primary key (or its leading fields) it is the block
// chain's own order, else a stable sort on the stored bytes. The key lookup is built at the first
// FindKey. A Post that changes an index field leaves the order stale (sorted again when the file is
// read again) and, for the searched field, the lookup to be built again.
#include "data/store/TableFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace sostavo
{

class WalkOrder
{
  public:
    explicit WalkOrder(const TableFile& file) : m_file(file) {}

    // After the file was read: indexFields (field numbers of IndexFieldNames) fix the order; none:
    // the chain's, with the primary key identifying the current record.
    void rebuild(std::vector<int> indexFields);
    // Drops the order and the lookup (the file was closed).
    void clear();

    // walk position -> record (index into the file's chain order)
    std::uint32_t recordAt(int walkPosition) const
    {
        return m_order.empty() ? static_cast<std::uint32_t>(walkPosition)
                               : m_order[static_cast<std::size_t>(walkPosition)];
    }

    // The field FindKey searches: the first of IndexFieldNames, else the first key field; -1: none.
    int searchField() const;
    // The first walk position whose search field holds key (the field's width in bytes); -1: none.
    int findKey(const unsigned char* key);

    // A Post changed the bytes first..last of a record.
    void recordChanged(int first, int last);
    // A Post changed an index field since the order was built.
    bool stale() const { return m_orderStale; }

    // The bytes of the fields that identify a record (index or key fields), one after the other.
    QByteArrayView keyBytes(std::uint32_t record, QByteArray& scratch) const;
    // Where the record that was current before a reload is now, from its keyBytes and whole bytes.
    int findPositionOf(const QByteArray& key, const QByteArray& wholeRecord, int oldPosition) const;

  private:
    void buildWalkOrder();
    void buildKeyLookup();

    const TableFile& m_file;

    std::vector<int> m_indexFields;     // field numbers of IndexFieldNames
    std::vector<int> m_identityFields;  // fields that re-find the current record after a reload
    bool m_sortedByValue = false;       // walk order is our own stable sort (not the chain's)
    std::vector<std::uint32_t> m_order; // walk position -> record; empty when it is the chain order
    bool m_orderStale = false;          // a Post changed an index field since the order was built

    // First index field bytes -> first walk position, open addressing over walk positions + 1.
    std::vector<std::uint32_t> m_keySlots;
    bool m_keyLookupBuilt = false;
};

} // namespace sostavo
