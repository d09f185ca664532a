#include "data/journal/Rollback.h"

#include "data/Errors.h"
#include "data/ProgressHook.h"
#include "data/YieldHook.h"
#include "data/journal/Crc32c.h"
#include "data/journal/JournalFormat.h"
#include "data/journal/RecordIdentity.h"
#include "data/journal/RecordPlaces.h"
#include "data/journal/RunJournal.h"
#include "data/paradox/Codec.h"
#include "data/paradox/RecordDiff.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemFile.h"
#include "data/store/TableFamilyHold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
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

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// One table file of the journal: where it is now, held, its bytes now and as they will be.
struct FileWork {
    journal::FileEntry entry;
    QString tableName;
    QString path;
    HeldFamily held;
    QByteArray current;
    QByteArray restored;
    // Finishing an undo: the file as its undo found it, made from the bytes now with every changed
    // field given back the bytes the undo replaced (a recovery's restored image is that already).
    QByteArray asFound;
    // Parsed from the file now, to tell records and fields apart; absent when it does not parse.
    std::optional<paradox::TableHeader> header;
    std::shared_ptr<const paradox::TextCodec> codec;
    std::unique_ptr<journal::RecordPlaces> places; // with the header
    // What is written into each record: [from, to) in the file, from its first written byte to its
    // last, by the record's first byte (by from when the record cannot be told).
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> writes;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges; // [start, end) to write, merged
};

// How far the work is, for the window's bar (ProgressHook.h), in thousandths: reading the tables
// takes the first 400 (by the sizes the journal gives them), judging the spans the next 400,
// writing the files the rest.
class Progress
{
  public:
    explicit Progress(const journal::Contents& contents) : m_spans(std::int64_t(contents.spans.size()))
    {
        for (const journal::FileEntry& entry : contents.files)
            m_bytes += std::max<std::int64_t>(entry.size, 1);
        m_files = std::int64_t(contents.files.size());
    }
    void tableRead(std::int64_t size) { show(0, 400, m_read += std::max<std::int64_t>(size, 1), m_bytes); }
    void spansJudged(std::int64_t spans) { show(400, 400, spans, m_spans); }
    void fileWritten() { show(800, 200, ++m_written, m_files); }

  private:
    static void show(std::int64_t from, std::int64_t part, std::int64_t done, std::int64_t total)
    {
        reportProgress(total > 0 ? from + part * std::min(done, total) / total : from + part, 1000);
    }
    std::int64_t m_spans = 0;
    std::int64_t m_bytes = 0;
    std::int64_t m_files = 0;
    std::int64_t m_read = 0;
    std::int64_t m_written = 0;
};

// Where a span lies in the file now.
struct Placed {
    std::int64_t record = -1; // the first byte of its record; -1: not known (no layout) or gone
    std::int64_t at = 0;      // the span's first byte
    bool moved = false;
    bool gone = false;
};

// "con Codice = "A-1"" for a keyed table, "n. 12" (in the order of the file) otherwise; the file
// offset when the record cannot be told.
QString describeRecordAt(const FileWork& work, std::int64_t offset)
{
    if (work.places) {
        try {
            if (const auto record = work.places->recordHolding(offset))
                return paradox::describeRecord(
                    *work.header,
                    reinterpret_cast<const unsigned char*>(work.current.constData()) + record->first,
                    std::int64_t{record->second} + 1, *work.codec, work.tableName);
        } catch (const Error&) {
        }
    }
    return QStringLiteral("al byte %1 del file").arg(offset);
}

// A record no longer in the table, named by what the journal holds of it.
QString describeGone(const FileWork& work, const journal::Contents& contents, const journal::Span& span)
{
    // The key as the journal names it, or an unkeyed table's whole record.
    const QByteArray record = work.places->goneRecord(contents, span);
    QString described;
    try {
        described =
            paradox::describeRecord(*work.header, reinterpret_cast<const unsigned char*>(record.constData()),
                                    std::int64_t{span.record} + 1, *work.codec, work.tableName);
    } catch (const Error&) {
        described = QStringLiteral("al byte %1 del file").arg(span.offset - span.inRecord);
    }
    return QStringLiteral("tabella \"%1\", record %2").arg(work.tableName, described);
}

// The field pieces of a span: [from, to) within the span, with the field's name (empty when the
// table's layout is unknown: the whole span is then one piece).
struct Piece {
    int from;
    int to;
    QString field;
};

