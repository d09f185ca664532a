/*
 * Replays a journal's spans against the table files as they are now and reports the record fields
 * whose old and new bytes differ. readRunChanges loads a table when a span first names it, keeps
 * it for the rest of the call, and sends the span one of three ways: gathered (encrypted table),
 * by its record's identity, or by its offset. The three refuse a byte that is neither old nor new,
 * then build the record before and after for recordChange to compare. The encrypted way alone
 * carries state between spans, so tell has to flush it before a span of another kind and after the
 * last one.
 */
#include "data/journal/JournalChanges.h"

#include "data/Errors.h"
#include "data/PasswordSource.h"
#include "data/YieldHook.h"
#include "data/journal/JournalFormat.h"
#include "data/journal/RecordIdentity.h"
#include "data/journal/RecordPlaces.h"
#include "data/paradox/Crypt.h"
#include "data/paradox/RecordDiff.h"
#include "data/platform/FileChecks.h"
#include "data/platform/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace sostavo
{

namespace
{

[[noreturn]] void fail(const QString& tableName, const QString& cause)
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(tableName, cause));
}

[[noreturn]] void resized(const QString& tableName, const QString& nativePath)
{
    fail(tableName, QStringLiteral("il file \"%1\" ha cambiato dimensione dopo l'elaborazione: le modifiche "
                                   "non si possono più leggere")
                        .arg(nativePath));
}

// One table file of the journal as it is now, with its records sorted by offset.
struct TableNow {
    // The file exactly as read, still encrypted for a protected table: the journal's old and new
    // bytes are compared with these, as spans hold file bytes.
    QByteArray bytes;
    QByteArray plain; // a protected table: bytes with the data blocks decrypted; else null
    paradox::TableHeader header;
    std::shared_ptr<const paradox::TextCodec> codec;
    std::vector<std::pair<std::int64_t, std::int64_t>> records; // (offset, position), by offset
    // Where the records the spans identify are now (not for a protected table, whose spans carry
    // no identity); made once the table has its place, as it points into bytes.
    std::unique_ptr<journal::RecordPlaces> places;

    // Being null is the mark, so plain must stay untouched for an unprotected table; readTable
    // gives it a buffer only when the header has a password word.
    bool encrypted() const { return !plain.isNull(); }
    // The record bytes at offset, decrypted for a protected table.
    const unsigned char* at(std::int64_t offset) const
    {
        // No bounds are checked here: offset has to be a record start taken from the table itself.
        return reinterpret_cast<const unsigned char*>((encrypted() ? plain : bytes).constData()) + offset;
    }
    // The record that holds the bytes [offset, offset + length): the last one starting at or
    // before offset, when they lie within it.
    std::optional<std::pair<std::int64_t, std::int64_t>> recordHolding(std::int64_t offset,
                                                                       std::int64_t length) const
    {
        // Pairing offset with the largest position makes the search pass a record that starts
        // exactly at offset, so the one before the result is the last starting at or before it.
        // With records of 100 bytes at 2048 and 2148, offset 2150 and length 10 give the record at
        // 2148 (2160 is within 2248); offset 2240 gives none, as 2250 runs past its end.
        auto record = std::upper_bound(records.begin(), records.end(),
                                       std::pair{offset, std::numeric_limits<std::int64_t>::max()});
        // The test for begin comes first, since there is no earlier element for std::prev to reach
        // when offset lies before the first record.
        if (record == records.begin() || offset + length > std::prev(record)->first + header.recordSize)
            return std::nullopt;
        return *std::prev(record);
    }
};

