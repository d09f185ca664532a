#include "data/journal/Rollback.h"

#include "data/Errors.h"
#include "data/FileIo.h"
#include "data/TableFamilyHold.h"
#include "data/journal/JournalFormat.h"
#include "data/journal/RunJournal.h"
#include "data/paradox/Codec.h"
#include "data/paradox/RecordDiff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace sostavo
{

namespace
{

// The newest journals of a folder are always kept; older ones go past these bounds.
constexpr int KeptJournals = 10;
constexpr std::int64_t KeptBytes = std::int64_t{2} << 30;

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// Whether another process holds the journal of a live run.
bool heldByLiveRun(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
#else
    (void)path;
    return false;
#endif
}

// The Begin record comes first and is small: this much of a journal always holds it.
constexpr qint64 JournalHead = 1 << 16;

journal::Contents readJournal(const QString& path, bool headOnly = false)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return journal::parse(headOnly ? file.read(JournalHead) : file.readAll());
}

bool isOpenJournal(const QString& path)
{
    return path.endsWith(QLatin1String(OpenJournalSuffix));
}

JournalSummary summaryOf(const QString& path, const journal::Contents& contents)
{
    JournalSummary summary;
    summary.path = path;
    summary.id = QFileInfo(path).completeBaseName();
    summary.kind = text(contents.begin, "kind");
    summary.undoes = text(contents.begin, "undoes");
    summary.started = QDateTime::fromString(text(contents.begin, "started"), Qt::ISODateWithMs);
    summary.details = contents.begin.value(QStringLiteral("details")).toObject();
    summary.endDetails = contents.end.value(QStringLiteral("details")).toObject();
    summary.error = text(contents.end, "error");
    summary.spans = static_cast<std::int64_t>(contents.spans.size());
    summary.bytes = QFileInfo(path).size();
    if (!contents.undone.isEmpty())
        summary.state = JournalSummary::State::Undone;
    else if (!contents.rolledBack.isEmpty())
        summary.state = JournalSummary::State::RolledBack;
    else if (!contents.end.isEmpty())
        summary.state = text(contents.end, "state") == QLatin1String("completed")
                            ? JournalSummary::State::Completed
                            : JournalSummary::State::StoppedByError;
    else
        summary.state =
            heldByLiveRun(path) ? JournalSummary::State::Running : JournalSummary::State::Interrupted;
    return summary;
}

[[noreturn]] void fail(const QString& tableName, const QString& cause)
{
    throw StoreError(QStringLiteral("Tabella \"%1\": %2.").arg(tableName, cause));
}

// "con Codice = "A-1"" for a keyed table, "n. 12" (in the order of the file) otherwise; the file
// offset when the record cannot be told.
QString describeRecordAt(const QByteArray& image, std::int64_t offset, const QString& tableName)
{
    try {
        const paradox::TableHeader header = paradox::parseHeader(image, image.size(), tableName);
        const std::vector<std::int64_t> offsets = paradox::recordOffsets(header, image, tableName);
        const auto codec = paradox::TextCodec::forHeader(header);
        for (std::size_t r = 0; r < offsets.size(); ++r) {
            if (offset >= offsets[r] && offset < offsets[r] + header.recordSize)
                return paradox::describeRecord(
                    header, reinterpret_cast<const unsigned char*>(image.constData()) + offsets[r],
                    static_cast<std::int64_t>(r) + 1, *codec, tableName);
        }
    } catch (const Error&) {
    }
    return QStringLiteral("al byte %1 del file").arg(offset);
}

enum class Mode { Recover, Undo };

struct FileWork {
    journal::FileEntry entry;
    QString path;
    HeldFamily held;
    QByteArray current;                                        // the file as it is now
    QByteArray restored;                                       // as it will be
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges; // [start, end) the spans cover, merged
};

// Puts the journal's old bytes back (see recoverInterrupted and undoRun). Throws before any write
// when a span does not hold what the mode accepts.
void rollBack(const journal::Contents& contents, const JournalSummary& summary, Mode mode)
{
    const QString dataFolder = text(contents.begin, "folder");
    std::map<std::uint32_t, FileWork> files;
    for (const journal::FileEntry& entry : contents.files) {
        FileWork& work = files[entry.id];
        work.entry = entry;
        work.path = QDir(dataFolder).filePath(entry.name);
    }
    for (const journal::Span& span : contents.spans) {
        if (!files.count(span.file))
            throw StoreError(
                QStringLiteral("Giornale delle modifiche \"%1\": danneggiato (file %2 non dichiarato).")
                    .arg(QDir::toNativeSeparators(summary.path))
                    .arg(span.file));
    }

    // Hold and read every file, then check every span, newest first, on the images in memory.
    for (auto& [id, work] : files) {
        if (!QFileInfo(work.path).isFile())
            fail(work.entry.name,
                 QStringLiteral("il file \"%1\" non esiste più").arg(QDir::toNativeSeparators(work.path)));
        work.held = holdTableFamily(work.path, work.entry.name);
        work.current = readHeldTable(work.held, work.entry.name);
        if (work.current.size() != work.entry.size)
            fail(work.entry.name,
                 QStringLiteral("il file \"%1\" ha cambiato dimensione dopo l'elaborazione: nessun file "
                                "è stato modificato")
                     .arg(QDir::toNativeSeparators(work.path)));
        work.restored = work.current;
    }
    for (auto span = contents.spans.rbegin(); span != contents.spans.rend(); ++span) {
        FileWork& work = files[span->file];
        if (span->offset + span->length > work.restored.size())
            fail(work.entry.name, QStringLiteral("il giornale delle modifiche non corrisponde al file"));
        char* now = work.restored.data() + span->offset;
        const QByteArrayView oldBytes = contents.oldBytes(*span);
        const QByteArrayView newBytes = contents.newBytes(*span);
        bool holds = true;
        for (int i = 0; i < span->length && holds; ++i)
            holds = now[i] == newBytes[i] || (mode == Mode::Recover && now[i] == oldBytes[i]);
        if (!holds) {
            const QString record = describeRecordAt(work.current, span->offset, work.entry.name);
            if (mode == Mode::Undo)
                fail(work.entry.name,
                     QStringLiteral("il record %1 è stato modificato dopo l'elaborazione: "
                                    "annullamento non eseguito, nessun file è stato modificato")
                         .arg(record));
            fail(work.entry.name,
                 QStringLiteral("il record %1 non contiene né i valori di prima né quelli "
                                "dell'elaborazione interrotta: ripristino non eseguito, nessun "
                                "file è stato modificato")
                     .arg(record));
        }
        std::memcpy(now, oldBytes.data(), static_cast<std::size_t>(span->length));
        work.ranges.emplace_back(span->offset, span->offset + span->length);
    }
    for (auto& [id, work] : files) {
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

    // An undo is a change like a run: journaled first, so that a crash in the middle of it is
    // rolled back to the run's state.
    std::unique_ptr<RunJournal> undoJournal;
    if (mode == Mode::Undo) {
        undoJournal = RunJournal::create(dataFolder, QStringLiteral("undo"), summary.details, summary.id);
        for (auto& [id, work] : files) {
            const std::uint32_t file = undoJournal->addFile(work.entry.name, work.current.size());
            for (const auto& [start, end] : work.ranges)
                undoJournal->addSpan(file, start, QByteArrayView(work.current).sliced(start, end - start),
                                     QByteArrayView(work.restored).sliced(start, end - start));
        }
        undoJournal->flush();
    }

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
                fail(work.entry.name,
                     QStringLiteral("scrittura nel file \"%1\" non riuscita (%2): ripetere il "
                                    "ripristino")
                         .arg(path, reason));
        }
        QString reason;
        if (!fileIo().sync(fd, reason))
            fail(work.entry.name,
                 QStringLiteral("scrittura su disco del file \"%1\" non riuscita (%2)").arg(path, reason));
    }

    const QJsonObject at{{QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (mode == Mode::Undo) {
        undoJournal->end(QStringLiteral("completed"), QString(), {});
        QJsonObject undone = at;
        undone.insert(QStringLiteral("by"), undoJournal->id());
        appendToJournal(summary.path, journal::jsonRecord(journal::RecordType::Undone, undone));
    } else {
        appendToJournal(summary.path, journal::jsonRecord(journal::RecordType::RolledBack, at));
        if (summary.path.endsWith(QLatin1String(OpenJournalSuffix))) {
            QString closed = summary.path;
            closed.chop(static_cast<qsizetype>(std::strlen(OpenJournalSuffix)));
            QFile::rename(summary.path, closed + QLatin1String(ClosedJournalSuffix));
        }
    }
}

} // namespace

std::vector<JournalSummary> journalsOf(const QString& dataFolder, JournalReading reading)
{
    const QString canonical = canonicalDataFolder(dataFolder);
    const QDir dir(journalFolder());
    QStringList patterns{QStringLiteral("*") + QLatin1String(OpenJournalSuffix)};
    if (reading != JournalReading::OpenOnly)
        patterns << QStringLiteral("*") + QLatin1String(ClosedJournalSuffix);
    const QStringList names = dir.entryList(patterns, QDir::Files, QDir::Name);
    std::vector<JournalSummary> journals;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const bool byName = reading == JournalReading::ClosedByName && !isOpenJournal(path);
        const journal::Contents contents = readJournal(path, byName);
        if (!contents.valid || contents.begin.isEmpty() || text(contents.begin, "folder") != canonical)
            continue;
        journals.push_back(summaryOf(path, contents));
        if (byName)
            journals.back().state = JournalSummary::State::Completed;
    }
    // A finished undo stands for its run's Undone mark, should a crash have come between the two.
    for (const JournalSummary& undo : journals) {
        if (undo.kind != QLatin1String("undo") || undo.state != JournalSummary::State::Completed)
            continue;
        for (JournalSummary& run : journals)
            if (run.id == undo.undoes)
                run.state = JournalSummary::State::Undone;
    }
    return journals;
}

