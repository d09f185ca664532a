#include "data/journal/RecordPlaces.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace sostavo::journal
{

RecordPlaces::RecordPlaces(const paradox::TableHeader& header, const QByteArray& image,
                           std::vector<std::uint32_t> chain)
    : m_header(header), m_image(image), m_chain(std::move(chain)), m_keyFields(keyFieldsOf(header))
{
    m_starts.reserve(m_chain.size());
    for (std::size_t place = 0; place < m_chain.size(); ++place)
        m_starts.emplace_back(m_chain[place], static_cast<std::uint32_t>(place));
    std::sort(m_starts.begin(), m_starts.end());
}

bool RecordPlaces::fits(const Contents& contents, const Span& span) const
{
    if (!span.identified() || span.length <= 0 ||
        std::int64_t{span.inRecord} + span.length > m_header.recordSize)
        return false;
    if (m_keyFields.empty())
        return span.identityLength == m_header.recordSize;
    QByteArray key;
    return keyOfIdentity(m_keyFields, contents.identity(span), key);
}

std::int64_t RecordPlaces::positionOf(std::int64_t record) const
{
    if (record < 0 || record > std::int64_t{UINT32_MAX})
        return -1;
    const auto it = std::lower_bound(m_starts.begin(), m_starts.end(),
                                     std::pair<std::uint32_t, std::uint32_t>{std::uint32_t(record), 0});
    return it != m_starts.end() && it->first == record ? std::int64_t{it->second} : -1;
}

std::optional<std::pair<std::int64_t, std::uint32_t>> RecordPlaces::recordHolding(std::int64_t offset) const
{
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset,
                               [](std::int64_t value, const auto& entry) { return value < entry.first; });
    if (it == m_starts.begin())
        return std::nullopt;
    --it;
    if (offset >= std::int64_t{it->first} + m_header.recordSize)
        return std::nullopt;
    return std::pair<std::int64_t, std::uint32_t>{it->first, it->second};
}

std::size_t RecordPlaces::hashOf(const QByteArray& key) const
{
    return static_cast<std::size_t>(qHash(key));
}

void RecordPlaces::buildKeyLookup()
{
    std::size_t capacity = 16;
    while (capacity < m_chain.size() * 2)
        capacity *= 2;
    m_keySlots.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t place = 0; place < m_chain.size(); ++place) {
        const QByteArray key = keyOfRecord(m_keyFields, m_image.constData() + m_chain[place]);
        std::size_t slot = hashOf(key) & mask;
        while (m_keySlots[slot] != 0)
            slot = (slot + 1) & mask;
        m_keySlots[slot] = static_cast<std::uint32_t>(place) + 1;
    }
}

RecordPlaces::Place RecordPlaces::find(const Contents& contents, const Span& span, std::int64_t recordsThen)
{
    return m_keyFields.empty() ? findByBytes(contents, span, recordsThen) : findByKey(contents, span);
}

RecordPlaces::Place RecordPlaces::findByKey(const Contents& contents, const Span& span)
{
    const std::int64_t recorded = span.offset - span.inRecord;
    QByteArray wanted;
    if (!keyOfIdentity(m_keyFields, contents.identity(span), wanted))
        return Place{};
    if (positionOf(recorded) >= 0 && keyOfRecord(m_keyFields, m_image.constData() + recorded) == wanted)
        return Place{recorded, false};
    if (m_keySlots.empty())
        buildKeyLookup();
    const std::size_t mask = m_keySlots.size() - 1;
    for (std::size_t slot = hashOf(wanted) & mask; m_keySlots[slot] != 0; slot = (slot + 1) & mask) {
        const std::int64_t record = m_chain[m_keySlots[slot] - 1];
        if (keyOfRecord(m_keyFields, m_image.constData() + record) == wanted)
            return Place{record, record != recorded};
    }
    return Place{};
}

bool RecordPlaces::holdsSpanRecord(std::int64_t record, const Contents& contents, const Span& span) const
{
    const char* now = m_image.constData() + record;
    const char* found = contents.identity(span).data();
    const char* newBytes = contents.newBytes(span).data();
    const int from = span.inRecord;
    const int to = span.inRecord + span.length;
    if (std::memcmp(now, found, static_cast<std::size_t>(from)) != 0 ||
        std::memcmp(now + to, found + to, static_cast<std::size_t>(m_header.recordSize - to)) != 0)
        return false;
    for (int i = from; i < to; ++i)
        if (now[i] != found[i] && now[i] != newBytes[i - from])
            return false;
    return true;
}

bool RecordPlaces::take(std::int64_t record, std::int64_t recordedAt)
{
    const auto [it, fresh] = m_taken.try_emplace(record, recordedAt);
    return fresh || it->second == recordedAt;
}

RecordPlaces::Place RecordPlaces::findByBytes(const Contents& contents, const Span& span,
                                              std::int64_t recordsThen)
{
    const std::int64_t recorded = span.offset - span.inRecord;
    const std::int64_t count = static_cast<std::int64_t>(m_chain.size());
    const auto holds = [&](std::int64_t record) {
        const auto it = m_taken.find(record);
        return (it == m_taken.end() || it->second == recorded) && holdsSpanRecord(record, contents, span);
    };
    if (positionOf(recorded) >= 0 && holds(recorded) && take(recorded, recorded))
        return Place{recorded, false};
    // Outwards from the recorded place in the chain, the nearer first.
    const std::int64_t start = std::min<std::int64_t>(span.record, count - 1);
    for (std::int64_t distance = 0; distance < count; ++distance) {
        const std::int64_t places[] = {start - distance, start + distance};
        for (int side = 0; side < (distance == 0 ? 1 : 2); ++side) {
            const std::int64_t place = places[side];
            if (place < 0 || place >= count)
                continue;
            const std::int64_t record = m_chain[static_cast<std::size_t>(place)];
            if (holds(record) && take(record, recorded))
                return Place{record, record != recorded};
        }
    }
    // Edited since, where it was: only in a table that lost no record, which would have moved it.
    if (recordsThen >= 0 && count >= recordsThen && std::int64_t{span.record} < count &&
        m_chain[span.record] == recorded && take(recorded, recorded))
        return Place{recorded, false};
    return Place{};
}

QByteArray RecordPlaces::goneRecord(const Contents& contents, const Span& span) const
{
    QByteArray record = contents.identity(span).toByteArray();
    if (!m_keyFields.empty())
        (void)keyOfIdentity(m_keyFields, contents.identity(span), record);
    record.resize(m_header.recordSize, '\0');
    return record;
}

} // namespace sostavo::journal