std::vector<Piece> piecesOf(const FileWork& work, const Placed& placed, const journal::Span& span)
{
    std::vector<Piece> pieces;
    if (work.header && placed.record >= 0 &&
        placed.at + span.length <= placed.record + work.header->recordSize) {
        for (const paradox::FieldDef& field : work.header->fields) {
            const std::int64_t start = std::max<std::int64_t>(placed.record + field.offset, placed.at);
            const std::int64_t end =
                std::min<std::int64_t>(placed.record + field.offset + field.width, placed.at + span.length);
            if (start < end)
                pieces.push_back(Piece{int(start - placed.at), int(end - placed.at), field.name});
        }
        int covered = 0;
        for (const Piece& piece : pieces)
            covered += piece.to - piece.from;
        if (covered == span.length)
            return pieces;
        pieces.clear();
    }
    pieces.push_back(Piece{0, span.length, QString()});
    return pieces;
}

enum class PieceState { Target, Source, Mixed, Other };

// What a changed piece holds now: the bytes it is to get (target), the bytes it is to replace
// (source), a byte-by-byte mix of the two, or anything else.
PieceState stateOf(const char* now, const char* source, const char* target, int size)
{
    // With source "AB" and target "CD", "CB" is Mixed and "AX" is Other.
    bool allTarget = true;
    bool allSource = true;
    for (int i = 0; i < size; ++i) {
        if (now[i] != target[i])
            allTarget = false;
        if (now[i] != source[i])
            allSource = false;
        if (now[i] != target[i] && now[i] != source[i])
            return PieceState::Other;
    }
    // Both flags can hold only when source and target are equal, and rollBackJournal sets such
    // pieces aside before it calls this.
    return allTarget ? PieceState::Target : allSource ? PieceState::Source : PieceState::Mixed;
}

QString fieldText(const Piece& piece)
{
    return piece.field.isEmpty() ? QString() : QStringLiteral(", campo \"%1\"").arg(piece.field);
}

// Reads the file now, and the layout that tells its records and fields apart when it parses.
void readLayout(FileWork& work)
{
    work.restored = work.current;
    try {
        work.header = paradox::parseHeader(work.current, work.current.size(), work.tableName);
        work.codec = paradox::TextCodec::forHeader(*work.header);
        work.places = std::make_unique<journal::RecordPlaces>(
            *work.header, work.restored, paradox::recordOffsets(*work.header, work.current, work.tableName));
    } catch (const Error&) {
        work.header.reset();
        work.codec.reset();
        work.places.reset();
    }
}

std::map<std::uint32_t, FileWork> holdFiles(const journal::Contents& contents, const JournalSummary& journal,
                                            const QString& dataFolder, Progress& progress)
{
    std::map<std::uint32_t, FileWork> files;
    for (const journal::FileEntry& entry : contents.files) {
        FileWork& work = files[entry.id];
        work.entry = entry;
        work.tableName = entry.table.isEmpty() ? entry.name : entry.table;
    }
    for (const journal::Span& span : contents.spans)
        if (!files.count(span.file))
            throw StoreError(
                QStringLiteral("Giornale delle modifiche \"%1\": danneggiato (file %2 non dichiarato).")
                    .arg(QDir::toNativeSeparators(journal.path))
                    .arg(span.file));

    for (auto& [id, work] : files) {
        work.path = locateJournalFile(dataFolder, work.entry);
        if (work.path.isEmpty())
            fail(
                work.tableName,
                QStringLiteral("il file \"%1\" non si trova nella cartella \"%2\" (cercato per nome, in ogni "
                               "combinazione di maiuscole e minuscole, e per identità): nessun file è stato "
                               "modificato")
                    .arg(work.entry.name, QDir::toNativeSeparators(dataFolder)));
        work.held = holdTableFamily(work.path, work.tableName);
        work.current = readHeldTable(work.held, work.tableName);
        readLayout(work);
        // Records found by what identifies them may have moved, even into a block added since;
        // records placed by their offset must still be where they were.
        const bool byIdentity = contents.header.version >= journal::IdentifiedVersion && work.places;
        if (!byIdentity && work.current.size() != work.entry.size)
            fail(work.tableName,
                 QStringLiteral("il file \"%1\" ha cambiato dimensione dopo l'elaborazione: nessun "
                                "file è stato modificato")
                     .arg(QDir::toNativeSeparators(work.path)));
        progress.tableRead(work.entry.size);
    }
    return files;
}

[[noreturn]] void failNotMatching(const FileWork& work)
{
    fail(work.tableName, QStringLiteral("il giornale delle modifiche non corrisponde al file \"%1\"")
                             .arg(QDir::toNativeSeparators(work.path)));
}