// byIdentity: the journal's spans find their records wherever they are now, so the file may have
// grown (a block added by another program); else they are placed by offset, in a file that must
// have kept its size.
TableNow readTable(const QString& path, const journal::FileEntry& entry, PasswordSource* passwords,
                   bool byIdentity)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    // locateJournalFile answers with an empty path when the folder holds no such file, so the
    // message can give only the name from the journal.
    if (path.isEmpty())
        fail(entry.name,
             QStringLiteral("il file \"%1\" non si trova più nella cartella delle tabelle").arg(entry.name));
    if (!QFileInfo(path).isFile())
        fail(entry.name, QStringLiteral("il file \"%1\" non esiste più").arg(nativePath));
    // Asked before the open, because opening a FIFO for reading can wait for a writer.
    if (const QString problem = regularFileProblem(path); !problem.isEmpty())
        fail(entry.name, problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(entry.name, QStringLiteral("impossibile leggere il file \"%1\" (%2)")
                             .arg(nativePath, fileErrorMessage(file)));
    TableNow table;
    table.bytes = file.readAll();
    // readAll has no way to report a failure and just returns what it got, so a short read shows
    // only in the file's error state.
    if (file.error() != QFileDevice::NoError)
        fail(entry.name, QStringLiteral("impossibile leggere il file \"%1\" (%2)")
                             .arg(nativePath, fileErrorMessage(file)));
    if (!byIdentity && table.bytes.size() != entry.size)
        resized(entry.name, nativePath);
    table.header =
        paradox::parseHeader(table.bytes, table.bytes.size(), entry.name,
                             [&](const paradox::TableHeader& header, const paradox::TextCodec& codec) {
                                 return givenPasswordWord(passwords, entry.name, header, codec);
                             });
    if (table.header.passwordWord != 0) {
        // The spans of a protected table are placed by offset even in a journal that identifies
        // records, so the size has to agree here too. This can be tested only now that the header
        // has told whether there is a password.
        if (table.bytes.size() != entry.size)
            resized(entry.name, nativePath);
        // As large as the file, so that the record offsets found in plain index it directly; its
        // bytes are undefined until decryptDataBlocks has run.
        table.plain = QByteArray(table.bytes.size(), Qt::Uninitialized);
        paradox::decryptDataBlocks(table.header, table.bytes,
                                   reinterpret_cast<unsigned char*>(table.plain.data()), entry.name);
    }
    table.codec = paradox::TextCodec::forHeader(table.header);
    const std::vector<std::uint32_t> offsets =
        paradox::recordOffsets(table.header, table.encrypted() ? table.plain : table.bytes, entry.name);
    // The position is the 1-based place in the order recordOffsets gives, fixed before the sort:
    // offsets 6144 and 2048 become (6144, 1) and (2048, 2), and sorting swaps the pairs without
    // renumbering them.
    for (std::size_t r = 0; r < offsets.size(); ++r)
        table.records.emplace_back(offsets[r], static_cast<std::int64_t>(r) + 1);
    // recordHolding searches by halves and needs this order.
    std::sort(table.records.begin(), table.records.end());
    return table;
}

// For a span that cannot lie where the journal puts it, whatever the bytes there are. A place that
// exists but holds other values is changedSince's case.
[[noreturn]] void notThisFile(const QString& name)
{
    fail(name, QStringLiteral("il giornale delle modifiche non corrisponde al file"));
}

// start is the record's offset and position its 1-based number. The record is described from its
// present contents, so the user can find it as it looks today.
[[noreturn]] void changedSince(const QString& name, const TableNow& now, std::int64_t start,
                               std::int64_t position)
{
    fail(name, QStringLiteral("il record %1 è stato modificato dopo l'elaborazione: le sue modifiche non "
                              "si possono più leggere")
                   .arg(paradox::describeRecord(now.header, now.at(start), position, *now.codec, name)));
}

// The change of one record of a protected table, gathered from the spans that follow each other
// in the journal: each plain byte before as the first of them found it, after as the last left it.
struct GatheredChange {
    // Null while nothing is gathered. It points into the map of readRunChanges, whose elements
    // stay where they are when further tables are added.
    const TableNow* table = nullptr;
    QString name;
    std::int64_t start = 0;
    std::int64_t position = 0;
    QByteArray before;
    QByteArray after;
    std::vector<bool> taken; // the byte of before comes from a span

    bool holds(const TableNow& now, std::int64_t recordStart) const
    {
        // The table is compared as well as the offset, since records of two tables can start at
        // the same offset.
        return table == &now && start == recordStart;
    }
};

void tell(GatheredChange& gathered, const ChangeObserver& observer)
{
    // With nothing gathered this does nothing, so callers may flush without asking first.
    if (!gathered.table)
        return;
    const TableNow& now = *gathered.table;
    const RecordChange change = paradox::recordChange(
        now.header, *now.codec, gathered.name, gathered.name,
        reinterpret_cast<const unsigned char*>(gathered.before.constData()),
        reinterpret_cast<const unsigned char*>(gathered.after.constData()), gathered.position);
    // Cleared before the observer is called, so the same change cannot be told twice.
    gathered.table = nullptr;
    // Spans that cancel out leave before and after equal; such a record has no changed field and
    // is not reported.
    if (!change.fields.empty())
        observer(change);
}

