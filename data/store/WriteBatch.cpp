#include "data/store/WriteBatch.h"

#include "data/Errors.h"
#include "data/YieldHook.h"
#include "data/journal/RunJournal.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/FileIo.h"

#include <QDir>

#include <algorithm>
#include <cstring>

namespace sostavo
{

namespace
{

// A batch is written when its records' bytes as read reach this size (about a hundred thousand
// price-list rows): large enough that the journal's flush is paid rarely, small enough to keep
// the memory it holds and the work a crash undoes modest.
constexpr qsizetype FullBatchBytes = 8 << 20;
// A batch that reaches this many records is given room for a full batch.
constexpr std::size_t LargeBatchRecords = 4096;
// The disk is read back in windows of this size at most to check it before writing.
constexpr std::int64_t CheckWindow = 1 << 20;
// A batch holds up to a hundred thousand records: the caller has a turn (yieldNow) after every
// so many of them, every window checked and every so many blocks written.
constexpr unsigned RecordsBetweenYields = 4096;
constexpr unsigned BlocksBetweenYields = 64;

[[noreturn]] void fail(const QString& tableName, const QString& cause)
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(tableName, cause));
}

// The batch's spans are in the journal but the table did not take the batch (refused before any
// write, or put back): the journal says so before anything else, so that only what reached the
// table counts as written. A journal that cannot say so is broken, and its error is the one that
// stops the run (the run then rolls back from the journal what did reach the tables).
void voidJournaled(const WriteBatch::Target& target, std::uint32_t journaled)
{
    if (target.journal && journaled > 0)
        target.journal->voidLastBatch();
}

} // namespace

void WriteBatch::setLayout(std::int64_t headerSize, std::int64_t blockSize, std::vector<int> fieldStarts,
                           std::vector<journal::KeyField> keyFields)
{
    m_headerSize = headerSize;
    m_blockSize = std::max<std::int64_t>(blockSize, 1);
    m_fieldStarts = std::move(fieldStarts);
    m_keyFields = std::move(keyFields);
}

void WriteBatch::setEncrypted(std::function<std::int64_t(std::int64_t offset)> recordOf)
{
    m_recordOf = std::move(recordOf);
}

bool WriteBatch::full() const
{
    return m_asRead.size() >= FullBatchBytes;
}

std::size_t WriteBatch::slotOf(std::int64_t offset, int size) const
{
    return static_cast<std::size_t>(std::max<std::int64_t>(offset - m_headerSize, 0) / std::max(size, 1));
}

void WriteBatch::markDirty(std::int64_t offset, int size, const char* bytesAsRead, std::uint32_t record)
{
    const std::size_t slot = slotOf(offset, size);
    if (slot < m_dirty.size() && m_dirty[slot])
        return;
    if (slot >= m_dirty.size())
        m_dirty.resize(std::max(slot + 1, m_dirty.size() * 2));
    m_dirty[slot] = true;
    if (m_records.empty()) {
        m_records.reserve(1024);
    } else if (m_records.size() == LargeBatchRecords) {
        // Room for a full batch at once: grown step by step, the larger steps would copy
        // megabytes into fresh memory in one go, tens of milliseconds between two records.
        const qsizetype records = FullBatchBytes / std::max(size, 1) + 1;
        m_records.reserve(static_cast<std::size_t>(records));
        m_asRead.reserve(FullBatchBytes + size);
    }
    m_records.push_back(Dirty{offset, size, m_asRead.size(), record});
    m_asRead.append(bytesAsRead, size);
}

void WriteBatch::clear()
{
    // Keeps the allocations for the next batch: a run fills hundreds of them.
    for (const Dirty& record : m_records)
        m_dirty[slotOf(record.offset, record.size)] = false;
    m_records.clear();
    m_asRead.resize(0);
}

std::int64_t WriteBatch::blockOf(std::int64_t offset) const
{
    return (offset - m_headerSize) / m_blockSize;
}

void WriteBatch::expected(QByteArrayView image, std::size_t firstRecord, std::int64_t start, std::int64_t end,
                          QByteArray& out) const
{
    out.resize(static_cast<qsizetype>(end - start));
    std::memcpy(out.data(), image.data() + start, static_cast<std::size_t>(end - start));
    for (std::size_t r = firstRecord; r < m_records.size() && m_records[r].offset < end; ++r) {
        const Dirty& record = m_records[r];
        const std::int64_t size = std::min<std::int64_t>(record.size, end - record.offset);
        std::memcpy(out.data() + (record.offset - start), m_asRead.constData() + record.asRead,
                    static_cast<std::size_t>(size));
    }
}