// Where the span's record is now: found by what identifies it when the span says, else at the
// span's offset, as in journals of earlier versions.
Placed placeSpan(FileWork& work, const journal::Contents& contents, const journal::Span& span)
{
    if (span.identified() && work.places) {
        if (!work.places->fits(contents, span))
            failNotMatching(work);
        const journal::RecordPlaces::Place place = work.places->find(contents, span, work.entry.records);
        if (place.record < 0)
            return Placed{-1, 0, false, true};
        return Placed{place.record, place.record + span.inRecord, place.moved, false};
    }
    if (span.offset + span.length > work.restored.size())
        failNotMatching(work);
    Placed placed{-1, span.offset, false, false};
    if (work.places)
        if (const auto record = work.places->recordHolding(span.offset))
            placed.record = record->first;
    return placed;
}

// What became of one span.
enum class Outcome { Written, Already, Untouched };

// Judges one span against its record now and puts into work.restored what mode wants there.
// Throws, naming the record and the field, when a changed field holds what mode does not accept.
Outcome applySpan(FileWork& work, const journal::Contents& contents, const journal::Span& span,
                  const Placed& placed, RollbackMode mode, RollbackReport& report)
{
    char* now = work.restored.data() + placed.at;
    const char* oldBytes = contents.oldBytes(span).data();
    const char* newBytes = contents.newBytes(span).data();
    // The bytes the journal replaced, and those it is now to write.
    const char* source = mode == RollbackMode::Finish ? oldBytes : newBytes;
    const char* target = mode == RollbackMode::Finish ? newBytes : oldBytes;
    bool writes = false;
    bool changed = false;
    for (const Piece& piece : piecesOf(work, placed, span)) {
        const int size = piece.to - piece.from;
        const char* pieceNow = now + piece.from;
        if (std::memcmp(oldBytes + piece.from, newBytes + piece.from, static_cast<std::size_t>(size)) == 0) {
            // Carried along, not changed: whatever it holds now stays.
            if (std::memcmp(pieceNow, oldBytes + piece.from, static_cast<std::size_t>(size)) != 0)
                report.kept << QStringLiteral("tabella \"%1\", record %2%3")
                                   .arg(work.tableName, describeRecordAt(work, placed.at), fieldText(piece));
            continue;
        }
        changed = true;
        const PieceState state = stateOf(pieceNow, source + piece.from, target + piece.from, size);
        const bool accepted = mode == RollbackMode::Undo
                                  ? state == PieceState::Source || state == PieceState::Target
                                  : state != PieceState::Other;
        if (!accepted) {
            const QString where =
                QStringLiteral("il record %1%2").arg(describeRecordAt(work, placed.at), fieldText(piece));
            if (mode == RollbackMode::Undo)
                fail(work.tableName, QStringLiteral("%1 è stato modificato dopo l'elaborazione: annullamento "
                                                    "non eseguito, nessun file è stato modificato")
                                         .arg(where));
            fail(work.tableName, QStringLiteral("%1 non contiene né i valori di prima né quelli "
                                                "dell'operazione interrotta: ripristino non eseguito, "
                                                "nessun file è stato modificato")
                                     .arg(where));
        }
        if (mode == RollbackMode::Finish && !work.asFound.isNull())
            std::memcpy(work.asFound.data() + placed.at + piece.from, oldBytes + piece.from,
                        static_cast<std::size_t>(size));
        if (state == PieceState::Target)
            continue;
        std::memcpy(now + piece.from, target + piece.from, static_cast<std::size_t>(size));
        const std::int64_t from = placed.at + piece.from;
        const std::int64_t to = placed.at + piece.to;
        work.ranges.emplace_back(from, to);
        const auto [write, fresh] =
            work.writes.try_emplace(placed.record >= 0 ? placed.record : from, from, to);
        if (!fresh)
            write->second = {std::min(write->second.first, from), std::max(write->second.second, to)};
        writes = true;
    }
    return writes ? Outcome::Written : changed ? Outcome::Already : Outcome::Untouched;
}

// Leaves the ranges sorted, with no overlap and no contact: [10, 20), [15, 30), [30, 35), [40, 45)
// become [10, 35), [40, 45). Spans that touched the same bytes thus lead to one write and, in an
// undo, to one journaled span.
void mergeRanges(FileWork& work)
{
    std::sort(work.ranges.begin(), work.ranges.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& range : work.ranges) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    work.ranges = std::move(merged);
}