// Adds a span of a protected table to gathered, telling the change gathered so far when the span
// belongs to another record.
void gatherEncryptedSpan(const QString& name, const TableNow& now, const journal::Span& span,
                         QByteArrayView oldBytes, QByteArrayView newBytes, GatheredChange& gathered,
                         const ChangeObserver& observer)
{
    // Spans must lie in the data blocks, after the header and inside the file: the loop below
    // reads the file's bytes there without further tests.
    if (span.offset < now.header.headerSize || span.offset + span.length > now.bytes.size())
        notThisFile(name);
    // Only the first byte is looked up, with length 1, because bytes that are neighbours in the
    // file may lie apart once decrypted. The others are tested one by one in the loop.
    const std::optional<std::pair<std::int64_t, std::int64_t>> record =
        now.recordHolding(paradox::plainOffsetOf(now.header, span.offset), 1);
    if (!record)
        notThisFile(name);
    const auto [start, position] = *record;
    if (!gathered.holds(now, start)) {
        tell(gathered, observer);
        gathered.table = &now;
        gathered.name = name;
        gathered.start = start;
        gathered.position = position;
        // Both images start as the record is now, so fields no span touches are equal in them and
        // cannot show up as changes.
        gathered.before = QByteArray(reinterpret_cast<const char*>(now.at(start)), now.header.recordSize);
        gathered.after = gathered.before;
        gathered.taken.assign(static_cast<std::size_t>(now.header.recordSize), false);
    }
    const char* current = now.bytes.constData() + span.offset;
    for (int i = 0; i < span.length; ++i) {
        // The old byte is accepted as well as the new one, because the run may have been undone or
        // rolled back since. The comparison is between encrypted bytes, as the file and the
        // journal hold them.
        if (current[i] != oldBytes[i] && current[i] != newBytes[i])
            changedSince(name, now, start, position);
        const std::int64_t offset = span.offset + i;
        const paradox::FileByte before =
            paradox::plainByteAt(now.header, offset, static_cast<unsigned char>(oldBytes[i]));
        const paradox::FileByte after =
            paradox::plainByteAt(now.header, offset, static_cast<unsigned char>(newBytes[i]));
        // The byte's place in the record after decryption: plain offset 2160 in a record starting
        // at 2148 is byte 12. A byte falling outside the record means that the span does not fit
        // this table.
        const std::int64_t inRecord = before.offset - start;
        if (inRecord < 0 || inRecord >= now.header.recordSize)
            notThisFile(name);
        const auto at = static_cast<qsizetype>(inRecord);
        // The first old value is kept while the last new one wins. If a byte goes from 5 to 6 in
        // one span and back to 5 in the next, before stays 5 and after ends as 5; without taken,
        // before would become 6 and a change would be told that the run did not leave.
        if (!gathered.taken[static_cast<std::size_t>(at)]) {
            gathered.before[at] = static_cast<char>(before.value);
            gathered.taken[static_cast<std::size_t>(at)] = true;
        }
        gathered.after[at] = static_cast<char>(after.value);
    }
}

// Tells the change of a span placed by its record's identity.
void tellIdentifiedSpan(const QString& name, const TableNow& now, const journal::Contents& contents,
                        const journal::Span& span, const journal::FileEntry& entry,
                        const ChangeObserver& observer)
{
    // Tested before the span is used to find or index a record.
    if (!now.places->fits(contents, span))
        notThisFile(name);
    const journal::RecordPlaces::Place place = now.places->find(contents, span, entry.records);
    QByteArray before;
    // The journal counts records from 0 and the user from 1, so record 41 is told as 42. This
    // number stands when the record is gone; otherwise its present position replaces it.
    std::int64_t position = std::int64_t{span.record} + 1;
    // A negative place means that the record is no longer in the table. There are then no current
    // bytes to compare, and the image is rebuilt from the journal.
    if (place.record < 0) {
        before = now.places->goneRecord(contents, span);
    } else {
        const auto holding = now.places->recordHolding(place.record);
        if (!holding)
            notThisFile(name);
        position = std::int64_t{holding->second} + 1;
        // Counted from where the record is now, not from span.offset, which may belong to another
        // record since: a record now at 4196 with inRecord 20 is read at 4216.
        const char* current = now.bytes.constData() + place.record + span.inRecord;
        for (int i = 0; i < span.length; ++i)
            if (current[i] != contents.oldBytes(span)[i] && current[i] != contents.newBytes(span)[i])
                changedSince(name, now, place.record, position);
        before = QByteArray(now.bytes.constData() + place.record, now.header.recordSize);
    }
    QByteArray after = before;
    // The same number of bytes goes out and comes in, so the record keeps its size and the two
    // images differ only within the span.
    before.replace(span.inRecord, span.length, contents.oldBytes(span).toByteArray());
    after.replace(span.inRecord, span.length, contents.newBytes(span).toByteArray());
    const RecordChange change = paradox::recordChange(
        now.header, *now.codec, name, name, reinterpret_cast<const unsigned char*>(before.constData()),
        reinterpret_cast<const unsigned char*>(after.constData()), position);
    // Nothing is gathered here: two spans of one record are told as two changes.
    if (!change.fields.empty())
        observer(change);
}

