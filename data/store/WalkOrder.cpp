#include "data/store/WalkOrder.h"

#include "data/YieldHook.h"

#include <algorithm>
#include <cstring>

namespace sostavo
{

namespace
{

// The loops over every record of a table let the caller have a turn once every so many records.
constexpr unsigned RecordsBetweenYields = 1 << 14;

std::size_t hashBytes(const unsigned char* bytes, int size)
{
    // FNV-1a: a few bytes per key, no need for more.
    std::uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

} // namespace

// The field FindKey searches: the first of IndexFieldNames, else the first key field.
static int searchFieldOf(const std::vector<int>& indexFields, int primaryKeyFields)
{
    if (!indexFields.empty())
        return indexFields.front();
    return primaryKeyFields > 0 ? 0 : -1;
}

void WalkOrder::rebuild(std::vector<int> indexFields)
{
    m_indexFields = std::move(indexFields);
    m_identityFields = m_indexFields;
    if (m_identityFields.empty()) {
        for (int i = 0; i < m_file.header().primaryKeyFields; ++i)
            m_identityFields.push_back(i);
    }
    m_keySlots.clear();
    m_keyLookupBuilt = false;
    m_orderStale = false;
    buildWalkOrder();
}

void WalkOrder::clear()
{
    m_order.clear();
    m_keySlots.clear();
    m_keyLookupBuilt = false;
}

int WalkOrder::searchField() const
{
    return searchFieldOf(m_indexFields, m_file.header().primaryKeyFields);
}

void WalkOrder::buildWalkOrder()
{
    m_order.clear();
    m_sortedByValue = false;
    if (m_indexFields.empty())
        return;

    // A keyed table keeps its records in key order along the block chain, so an order on the
    // key (or on its leading fields) is the chain's own.
    bool keyPrefix = static_cast<int>(m_indexFields.size()) <= m_file.header().primaryKeyFields;
    for (std::size_t i = 0; keyPrefix && i < m_indexFields.size(); ++i)
        keyPrefix = m_indexFields[i] == static_cast<int>(i);
    if (keyPrefix)
        return;

    // Otherwise sort by the stored bytes: numbers are encoded to sort bytewise, and Alpha in the
    // byte order of the code page. Stable, so equal values keep the chain's order. Sorted aside
    // while the caller has its turns, and put in place whole.
    std::vector<std::uint32_t> order(m_file.recordCount());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    YieldEvery yield(RecordsBetweenYields);
    std::stable_sort(order.begin(), order.end(), [this, &yield](std::uint32_t a, std::uint32_t b) {
        yield.step();
        const unsigned char* ra = m_file.recordBytes(a);
        const unsigned char* rb = m_file.recordBytes(b);
        for (const int index : m_indexFields) {
            const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(index)];
            const int c =
                std::memcmp(ra + field.offset, rb + field.offset, static_cast<std::size_t>(field.width));
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    m_order = std::move(order);
    m_sortedByValue = true;
}

void WalkOrder::buildKeyLookup()
{
    // Open addressing over walk positions (+1, 0 = empty): four bytes per slot and no copy of
    // the keys, which stay in the file image. Filled in walk order, so a duplicate value keeps
    // the first position.
    const int searchField = searchFieldOf(m_indexFields, m_file.header().primaryKeyFields);
    const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(searchField)];
    std::size_t capacity = 16;
    while (capacity < m_file.recordCount() * 2)
        capacity *= 2;
    std::vector<std::uint32_t> lookup(capacity, 0); // put in place whole: the caller has turns meanwhile
    const std::size_t mask = capacity - 1;
    YieldEvery yield(RecordsBetweenYields);
    for (int position = 0; position < static_cast<int>(m_file.recordCount()); ++position) {
        yield.step();
        const unsigned char* key = m_file.recordBytes(recordAt(position)) + field.offset;
        std::size_t slot = hashBytes(key, field.width) & mask;
        while (lookup[slot] != 0) {
            const unsigned char* other =
                m_file.recordBytes(recordAt(static_cast<int>(lookup[slot] - 1))) + field.offset;
            if (std::memcmp(key, other, static_cast<std::size_t>(field.width)) == 0)
                break;
            slot = (slot + 1) & mask;
        }
        if (lookup[slot] == 0)
            lookup[slot] = static_cast<std::uint32_t>(position) + 1;
    }
    m_keySlots = std::move(lookup);
    m_keyLookupBuilt = true;
}

int WalkOrder::findKey(const unsigned char* key)
{
    if (!m_keyLookupBuilt)
        buildKeyLookup();

    const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(searchField())];
    const std::size_t mask = m_keySlots.size() - 1;
    std::size_t slot = hashBytes(key, field.width) & mask;
    while (m_keySlots[slot] != 0) {
        const int position = static_cast<int>(m_keySlots[slot] - 1);
        if (std::memcmp(m_file.recordBytes(recordAt(position)) + field.offset, key,
                        static_cast<std::size_t>(field.width)) == 0)
            return position;
        slot = (slot + 1) & mask;
    }
    return -1;
}

void WalkOrder::recordChanged(int first, int last)
{
    for (const int index : m_indexFields) {
        const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(index)];
        if (field.offset <= last && first < field.offset + field.width) {
            m_orderStale = true; // the next Refresh sorts again
            if (index == searchFieldOf(m_indexFields, m_file.header().primaryKeyFields))
                m_keyLookupBuilt = false;
        }
    }
}

QByteArrayView WalkOrder::keyBytes(std::uint32_t record, QByteArray& scratch) const
{
    scratch.clear();
    const unsigned char* bytes = m_file.recordBytes(record);
    for (const int index : m_identityFields) {
        const paradox::FieldDef& field = m_file.header().fields[static_cast<std::size_t>(index)];
        scratch.append(reinterpret_cast<const char*>(bytes + field.offset), field.width);
    }
    return QByteArrayView(scratch);
}

// Where the record that was current before a reload is now: the same key (and, among equal
// keys, the same bytes); if it is gone, the nearest following one, else the first. Tables
// without index or key fields keep the position.
int WalkOrder::findPositionOf(const QByteArray& key, const QByteArray& wholeRecord, int oldPosition) const
{
    const int count = static_cast<int>(m_file.recordCount());
    if (count == 0)
        return -1;
    if (m_identityFields.empty())
        return oldPosition >= 0 && oldPosition < count ? oldPosition : 0;

    QByteArray scratch;
    int firstEqual = -1;
    int firstAfter = -1;
    YieldEvery yield(RecordsBetweenYields);
    for (int position = 0; position < count; ++position) {
        yield.step();
        const std::uint32_t record = recordAt(position);
        const QByteArrayView candidate = keyBytes(record, scratch);
        const int c = candidate.compare(QByteArrayView(key));
        if (c == 0) {
            if (std::memcmp(m_file.recordBytes(record), wholeRecord.constData(),
                            static_cast<std::size_t>(m_file.header().recordSize)) == 0)
                return position;
            if (firstEqual < 0)
                firstEqual = position;
        } else if (c > 0 && firstAfter < 0) {
            firstAfter = position;
        }
    }
    if (firstEqual >= 0)
        return firstEqual;
    if (!m_sortedByValue) {
        // The chain order follows the engine's collation, not the bytes: the record that took
        // the old position is the one that followed the removed record.
        return oldPosition >= 0 && oldPosition < count ? oldPosition : 0;
    }
    return firstAfter >= 0 ? firstAfter : 0;
}

} // namespace sostavo