std::optional<JournalSummary> journalById(const QString& dataFolder, const QString& id)
{
    for (const char* suffix : {ClosedJournalSuffix, OpenJournalSuffix}) {
        const QString path = journalFolder() + u'/' + id + QLatin1String(suffix);
        if (!QFileInfo::exists(path))
            continue;
        const journal::Contents contents = readJournal(path);
        if (contents.valid && text(contents.begin, "folder") == canonicalDataFolder(dataFolder))
            return summaryOf(path, contents);
    }
    return std::nullopt;
}

std::vector<JournalSummary> recoverInterrupted(const QString& dataFolder)
{
    std::vector<JournalSummary> journals = journalsOf(dataFolder, JournalReading::OpenOnly);
    std::vector<JournalSummary> recovered;
    for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
        if (it->state != JournalSummary::State::Interrupted)
            continue;
        rollBack(readJournal(it->path), *it, Mode::Recover);
        recovered.push_back(*it);
    }
    return recovered;
}

void undoRun(const JournalSummary& run)
{
    const journal::Contents contents = readJournal(run.path);
    if (!contents.valid)
        throw StoreError(QStringLiteral("Giornale delle modifiche \"%1\": impossibile leggerlo.")
                             .arg(QDir::toNativeSeparators(run.path)));
    rollBack(contents, run, Mode::Undo);
}

const JournalSummary* lastUndoableRun(const std::vector<JournalSummary>& journals)
{
    // Runs already undone or rolled back are passed over, so that successive undos go back run by
    // run; each still checks that the tables hold what its run wrote.
    for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
        if (it->kind != QLatin1String("run") || it->state == JournalSummary::State::Undone ||
            it->state == JournalSummary::State::RolledBack)
            continue;
        const bool undoable = it->state == JournalSummary::State::Completed ||
                              it->state == JournalSummary::State::StoppedByError;
        return undoable ? &*it : nullptr;
    }
    return nullptr;
}

void pruneJournals(const QString& dataFolder) noexcept
{
    try {
        const std::vector<JournalSummary> journals = journalsOf(dataFolder, JournalReading::ClosedByName);
        std::int64_t total = 0;
        int kept = 0;
        for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
            const bool open = it->state == JournalSummary::State::Running ||
                              it->state == JournalSummary::State::Interrupted;
            total += it->bytes;
            if (open)
                continue;
            ++kept;
            if (kept > 1 && (kept > KeptJournals || total > KeptBytes))
                QFile::remove(it->path);
        }
    } catch (...) {
    }
}

} // namespace sostavo
