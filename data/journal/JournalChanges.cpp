/*
 * Replays a kept journal over the table files as they stand now and hands the observer a before
 * and after view of each changed record. The journal is read whole first; a table is loaded when
 * the first span names it and stays in memory for the rest of the call. For each span the record
 * around it is found by offset, the bytes in the file are compared with both sides of the span,
 * and two patched copies of the record go to the field comparison. Nothing is written, but changes
 * reported before a failure have already reached the observer.
 */
#include "data/journal/JournalChanges.h"

#include "data/Errors.h"
#include "data/SystemErrors.h"
#include "data/YieldHook.h"
#include "data/journal/JournalFormat.h"
#include "data/paradox/RecordDiff.h"
#include "data/platform/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <memory>

namespace sostavo
{

namespace
{

[[noreturn]] void fail(const QString& tableName, const QString& cause)
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(tableName, cause));
}

// One table file of the journal as it is now, with its records sorted by offset.
struct TableNow {
    QByteArray bytes;
    paradox::TableHeader header;
    std::shared_ptr<const paradox::TextCodec> codec;
    std::vector<std::pair<std::int64_t, std::int64_t>> records; // (offset, position), by offset

    // The offset counts from the start of the file and is not checked here, so pass one taken from
    // records.
    const unsigned char* at(std::int64_t offset) const
    {
        return reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    }
};

TableNow readTable(const QString& path, const journal::FileEntry& entry)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    if (path.isEmpty())
        fail(entry.name,
             QStringLiteral("il file \"%1\" non si trova più nella cartella delle tabelle").arg(entry.name));
    if (!QFileInfo(path).isFile())
        fail(entry.name, QStringLiteral("il file \"%1\" non esiste più").arg(nativePath));
    if (const QString problem = regularFileProblem(path); !problem.isEmpty())
        fail(entry.name, problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(entry.name, QStringLiteral("impossibile leggere il file \"%1\" (%2)")
                             .arg(nativePath, fileErrorMessage(file)));
    TableNow table;
    table.bytes = file.readAll();
    // readAll shows a failure only as fewer bytes. Without this test a read error would be
    // reported below as a change of size.
    if (file.error() != QFileDevice::NoError)
        fail(entry.name, QStringLiteral("impossibile leggere il file \"%1\" (%2)")
                             .arg(nativePath, fileErrorMessage(file)));
    // The spans hold plain file offsets, which mean something only in a file of the size the
    // journal recorded.
    if (table.bytes.size() != entry.size)
        fail(entry.name, QStringLiteral("il file \"%1\" ha cambiato dimensione dopo l'elaborazione: le "
                                        "modifiche non si possono più leggere")
                             .arg(nativePath));
    table.header = paradox::parseHeader(table.bytes, table.bytes.size(), entry.name);
    table.codec = paradox::TextCodec::forHeader(table.header);
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(table.header, table.bytes, entry.name);
    // Positions count from 1 in the order recordOffsets gives and are fixed before the sort:
    // offsets 4096, 2048 become (4096, 1), (2048, 2) and end up as (2048, 2), (4096, 1).
    for (std::size_t r = 0; r < offsets.size(); ++r)
        table.records.emplace_back(offsets[r], static_cast<std::int64_t>(r) + 1);
    std::sort(table.records.begin(), table.records.end());
    return table;
}

} // namespace

void readRunChanges(const JournalSummary& run, const ChangeObserver& observer, const QString& folder)
{
    const journal::Contents contents = readWholeJournal(run.path);
    if (!contents.usable())
        throw StoreError(
            QStringLiteral("Giornale delle modifiche \"%1\": impossibile leggerlo (%2).")
                .arg(QDir::toNativeSeparators(run.path),
                     contents.damage.isEmpty() ? QStringLiteral("non è un giornale") : contents.damage));
    const QString dataFolder =
        folder.isEmpty() ? contents.begin.value(QStringLiteral("folder")).toString() : folder;

    std::map<std::uint32_t, journal::FileEntry> entries;
    // If two File records carry the same id, the later one wins.
    for (const journal::FileEntry& entry : contents.files)
        entries[entry.id] = entry;
    std::map<std::uint32_t, TableNow> tables;
    QByteArray before;
    QByteArray after;
    YieldEvery yields(4096);
    for (const journal::Span& span : contents.spans) {
        yields.step();
        const auto entry = entries.find(span.file);
        if (entry == entries.end())
            throw StoreError(
                QStringLiteral("Giornale delle modifiche \"%1\": danneggiato (file %2 non dichiarato).")
                    .arg(QDir::toNativeSeparators(run.path))
                    .arg(span.file));
        const QString& name = entry->second.name;
        // Loading on first use also means that a declared file without spans is never opened, so
        // its absence does not stop the reading.
        auto table = tables.find(span.file);
        if (table == tables.end())
            table = tables
                        .emplace(span.file,
                                 readTable(locateJournalFile(dataFolder, entry->second), entry->second))
                        .first;
        const TableNow& now = table->second;

        // The record that holds the span: the last one starting at or before it.
        const int recordSize = now.header.recordSize;
        // The largest position makes a record that starts exactly at the span's offset sort before
        // the key. With records of 100 bytes at 2048 and 2148, spans at 2148 and 2200 both lead
        // back to 2148, while one at 2000 gives begin() and is refused.
        auto record = std::upper_bound(now.records.begin(), now.records.end(),
                                       std::pair{span.offset, std::numeric_limits<std::int64_t>::max()});
        if (record == now.records.begin() ||
            span.offset + span.length > std::prev(record)->first + recordSize)
            fail(name, QStringLiteral("il giornale delle modifiche non corrisponde al file"));
        const auto [start, position] = *std::prev(record);

        const QByteArrayView oldBytes = contents.oldBytes(span);
        const QByteArrayView newBytes = contents.newBytes(span);
        const char* current = now.bytes.constData() + span.offset;
        // Each byte may match either side on its own, so a half-applied span still passes; one
        // byte that matches neither ends the reading.
        for (int i = 0; i < span.length; ++i)
            if (current[i] != oldBytes[i] && current[i] != newBytes[i])
                fail(name, QStringLiteral("il record %1 è stato modificato dopo l'elaborazione: le sue "
                                          "modifiche non si possono più leggere")
                               .arg(paradox::describeRecord(now.header, now.at(start), position, *now.codec,
                                                            name)));

        // Both copies start from the file's present record, so they can differ only inside the
        // span. For a record at 2048 and a span of 4 bytes at 2058, bytes 10 to 13 are replaced.
        before = QByteArray(now.bytes.constData() + start, recordSize);
        after = before;
        std::copy(oldBytes.begin(), oldBytes.end(), before.begin() + (span.offset - start));
        std::copy(newBytes.begin(), newBytes.end(), after.begin() + (span.offset - start));
        const RecordChange change = paradox::recordChange(
            now.header, *now.codec, name, name, reinterpret_cast<const unsigned char*>(before.constData()),
            reinterpret_cast<const unsigned char*>(after.constData()), position);
        if (!change.fields.empty())
            observer(change);
    }
}

} // namespace sostavo