// A span of a journal of an earlier version, in the record that holds its offset in the file,
// unmoved: the record's change told when it changed a field.
void tellSpanAtItsOffset(const QString& name, const TableNow& now, const journal::Span& span,
                         QByteArrayView oldBytes, QByteArrayView newBytes, const ChangeObserver& observer)
{
    // The whole length is asked for, as in an unprotected table the span's bytes lie together in
    // one record. This also keeps the copies below inside the two images.
    const std::optional<std::pair<std::int64_t, std::int64_t>> record =
        now.recordHolding(span.offset, span.length);
    if (!record)
        notThisFile(name);
    const auto [start, position] = *record;
    const char* current = now.bytes.constData() + span.offset;
    for (int i = 0; i < span.length; ++i)
        if (current[i] != oldBytes[i] && current[i] != newBytes[i])
            changedSince(name, now, start, position);

    QByteArray before(now.bytes.constData() + start, now.header.recordSize);
    QByteArray after = before;
    // The span's place in the record is its offset less the record's: 2160 in a record at 2148 is
    // written from byte 12.
    std::copy(oldBytes.begin(), oldBytes.end(), before.begin() + (span.offset - start));
    std::copy(newBytes.begin(), newBytes.end(), after.begin() + (span.offset - start));
    const RecordChange change = paradox::recordChange(
        now.header, *now.codec, name, name, reinterpret_cast<const unsigned char*>(before.constData()),
        reinterpret_cast<const unsigned char*>(after.constData()), position);
    if (!change.fields.empty())
        observer(change);
}

} // namespace

// Changes are handed over as the spans are read, so when a later span throws, the observer may
// already have received earlier ones.
void readRunChanges(const JournalSummary& run, const ChangeObserver& observer, const QString& folder,
                    const std::shared_ptr<PasswordSource>& passwords)
{
    const journal::Contents contents = readWholeJournal(run.path);
    // Damage is empty when parse did not find the journal's signature, hence the second wording.
    if (!contents.usable())
        throw StoreError(
            QStringLiteral("Giornale delle modifiche \"%1\": impossibile leggerlo (%2).")
                .arg(QDir::toNativeSeparators(run.path),
                     contents.damage.isEmpty() ? QStringLiteral("non è un giornale") : contents.damage));
    const QString dataFolder =
        folder.isEmpty() ? contents.begin.value(QStringLiteral("folder")).toString() : folder;

    // Spans name their file by id. Should two File records carry the same id, the later one
    // replaces the earlier.
    std::map<std::uint32_t, journal::FileEntry> entries;
    for (const journal::FileEntry& entry : contents.files)
        entries[entry.id] = entry;
    // From the version whose spans name their records, a record is found wherever another program
    // has moved it since.
    const bool byIdentity = contents.header.version >= journal::IdentifiedVersion;
    // A std::map on purpose of its stable elements: gathered.table and each table's places keep
    // pointing into them while other tables are added.
    std::map<std::uint32_t, TableNow> tables;
    GatheredChange gathered;
    YieldEvery yields(4096);
    for (const journal::Span& span : contents.spans) {
        yields.step();
        // parse does not compare a span's file id with the declared files, so it is tested here.
        const auto entry = entries.find(span.file);
        if (entry == entries.end())
            throw StoreError(
                QStringLiteral("Giornale delle modifiche \"%1\": danneggiato (file %2 non dichiarato).")
                    .arg(QDir::toNativeSeparators(run.path))
                    .arg(span.file));
        const QString& name = entry->second.name;
        auto table = tables.find(span.file);
        // Loaded at the first span that needs it: a declared file without spans is not opened, and
        // its absence does not stop the reading.
        if (table == tables.end()) {
            table = tables
                        .emplace(span.file, readTable(locateJournalFile(dataFolder, entry->second),
                                                      entry->second, passwords.get(), byIdentity))
                        .first;
            TableNow& made = table->second;
            if (!made.encrypted())
                made.places = std::make_unique<journal::RecordPlaces>(
                    made.header, made.bytes, paradox::recordOffsets(made.header, made.bytes, name));
        }
        const TableNow& now = table->second;
        const QByteArrayView oldBytes = contents.oldBytes(span);
        const QByteArrayView newBytes = contents.newBytes(span);
        // Must be asked before identified(): the spans of a protected table carry no identity,
        // whatever the journal's version.
        if (now.encrypted()) {
            gatherEncryptedSpan(name, now, span, oldBytes, newBytes, gathered, observer);
            continue;
        }
        // A pending encrypted change comes earlier in the journal than this span, so it is told
        // first to keep the order.
        tell(gathered, observer);
        if (span.identified()) {
            tellIdentifiedSpan(name, now, contents, span, entry->second, observer);
            continue;
        }
        // In a journal that identifies records readTable let a changed size pass, but a span
        // without an identity still depends on its offset.
        if (now.bytes.size() != entry->second.size)
            resized(name, QDir::toNativeSeparators(locateJournalFile(dataFolder, entry->second)));
        tellSpanAtItsOffset(name, now, span, oldBytes, newBytes, observer);
    }
    // The last gathered record has no following span to flush it.
    tell(gathered, observer);
}

} // namespace sostavo