std::uint32_t WriteBatch::journalEncrypted(const Target& target, QByteArrayView image) const
{
    struct Changed {
        std::int64_t record;
        std::int64_t offset;
        char asRead;
    };
    std::vector<Changed> changed;
    YieldEvery yield(RecordsBetweenYields);
    for (const Dirty& unit : m_records) {
        yield.step();
        const char* asRead = m_asRead.constData() + unit.asRead;
        const char* now = image.data() + unit.offset;
        for (int i = 0; i < unit.size; ++i)
            if (asRead[i] != now[i])
                changed.push_back(Changed{m_recordOf(unit.offset + i), unit.offset + i, asRead[i]});
    }
    std::sort(changed.begin(), changed.end(), [](const Changed& a, const Changed& b) {
        return a.record != b.record ? a.record < b.record : a.offset < b.offset;
    });

    std::uint32_t spans = 0;
    QByteArray oldBytes;
    for (std::size_t first = 0; first < changed.size();) {
        yield.step();
        std::size_t end = first + 1;
        while (end < changed.size() && changed[end].record == changed[first].record &&
               changed[end].offset == changed[end - 1].offset + 1)
            ++end;
        const auto length = static_cast<qsizetype>(end - first);
        oldBytes.resize(length);
        for (std::size_t i = first; i < end; ++i)
            oldBytes[static_cast<qsizetype>(i - first)] = changed[i].asRead;
        const bool countsRecord = first == 0 || changed[first - 1].record != changed[first].record;
        // Placed by its offset (no identity): the record's key is in the clear only after
        // decryption, and the chunks of a protected table hold their records where they were.
        target.journal->addSpan(target.journalFile, changed[first].offset, oldBytes,
                                image.sliced(changed[first].offset, length), journal::SpanRecord{},
                                countsRecord);
        ++spans;
        first = end;
    }
    return spans;
}

bool WriteBatch::journalRecord(const Target& target, const Dirty& record, QByteArrayView image)
{
    const char* asRead = m_asRead.constData() + record.asRead;
    const char* now = image.data() + record.offset;
    int first = 0;
    while (first < record.size && asRead[first] == now[first])
        ++first;
    if (first == record.size)
        return false;
    int last = record.size - 1;
    while (asRead[last] == now[last])
        --last;
    // Widened to the fields it touches.
    if (!m_fieldStarts.empty()) {
        const auto firstField = std::upper_bound(m_fieldStarts.begin(), m_fieldStarts.end(), first);
        first = firstField == m_fieldStarts.begin() ? 0 : *std::prev(firstField);
        const auto nextField = std::upper_bound(m_fieldStarts.begin(), m_fieldStarts.end(), last);
        last = (nextField == m_fieldStarts.end() ? record.size : std::min(*nextField, record.size)) - 1;
    }
    // What names the record: its key as read, or the whole of it as read in an unkeyed table.
    m_identity.clear();
    if (m_keyFields.empty())
        m_identity.append(asRead, record.size);
    else
        journal::appendKeyIdentity(m_keyFields, asRead, m_identity);
    target.journal->addSpan(
        target.journalFile, record.offset + first, QByteArrayView(asRead + first, last - first + 1),
        QByteArrayView(now + first, last - first + 1), journal::SpanRecord{record.record, first, m_identity});
    return true;
}