void writeFiles(std::map<std::uint32_t, FileWork>& files, Progress& progress)
{
    for (auto& [id, work] : files) {
        const int fd = work.held.lock->descriptor(0);
        const QString path = QDir::toNativeSeparators(work.path);
        for (const auto& [start, end] : work.ranges) {
            if (QByteArrayView(work.current).sliced(start, end - start) ==
                QByteArrayView(work.restored).sliced(start, end - start))
                continue;
            QString reason;
            if (fileIo().writeAt(fd, start, work.restored.constData() + start, end - start, reason) !=
                end - start)
                fail(work.tableName,
                     QStringLiteral("scrittura nel file \"%1\" non riuscita (%2)").arg(path, reason));
        }
        progress.fileWritten();
        if (work.ranges.empty())
            continue;
        QString reason;
        if (!fileIo().sync(fd, reason))
            fail(work.tableName,
                 QStringLiteral("scrittura su disco del file \"%1\" non riuscita (%2)").arg(path, reason));
    }
}

bool renameClosed(const QString& path)
{
    if (!path.endsWith(QLatin1String(OpenJournalSuffix)))
        return false;
    QString closed = path;
    closed.chop(static_cast<qsizetype>(std::strlen(OpenJournalSuffix)));
    if (QString reason; !fileIo().rename(path, closed + QLatin1String(ClosedJournalSuffix), reason))
        return false;
    QString ignored;
    fileIo().syncFolder(QFileInfo(path).absolutePath(), ignored);
    return true;
}

// The journal's header alone rewritten in place with the RolledBack mark, over the durable records
// as they are: no new byte on the disk, so it may hold where appending the record failed (a full
// disk). From format version 2 on readers take the mark from the header.
bool markRolledBackInPlace(const QString& path)
{
    journal::Contents contents;
    try {
        contents = readWholeJournal(path);
    } catch (const Error&) {
        return false;
    }
    if (!contents.usable() || contents.header.version < 2)
        return false;
    journal::Header header = contents.header;
    header.durable = contents.readBytes;
    header.mark = journal::Mark::RolledBack;
    const QByteArray bytes = journal::fileHeader(header);
    int systemError = 0;
    const int fd = openReadWrite(path, false, systemError);
    if (fd < 0)
        return false;
    QString reason;
    const bool ok = fileIo().writeAt(fd, 0, bytes.constData(), bytes.size(), reason) == bytes.size() &&
                    fileIo().sync(fd, reason);
    closeDescriptor(fd);
    return ok;
}

// Every span checked on the images in memory, newest first, before anything is written.
void judgeSpans(std::map<std::uint32_t, FileWork>& files, const journal::Contents& contents,
                RollbackMode mode, RollbackReport& report, Progress& progress)
{
    YieldEvery yields(4096);
    std::int64_t judged = 0;
    for (auto span = contents.spans.rbegin(); span != contents.spans.rend(); ++span) {
        yields.step();
        if (++judged % 4096 == 0)
            progress.spansJudged(judged);
        FileWork& work = files[span->file];
        const Placed placed = placeSpan(work, contents, *span);
        if (placed.gone) {
            report.gone << describeGone(work, contents, *span);
            continue;
        }
        const Outcome outcome = applySpan(work, contents, *span, placed, mode, report);
        if (outcome == Outcome::Written) {
            ++report.written;
        } else if (outcome == Outcome::Already) {
            ++report.already;
        }
        if (placed.moved && outcome != Outcome::Untouched)
            ++report.moved;
    }
    report.kept.removeDuplicates();
    report.gone.removeDuplicates();
    for (auto& [id, work] : files) {
        mergeRanges(work);
        if (!work.writes.empty()) // a record written in two batches has two spans: counted once
            report.writtenPerTable[work.tableName] += static_cast<std::int64_t>(work.writes.size());
    }
}

// A recovery writes only into a file that is, but for the fields it gives back, as the interrupted
// run or undo found it: the checksum its journal took then must come out of the file now with those
// fields put back. Anything else changed the file since (another computer's run on the same tables,
// the invoicing program, a copy put back), and what the recovery would write could leave records
// neither before nor after anything. Journals of earlier versions keep no checksum.
void refuseFilesChangedSince(const std::map<std::uint32_t, FileWork>& files, RollbackMode mode)
{
    for (const auto& [id, work] : files) {
        if (!work.entry.checksum)
            continue;
        const QByteArray& asFound = mode == RollbackMode::Finish ? work.asFound : work.restored;
        if (asFound.size() == work.entry.size && journal::crc32c(asFound) == *work.entry.checksum)
            continue;
        fail(work.tableName,
             QStringLiteral("il file \"%1\" è stato modificato dopo l'interruzione anche fuori da quanto "
                            "l'operazione interrotta stava scrivendo (da un'altra elaborazione, anche da "
                            "un altro computer, dal gestionale o ripristinando una copia): ripristinarlo "
                            "ora non lo riporterebbe com'era prima. Ripristino non eseguito, "
                            "nessun file è stato modificato. Controllare le tabelle")
                 .arg(QDir::toNativeSeparators(work.path)));
    }
}

// The undo's own journal: one span per record it writes, the record identified as it is now.
std::unique_ptr<RunJournal> journalUndo(std::map<std::uint32_t, FileWork>& files,
                                        const JournalSummary& journal, const QString& dataFolder)
{
    std::int64_t spans = 0;
    for (const auto& [id, work] : files)
        spans += static_cast<std::int64_t>(work.writes.size());
    QJsonObject details = journal.details;
    details.insert(QStringLiteral("undoSpans"), qint64(spans));
    std::unique_ptr<RunJournal> undo =
        RunJournal::create(dataFolder, QStringLiteral("undo"), details, journal.id);
    for (auto& [id, work] : files) {
        const std::uint32_t file = undo->addFile(
            work.entry.name, work.current.size(), descriptorIdentity(work.held.lock->descriptor(0)),
            work.tableName, work.places ? static_cast<std::int64_t>(work.places->count()) : -1,
            journal::crc32c(work.current));
        QByteArray identity;
        for (const auto& [key, range] : work.writes) {
            const auto [from, to] = range;
            journal::SpanRecord record;
            if (work.places) {
                if (const auto holding = work.places->recordHolding(from)) {
                    const char* now = work.current.constData() + holding->first;
                    identity.clear();
                    if (work.places->keyFields().empty())
                        identity.append(now, work.header->recordSize);
                    else
                        journal::appendKeyIdentity(work.places->keyFields(), now, identity);
                    record.record = holding->second;
                    record.inRecord = static_cast<int>(from - holding->first);
                    record.identity = identity;
                }
            }
            undo->addSpan(file, from, QByteArrayView(work.current).sliced(from, to - from),
                          QByteArrayView(work.restored).sliced(from, to - from), record);
        }
    }
    undo->flush();
    return undo;
}

// Undo: the fields judged are written back, journaled first, and the run is marked undone.
void endUndo(std::map<std::uint32_t, FileWork>& files, const JournalSummary& journal,
             const QString& dataFolder, RollbackReport& report, Progress& progress)
{
    if (report.written == 0) {
        // The tables already hold what the run found (a folder put back from a copy), or the
        // records it changed are gone: nothing to write, and the run counts as undone.
        appendToJournal(journal.path, journal::RecordType::Undone,
                        QJsonObject{{QStringLiteral("at"), nowText()}, {QStringLiteral("already"), true}},
                        journal::Mark::Undone);
        return;
    }
    // An undo is a change like a run: journaled whole first, so that a crash in the middle of it is
    // finished at the next start.
    std::unique_ptr<RunJournal> undo = journalUndo(files, journal, dataFolder);
    writeFiles(files, progress);
    undo->end(QStringLiteral("completed"), QString(), {});
    report.undoJournalId = undo->id();
    appendToJournal(journal.path, journal::RecordType::Undone,
                    QJsonObject{{QStringLiteral("at"), nowText()}, {QStringLiteral("by"), undo->id()}},
                    journal::Mark::Undone);
}

// ---- the endings, one per mode, once every span has been checked ----

// The journal's bytes, refused when they cannot be used.
journal::Contents usableContents(const JournalSummary& journal)
{
    journal::Contents contents = readWholeJournal(journal.path);
    if (!contents.usable())
        throw StoreError(QStringLiteral("Giornale delle modifiche \"%1\": danneggiato (%2).")
                             .arg(QDir::toNativeSeparators(journal.path),
                                  contents.damage.isEmpty() ? QStringLiteral("non è un giornale leggibile")
                                                            : contents.damage));
    return contents;
}

// An undo writes its whole journal in one flush before its first table write: fewer spans than it
// announced means it never reached a table.
bool undoNeverReachedATable(const JournalSummary& journal, const journal::Contents& contents)
{
    const qint64 announced = journal.details.value(QStringLiteral("undoSpans")).toInteger(-1);
    return contents.spans.empty() || (announced >= 0 && qint64(contents.spans.size()) != announced);
}