void WriteBatch::write(const Target& target, QByteArrayView image)
{
    if (m_records.empty())
        return;
    struct ClearAtEnd {
        WriteBatch& batch;
        ~ClearAtEnd() { batch.clear(); }
    } const clearAtEnd{*this};

    std::sort(m_records.begin(), m_records.end(),
              [](const Dirty& a, const Dirty& b) { return a.offset < b.offset; });
    const QString path = QDir::toNativeSeparators(target.path);

    // The old bytes reach the disk before anything of the table changes.
    std::uint32_t journaled = 0;
    if (target.journal && m_recordOf) {
        journaled = journalEncrypted(target, image);
        target.journal->flush();
    } else if (target.journal) {
        YieldEvery yield(RecordsBetweenYields);
        for (const Dirty& record : m_records) {
            yield.step();
            if (journalRecord(target, record, image))
                ++journaled;
        }
        target.journal->flush();
    }

    if (QString reason; fileIo().size(target.descriptor, reason) != image.size()) {
        voidJournaled(target, journaled);
        fail(target.tableName,
             QStringLiteral("il file \"%1\" è stato modificato da un altro programma: aggiornare "
                            "i dati prima di scrivere")
                 .arg(path));
    }

    std::vector<Group> groups;
    for (std::size_t r = 0; r < m_records.size(); ++r) {
        if (!groups.empty() && blockOf(m_records[r].offset) == blockOf(m_records[groups.back().first].offset))
            groups.back().last = r;
        else
            groups.push_back(Group{r, r});
    }
    const auto groupStart = [this](const Group& group) { return m_records[group.first].offset; };
    const auto groupEnd = [this](const Group& group) {
        return m_records[group.last].offset + m_records[group.last].size;
    };

    // Once per batch, not per record: the disk must still hold, everywhere we are about to write,
    // what we read; a file changed by another program is never patched blindly.
    QByteArray onDisk;
    QByteArray wanted;
    for (std::size_t g = 0; g < groups.size();) {
        const std::int64_t windowStart = groupStart(groups[g]);
        std::size_t next = g + 1;
        while (next < groups.size() && groupEnd(groups[next]) - windowStart <= CheckWindow)
            ++next;
        const std::int64_t windowEnd = groupEnd(groups[next - 1]);
        onDisk.resize(static_cast<qsizetype>(windowEnd - windowStart));
        if (QString reason; fileIo().readAt(target.descriptor, windowStart, onDisk.data(), onDisk.size(),
                                            reason) != onDisk.size()) {
            voidJournaled(target, journaled);
            fail(target.tableName, QStringLiteral("impossibile leggere il file \"%1\"").arg(path));
        }
        for (; g < next; ++g) {
            const std::int64_t start = groupStart(groups[g]);
            const std::int64_t end = groupEnd(groups[g]);
            expected(image, groups[g].first, start, end, wanted);
            if (QByteArrayView(onDisk).sliced(start - windowStart, end - start) != QByteArrayView(wanted)) {
                voidJournaled(target, journaled);
                fail(target.tableName, QStringLiteral("il record è stato modificato da un altro programma: "
                                                      "aggiornare i dati prima di scrivere"));
            }
        }
        yieldNow();
    }

    YieldEvery yield(BlocksBetweenYields);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        yield.step();
        const std::int64_t start = groupStart(groups[g]);
        const std::int64_t length = groupEnd(groups[g]) - start;
        QString reason = QStringLiteral("scrittura incompleta");
        const std::int64_t written =
            fileIo().writeAt(target.descriptor, start, image.data() + start, length, reason);
        if (written == length)
            continue;
        // A disk that took only part of the batch (full, over quota, a file-size limit): put back
        // what went in, so the file holds none of it.
        bool restored = true;
        for (std::size_t back = 0; back <= g && restored; ++back) {
            const std::int64_t from = groupStart(groups[back]);
            const std::int64_t to =
                back == g ? from + std::max<std::int64_t>(written, 0) : groupEnd(groups[back]);
            if (to == from)
                continue;
            expected(image, groups[back].first, from, to, wanted);
            QString ignored;
            restored = fileIo().writeAt(target.descriptor, from, wanted.constData(), to - from, ignored) ==
                       to - from;
        }
        const QString failure = QStringLiteral("Tabella \"%1\": scrittura nel file \"%2\" non riuscita (%3)")
                                    .arg(target.tableName, path, reason);
        if (!restored) {
            // Part of the batch may be in the table: its spans stay, and the run must roll back
            // from the journal.
            if (target.journal)
                target.journal->markBroken(
                    failure + QStringLiteral(": il record potrebbe essere scritto solo in parte."));
            fail(target.tableName,
                 QStringLiteral("scrittura nel file \"%1\" non riuscita (%2): il record potrebbe "
                                "essere scritto solo in parte")
                     .arg(path, reason));
        }
        voidJournaled(target, journaled);
        fail(target.tableName,
             QStringLiteral("scrittura nel file \"%1\" non riuscita (%2)").arg(path, reason));
    }
}

} // namespace sostavo