// Finish, for an undo that never reached a table: closed as rolled back, its run still to undo.
RollbackReport closeUnstartedUndo(const JournalSummary& journal)
{
    appendToJournal(journal.path, journal::RecordType::RolledBack,
                    QJsonObject{{QStringLiteral("at"), nowText()}}, journal::Mark::RolledBack);
    renameClosed(journal.path);
    RollbackReport report;
    report.nothingToFinish = true;
    return report;
}

// Every table file of the journal held and read, and every span judged against it, before
// anything is written: the images in memory then hold what is to be written.
std::map<std::uint32_t, FileWork> checkSpans(const journal::Contents& contents, const JournalSummary& journal,
                                             const QString& dataFolder, RollbackMode mode,
                                             RollbackReport& report, Progress& progress)
{
    std::map<std::uint32_t, FileWork> files = holdFiles(contents, journal, dataFolder, progress);
    if (mode == RollbackMode::Finish)
        for (auto& [id, work] : files)
            if (work.entry.checksum)
                work.asFound = work.current;
    judgeSpans(files, contents, mode, report, progress);
    if (mode != RollbackMode::Undo)
        refuseFilesChangedSince(files, mode);
    return files;
}

// Recover: the tables written back to as before the run, then the run's journal marked rolled back.
void endRecovery(std::map<std::uint32_t, FileWork>& files, const JournalSummary& journal,
                 RollbackReport& report, Progress& progress)
{
    writeFiles(files, progress);
    try {
        appendToJournal(journal.path, journal::RecordType::RolledBack,
                        QJsonObject{{QStringLiteral("at"), nowText()}}, journal::Mark::RolledBack);
        renameClosed(journal.path);
    } catch (const Error& error) {
        // The tables are as before, and the journal must not say otherwise: its header alone, or
        // else its closed name (a run's journal takes it only once its end or rollback is
        // durable), says it was rolled back. Only when neither holds does the journal stay
        // unfinished, and the next recovery closes it, finding every span already back.
        report.markProblem = error.text();
        const bool marked = markRolledBackInPlace(journal.path);
        report.markKept = renameClosed(journal.path) || marked;
    }
}

// Finish: the tables written to as the undo was to leave them, the undo's journal ended as
// completed, then its run marked undone.
void endFinishedUndo(std::map<std::uint32_t, FileWork>& files, const JournalSummary& journal,
                     const QString& dataFolder, RollbackReport& report, Progress& progress)
{
    writeFiles(files, progress);
    try {
        appendToJournal(journal.path, journal::RecordType::End,
                        QJsonObject{{QStringLiteral("state"), QStringLiteral("completed")},
                                    {QStringLiteral("details"), QJsonObject{}},
                                    {QStringLiteral("finishedAfterInterruption"), true}},
                        journal::Mark::Ended);
    } catch (const Error& error) {
        // The tables are as the undo was to leave them: its closed name says it was finished, as
        // for a recovery, and a finished undo stands for its run's mark.
        report.markProblem = error.text();
        report.markKept = renameClosed(journal.path);
        return;
    }
    renameClosed(journal.path);
    try {
        if (const std::optional<JournalSummary> run = journalById(dataFolder, journal.undoes))
            appendToJournal(
                run->path, journal::RecordType::Undone,
                QJsonObject{{QStringLiteral("at"), nowText()}, {QStringLiteral("by"), journal.id}},
                journal::Mark::Undone);
    } catch (const Error& error) {
        report.markProblem = error.text();
        report.markKept = true; // the undo's own journal, ended, counts for the run's mark
    }
}

} // namespace

RollbackReport rollBackJournal(const JournalSummary& journal, const QString& dataFolder, RollbackMode mode)
{
    const journal::Contents contents = usableContents(journal);
    if (mode == RollbackMode::Finish && undoNeverReachedATable(journal, contents))
        return closeUnstartedUndo(journal);

    RollbackReport report;
    Progress progress(contents);
    std::map<std::uint32_t, FileWork> files =
        checkSpans(contents, journal, dataFolder, mode, report, progress);
    switch (mode) {
    case RollbackMode::Undo:
        endUndo(files, journal, dataFolder, report, progress);
        break;
    case RollbackMode::Recover:
        endRecovery(files, journal, report, progress);
        break;
    case RollbackMode::Finish:
        endFinishedUndo(files, journal, dataFolder, report, progress);
        break;
    }
    return report;
}

} // namespace sostavo
