#include "data/journal/JournalCatalogue.h"

#include "data/Errors.h"
#include "data/journal/RunJournal.h"
#include "data/platform/FileChecks.h"
#include "data/platform/FileIdentity.h"
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/SystemFile.h"
#include "data/platform/TableFamilyLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace sostavo
{

namespace
{

// The newest runs of a folder are kept; older ones go past these bounds.
constexpr int KeptRuns = 10;
constexpr std::int64_t KeptBytes = std::int64_t{2} << 30;

// The Begin and File records come first: this much of a journal past the Begin record holds the
// File records. The Begin record of a run limited to lists of articles holds every listed code,
// and is read whole up to this size; a larger one is damage.
constexpr qint64 JournalHead = 1 << 16;
constexpr qint64 LargestBeginRecord = qint64{1} << 28;
// An End record is small too; a larger one is damage.
constexpr qint64 LargestEndRecord = 1 << 24;

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// A file of the journal folder open for reading, never waiting (see openForReading): a FIFO or a
// device put there is told apart from a journal before anything could block on it, and one that
// another program holds is told apart from damage.
class JournalFile
{
  public:
    enum class Opened { Yes, Missing, InUse, NotRegular, Failed };

    explicit JournalFile(const QString& path)
    {
        int systemError = 0;
        m_descriptor = openForReading(path, systemError);
        if (m_descriptor < 0) {
            m_opened = meansMissing(systemError) ? Opened::Missing
                       : meansInUse(systemError) ? Opened::InUse
                                                 : Opened::Failed;
            m_problem = systemErrorMessage(systemError);
            return;
        }
        if (const QString problem = openFileProblem(m_descriptor, path); !problem.isEmpty()) {
            m_opened = Opened::NotRegular;
            m_problem = problem;
            closeDescriptor(m_descriptor);
            m_descriptor = -1;
            return;
        }
        QString reason;
        m_size = fileIo().size(m_descriptor, reason);
        if (m_size < 0) {
            closeDescriptor(m_descriptor);
            m_descriptor = -1;
            unreadable(path, reason);
        }
        m_path = path;
    }
    ~JournalFile()
    {
        if (m_descriptor >= 0)
            closeDescriptor(m_descriptor);
    }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    Opened opened() const { return m_opened; }
    // What the system said, or what the file is when it is not a regular file.
    QString problem() const { return m_problem; }
    std::int64_t size() const { return m_size; }

    // Up to size bytes at offset: fewer at the end of the file. Throws JournalAccessError when the
    // disk cannot give them, or gives fewer than the file's size says it holds there: what the
    // journal says is then unknown, which is no damage of it.
    QByteArray read(std::int64_t offset, std::int64_t size) const
    {
        if (m_descriptor < 0 || offset < 0 || size <= 0)
            return {};
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        QString reason;
        const std::int64_t done = fileIo().readAt(m_descriptor, offset, bytes.data(), size, reason);
        if (done < 0)
            unreadable(m_path, reason);
        if (done < std::min(size, m_size - offset))
            unreadable(m_path, QStringLiteral("letti %1 byte dei %2 che il file contiene")
                                   .arg(done)
                                   .arg(std::min(size, m_size - offset)));
        bytes.truncate(static_cast<qsizetype>(done));
        return bytes;
    }
    // Throws JournalAccessError when the file holds bytes past the size it was found with: the
    // size the system gave was wrong (a live journal that grew since would not have a header that
    // says it is longer than it was).
    void refuseAWrongSize() const
    {
        if (!read(m_size, 1).isEmpty())
            unreadable(m_path, QStringLiteral("la sua dimensione non si è potuta leggere"));
    }
    // The whole file, as far as it goes now (a live journal may have grown since it was opened).
    QByteArray readAll() const
    {
        QByteArray bytes = read(0, m_size);
        for (;;) {
            const QByteArray more = read(bytes.size(), 1 << 16);
            if (more.isEmpty())
                return bytes;
            bytes += more;
        }
    }

  private:
    [[noreturn]] static void unreadable(const QString& path, const QString& reason)
    {
        throw JournalAccessError(
            QStringLiteral("Il giornale delle modifiche \"%1\" non si può leggere ora (%2): riprovare.")
                .arg(QDir::toNativeSeparators(path), reason));
    }

    QString m_path;
    int m_descriptor = -1;
    Opened m_opened = Opened::Yes;
    QString m_problem;
    std::int64_t m_size = 0;
};

QString inUseText()
{
    return QStringLiteral("in uso da un altro programma: riprovare");
}

// The name a journal takes when it ends: the one to look for once its open name is gone.
QString closedNameOf(const QString& path)
{
    if (!path.endsWith(QLatin1String(OpenJournalSuffix)))
        return {};
    return path.chopped(static_cast<qsizetype>(std::strlen(OpenJournalSuffix))) +
           QLatin1String(ClosedJournalSuffix);
}

// Whether another process holds the table file (the hold a live run keeps for its whole life).
bool heldByAnother(const QString& path)
{
    if (path.isEmpty())
        return false;
    TableFamilyLock probe;
    const TableFamilyLock::Result result = probe.acquire({QFileInfo(path).filesystemAbsoluteFilePath()}, {});
    return result.outcome == TableFamilyLock::Outcome::InUse;
}

// What the journal at path says, from its head; nullopt when there is nothing to say: the file is
// gone (renamed or pruned by another run since the folder was listed; a journal that ended
// meanwhile is read under its new name), or it is a journal being created this very moment.
// Whether a journal file holds nothing but zeros: head is its beginning, the rest is read in pieces
// (such a file is seldom more than a page).
bool zerosOnly(const JournalFile& file, const QByteArray& head)
{
    if (head.count('\0') != head.size())
        return false;
    constexpr qint64 Piece = 1 << 20;
    for (qint64 at = head.size(); at < file.size(); at += Piece) {
        const QByteArray piece = file.read(at, Piece);
        if (piece.isEmpty() || piece.count('\0') != piece.size())
            return false;
    }
    return true;
}

// The summary of a journal file that did not open as one (Opened::Missing is the caller's).
JournalSummary unopenedSummary(const JournalFile& file, JournalSummary summary)
{
    summary.attributed = false;
    switch (file.opened()) {
    case JournalFile::Opened::InUse:
        summary.state = JournalSummary::State::InUse;
        summary.damage = inUseText();
        break;
    case JournalFile::Opened::NotRegular:
        summary.state = JournalSummary::State::Foreign;
        summary.damage = file.problem();
        break;
    default:
        summary.state = JournalSummary::State::Damaged;
        summary.damage = QStringLiteral("impossibile leggerlo (%1)").arg(file.problem());
        break;
    }
    return summary;
}

enum class Head { Read, BeingMade, Damaged };

// Reads the journal's head into head: its first JournalHead bytes, and the Begin record whole.
// BeingMade: a journal whose header says nothing durable follows it is one being created this very
// moment, or one whose creation was cut short: it never reached a table. So is an unfinished one of
// zeros alone (its header page never reached the disk, or the file was zero-filled). Damaged
// (summary says why): zeros where the header goes with anything after them: the header is on the
// disk before any record is written, so only a torn rewrite of it (or a disk that lost it) leaves
// records behind a header of zeros. A closed journal is always whole: one emptied is damage.
Head readHead(const JournalFile& file, const QString& path, QByteArray& head, JournalSummary& summary)
{
    head = file.read(0, JournalHead);
    const QByteArrayView start =
        QByteArrayView(head).first(std::min<qsizetype>(head.size(), journal::FileHeaderSize));
    QString problem;
    const std::optional<journal::Header> header = journal::parseHeader(start, problem);
    if (header && header->version != 1 && header->durable == journal::recordsStart(header->version))
        return Head::BeingMade;
    if (path.endsWith(QLatin1String(OpenJournalSuffix)) && start.count('\0') == start.size()) {
        if (zerosOnly(file, head))
            return Head::BeingMade;
        summary.state = JournalSummary::State::Damaged;
        summary.attributed = false;
        summary.damage = QStringLiteral("intestazione azzerata, seguita da %1 byte di record: non si sa fin "
                                        "dove il giornale fosse stato scritto sul disco")
                             .arg(summary.bytes - journal::FileHeaderSize);
        return Head::Damaged;
    }
    if (header && head.size() >= journal::recordsStart(header->version) + 4) {
        // The Begin record whole, whatever its size: it says whose journal this is.
        const qint64 begin = journal::recordsStart(header->version);
        qint64 beginLength = 0;
        for (int i = 3; i >= 0; --i)
            beginLength = (beginLength << 8) | static_cast<unsigned char>(head[begin + i]);
        const qint64 wanted = begin + journal::RecordOverhead + beginLength + JournalHead;
        if (beginLength <= LargestBeginRecord && wanted > head.size() && head.size() == JournalHead)
            head += file.read(head.size(), wanted - head.size());
    }
    return Head::Read;
}

// What the head says; an older journal is read whole. Damage is in the contents.
journal::Contents headContents(const JournalFile& file, const QByteArray& head, std::int64_t bytes)
{
    journal::Contents contents = journal::parse(head, true);
    if (contents.usable() && contents.header.durable > bytes) {
        file.refuseAWrongSize();
        contents.damage = QStringLiteral("il file è più corto dei record che registra (%1 byte invece di %2)")
                              .arg(bytes)
                              .arg(contents.header.durable);
    }
    if (contents.valid && contents.header.version == 1 && contents.damage.isEmpty())
        contents = journal::parse(file.readAll()); // an older journal: read whole
    return contents;
}

// Whose journal it is, from its Begin record.
void takeBegin(const journal::Contents& contents, JournalSummary& summary)
{
    summary.attributed = !contents.begin.isEmpty();
    summary.kind = text(contents.begin, "kind");
    summary.undoes = text(contents.begin, "undoes");
    summary.folder = text(contents.begin, "folder");
    summary.folderId = FileIdentity::fromJson(contents.begin.value(QStringLiteral("folderId")).toObject());
    summary.started = QDateTime::fromString(text(contents.begin, "started"), Qt::ISODateWithMs);
    summary.pid = contents.begin.value(QStringLiteral("pid")).toInteger();
    summary.pidStart = contents.begin.value(QStringLiteral("pidStart")).toInteger();
    summary.sequence = std::max<qint64>(contents.begin.value(QStringLiteral("sequence")).toInteger(), 0);
    summary.details = contents.begin.value(QStringLiteral("details")).toObject();
    summary.files = contents.files;
}

// The End record: in the head, or where the header says it lies; nullopt when it cannot be read there.
std::optional<QJsonObject> endRecord(const JournalFile& file, const journal::Contents& contents)
{
    if (!contents.end.isEmpty() || contents.header.endAt <= 0)
        return contents.end;
    const QByteArray lengthBytes = file.read(contents.header.endAt, 4);
    qint64 length = 0;
    for (int i = 3; i >= 0 && lengthBytes.size() == 4; --i)
        length = (length << 8) | static_cast<unsigned char>(lengthBytes[i]);
    if (length > LargestEndRecord)
        return std::nullopt;
    return journal::parseJsonRecord(file.read(contents.header.endAt, length + journal::RecordOverhead),
                                    journal::RecordType::End, contents.header.version);
}

// The state its mark (a version 1 journal's records) and its name say.
JournalSummary::State stateOf(const journal::Contents& contents, const QJsonObject& end, const QString& path,
                              const QString& kind)
{
    const journal::Mark mark = contents.header.version == 1
                                   ? (!contents.undone.isEmpty()       ? journal::Mark::Undone
                                      : !contents.rolledBack.isEmpty() ? journal::Mark::RolledBack
                                      : !contents.end.isEmpty()        ? journal::Mark::Ended
                                                                       : journal::Mark::Open)
                                   : contents.header.mark;
    switch (mark) {
    case journal::Mark::Undone:
        return JournalSummary::State::Undone;
    case journal::Mark::RolledBack:
        return JournalSummary::State::RolledBack;
    case journal::Mark::Ended:
        return text(end, "state") == QLatin1String("completed") ? JournalSummary::State::Completed
                                                                : JournalSummary::State::StoppedByError;
    case journal::Mark::Open:
        break;
    }
    // A journal takes its closed name only once its end or its rollback is durable, or once a
    // recovery that gave its tables what it wanted could write nothing else into it: a run's
    // was rolled back, an undo's finished.
    if (contents.header.version >= 2 && path.endsWith(QLatin1String(ClosedJournalSuffix)))
        return kind == QLatin1String("undo") ? JournalSummary::State::Completed
                                             : JournalSummary::State::RolledBack;
    return JournalSummary::State::Interrupted; // or Running: see settleUnfinished
}

std::optional<JournalSummary> summaryOf(const QString& path)
{
    JournalSummary summary;
    summary.path = path;
    summary.id = QFileInfo(path).completeBaseName();
    const JournalFile file(path);
    if (file.opened() == JournalFile::Opened::Missing) {
        if (const QString closed = closedNameOf(path); !closed.isEmpty())
            return summaryOf(closed);
        return std::nullopt;
    }
    if (file.opened() != JournalFile::Opened::Yes)
        return unopenedSummary(file, summary);
    summary.bytes = file.size();

    QByteArray head;
    switch (readHead(file, path, head, summary)) {
    case Head::BeingMade:
        return std::nullopt;
    case Head::Damaged:
        return summary;
    case Head::Read:
        break;
    }
    const journal::Contents contents = headContents(file, head, summary.bytes);
    if (!contents.valid) {
        summary.state = JournalSummary::State::Damaged;
        summary.attributed = false;
        summary.damage =
            QStringLiteral("non è un giornale delle modifiche leggibile (%1 byte)").arg(summary.bytes);
        return summary;
    }
    takeBegin(contents, summary);
    if (!contents.damage.isEmpty()) {
        summary.state = JournalSummary::State::Damaged;
        summary.damage = contents.damage;
        return summary;
    }
    const std::optional<QJsonObject> end = endRecord(file, contents);
    if (!end) {
        summary.state = JournalSummary::State::Damaged;
        summary.damage =
            QStringLiteral("record di chiusura, al byte %1, illeggibile").arg(contents.header.endAt);
        return summary;
    }
    summary.endDetails = end->value(QStringLiteral("details")).toObject();
    summary.written = end->value(QStringLiteral("written")).toObject();
    summary.error = text(*end, "error");
    summary.state = stateOf(contents, *end, path, summary.kind);
    return summary;
}

bool sameFiles(const JournalSummary& summary, const QString& dataFolder)
{
    if (summary.files.empty())
        return processRunning(summary.pid, summary.pidStart);
    for (const journal::FileEntry& entry : summary.files) {
        const FileIdentity recorded = FileIdentity::fromJson(entry.fileId);
        const QString path = locateJournalFile(dataFolder, entry);
        if (recorded.known && !path.isEmpty() && fileIdentity(path) == recorded)
            return true;
    }
    return false;
}

// The table file of the journal's name in the folder: by that name, or in another letter case.
QString tableByName(const QString& dataFolder, const QString& name)
{
    const QDir folder(dataFolder);
    if (QFileInfo::exists(folder.filePath(name)))
        return folder.filePath(name);
    for (const QString& other : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(other);
    return QString();
}

// Whether the tables of the folder hold the unfinished journal's spans: every table it names there
// by its name, and at every span each byte the old or the new one (a write torn part way mixes
// them). A copy of the journal's folder, or the same folder reached another way, does; any other
// folder fails at its first span. The files are opened as the journals are, never in a way that waits.
bool tablesHoldItsSpans(const JournalSummary& summary, const QString& dataFolder)
{
    // A run changes no table's size: a folder without the tables, or with others of other sizes,
    // is told apart before the journal is read whole.
    if (summary.files.empty())
        return false;
    for (const journal::FileEntry& entry : summary.files) {
        const QString path = tableByName(dataFolder, entry.name);
        if (path.isEmpty() || QFileInfo(path).size() != entry.size)
            return false;
    }
    journal::Contents contents;
    try {
        contents = readWholeJournal(summary.path);
    } catch (const Error&) {
        return false;
    }
    if (!contents.usable() || contents.spans.empty())
        return false;
    std::map<std::uint32_t, std::unique_ptr<JournalFile>> tables;
    for (const journal::FileEntry& entry : contents.files) {
        const QString path = tableByName(dataFolder, entry.name);
        if (path.isEmpty())
            return false;
        auto table = std::make_unique<JournalFile>(path);
        if (table->opened() != JournalFile::Opened::Yes)
            return false;
        tables[entry.id] = std::move(table);
    }
    for (const journal::Span& span : contents.spans) {
        const auto table = tables.find(span.file);
        if (table == tables.end())
            return false;
        const QByteArray now = table->second->read(span.offset, span.length);
        if (now.size() != span.length)
            return false;
        const QByteArrayView oldBytes = contents.oldBytes(span);
        const QByteArrayView newBytes = contents.newBytes(span);
        for (qsizetype i = 0; i < now.size(); ++i)
            if (now[i] != oldBytes[i] && now[i] != newBytes[i])
                return false;
    }
    return true;
}

// A live run holds its tables from before its journal starts to after it ends; a journal that
// names no table yet is live while its process is.
void settleUnfinished(JournalSummary& summary, const QString& dataFolder)
{
    if (summary.state != JournalSummary::State::Interrupted || !processRunning(summary.pid, summary.pidStart))
        return;
    // A journal found by the contents of these tables is held, when live, in its own folder.
    const QString heldIn = summary.elsewhere ? summary.folder : dataFolder;
    bool held = summary.files.empty();
    for (const journal::FileEntry& entry : summary.files)
        held = held || heldByAnother(locateJournalFile(heldIn, entry));
    if (held)
        summary.state = JournalSummary::State::Running;
}

QStringList journalFiles()
{
    const QDir dir(journalFolder());
    QStringList paths;
    for (const QString& name : dir.entryList({QStringLiteral("*") + QLatin1String(OpenJournalSuffix),
                                              QStringLiteral("*") + QLatin1String(ClosedJournalSuffix)},
                                             QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// The journals of the folder as their heads say, in the order they were started (see journalsOf),
// live runs not yet told from interrupted ones.
std::vector<JournalSummary> belongingTo(const QString& dataFolder)
{
    const FileIdentity folderIdentity = fileIdentity(dataFolder);
    const QString canonical = canonicalDataFolder(dataFolder);
    std::vector<JournalSummary> journals;
    QStringList seen;
    for (const QString& path : journalFiles()) {
        std::optional<JournalSummary> summary = summaryOf(path);
        if (!summary || seen.contains(summary->path))
            continue;
        seen << summary->path;
        // The path a journal names may be another spelling of the folder, or the folder's old place:
        // it is known by its identity too. A folder's identity can come back after the folder was
        // deleted, so it counts only with a table file of the journal found under its own identity
        // (or, for a journal that names none yet, with its run alive). The same path still counts
        // (a folder put back from a copy).
        bool belongs = !summary->attributed || summary->folder == canonical;
        if (!belongs && summary->folderId == folderIdentity && sameFiles(*summary, dataFolder)) {
            // Where the file system keeps no birth time (ext2, FAT and exFAT, Windows) a new folder
            // can take a deleted one's identity, and its files the deleted tables': there the
            // identity is not enough, and the tables must hold what the journal says of them.
            const bool born = summary->folderId.birth != 0 && folderIdentity.birth != 0;
            belongs = born || tablesHoldItsSpans(*summary, dataFolder);
        }
        // An unfinished journal of another folder counts too when these tables are the ones it was
        // writing, found by their contents.
        if (!belongs && summary->state == JournalSummary::State::Interrupted &&
            tablesHoldItsSpans(*summary, dataFolder)) {
            summary->elsewhere = true;
            belongs = true;
        }
        if (belongs)
            journals.push_back(std::move(*summary));
    }
    // The clock may have gone back between two runs (a flat battery, a time server's correction):
    // only the sequence tells which came first. Journals without one, of earlier program versions,
    // came before any that has one, in the order of their names (the time they were started).
    std::stable_sort(journals.begin(), journals.end(), [](const JournalSummary& a, const JournalSummary& b) {
        return a.sequence < b.sequence;
    });
    return journals;
}

} // namespace

std::int64_t JournalSummary::recordsWritten() const
{
    std::int64_t total = 0;
    for (const QJsonValue& count : written)
        total += count.toInteger();
    return total;
}

std::vector<JournalSummary> journalsOf(const QString& dataFolder)
{
    std::vector<JournalSummary> journals = belongingTo(dataFolder);
    for (JournalSummary& summary : journals)
        settleUnfinished(summary, dataFolder);

    // A finished undo stands for its run's Undone mark, should a crash have come between the two.
    for (const JournalSummary& undo : journals) {
        if (undo.kind != QLatin1String("undo") || undo.state != JournalSummary::State::Completed)
            continue;
        for (JournalSummary& run : journals)
            if (run.id == undo.undoes && run.state != JournalSummary::State::Damaged)
                run.state = JournalSummary::State::Undone;
    }
    return journals;
}

std::int64_t nextJournalSequence(const QString& dataFolder)
{
    std::int64_t highest = 0;
    for (const JournalSummary& summary : belongingTo(dataFolder))
        highest = std::max(highest, summary.sequence);
    return highest + 1;
}

std::optional<JournalSummary> journalById(const QString& dataFolder, const QString& id)
{
    for (JournalSummary& journal : journalsOf(dataFolder))
        if (journal.id == id)
            return std::move(journal);
    return std::nullopt;
}

std::optional<journal::Mark> journalMark(const QString& path)
{
    const JournalFile file(path);
    QString problem;
    const std::optional<journal::Header> header =
        journal::parseHeader(file.read(0, journal::FileHeaderSize), problem);
    if (!header)
        return std::nullopt;
    return header->mark;
}

journal::Contents readWholeJournal(const QString& path)
{
    const JournalFile file(path);
    switch (file.opened()) {
    case JournalFile::Opened::Yes:
        return journal::parse(file.readAll());
    case JournalFile::Opened::InUse:
        throw JournalAccessError(QStringLiteral("Il giornale delle modifiche \"%1\" è %2.")
                                     .arg(QDir::toNativeSeparators(path), inUseText()));
    case JournalFile::Opened::Missing:
        throw JournalAccessError(
            QStringLiteral("Il giornale delle modifiche \"%1\" non c'è più: è stato spostato o eliminato "
                           "intanto (per esempio da un'altra elaborazione). Ripetere il comando.")
                .arg(QDir::toNativeSeparators(path)));
    case JournalFile::Opened::NotRegular:
    case JournalFile::Opened::Failed:
        break;
    }
    journal::Contents contents;
    contents.valid = true;
    contents.damage = QStringLiteral("impossibile leggerlo (%1)").arg(file.problem());
    return contents;
}

QString locateJournalFile(const QString& dataFolder, const journal::FileEntry& entry)
{
    const QDir folder(dataFolder);
    const QString byName = folder.filePath(entry.name);
    const FileIdentity recorded = FileIdentity::fromJson(entry.fileId);
    const bool nameExists = QFileInfo::exists(byName); // a folder in its place is refused when held
    if (nameExists && (!recorded.known || fileIdentity(byName) == recorded))
        return byName;
    // Another name for the same file (renamed, or its letter case changed), or else a file of the
    // same name in another letter case; a file of the same name put back from a copy comes last.
    QString sameNameOtherCase;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = folder.filePath(name);
        if (recorded.known && fileIdentity(path) == recorded)
            return path;
        if (name.compare(entry.name, Qt::CaseInsensitive) == 0 && sameNameOtherCase.isEmpty())
            sameNameOtherCase = path;
    }
    if (nameExists)
        return byName;
    return sameNameOtherCase;
}

JournalSummary archiveJournal(const QString& dataFolder, const QString& id)
{
    const std::optional<JournalSummary> journal = journalById(dataFolder, id);
    if (!journal)
        throw StoreError(
            QStringLiteral("Nessun giornale delle modifiche con identificativo \"%1\" per la cartella "
                           "\"%2\": indicare l'identificativo per intero, come lo mostra "
                           "--history.")
                .arg(id, QDir::toNativeSeparators(dataFolder)));
    if (journal->state == JournalSummary::State::Running)
        throw StoreError(
            QStringLiteral("Il giornale delle modifiche \"%1\" è di un'elaborazione ancora in corso: "
                           "attendere che finisca.")
                .arg(id));
    const QString archive = journalArchiveFolder();
    if (QString reason; !makeFolders(archive, reason))
        throw StoreError(QStringLiteral("Impossibile creare la cartella \"%1\" (%2).")
                             .arg(QDir::toNativeSeparators(archive), reason));
    const QString target = archive + u'/' + QFileInfo(journal->path).fileName();
    if (QString reason; QFileInfo::exists(target) || !fileIo().rename(journal->path, target, reason))
        throw StoreError(
            QStringLiteral("Impossibile spostare il giornale delle modifiche \"%1\" in \"%2\".")
                .arg(QDir::toNativeSeparators(journal->path), QDir::toNativeSeparators(archive)));
    QString ignored;
    fileIo().syncFolder(archive, ignored);
    fileIo().syncFolder(journalFolder(), ignored);
    JournalSummary moved = *journal;
    moved.path = target;
    return moved;
}

void pruneJournals(const QString& dataFolder) noexcept
{
    try {
        const std::vector<JournalSummary> journals = journalsOf(dataFolder);
        std::int64_t total = 0;
        int kept = 0;
        QStringList removedRuns;
        for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
            if (it->kind != QLatin1String("run") || !it->attributed || it->blocksNewWork())
                continue;
            total += it->bytes;
            ++kept;
            if (kept > 1 && (kept > KeptRuns || total > KeptBytes)) {
                if (QFile::remove(it->path))
                    removedRuns << it->id;
            }
        }
        for (const JournalSummary& journal : journals)
            if (journal.kind == QLatin1String("undo") && !journal.blocksNewWork() &&
                removedRuns.contains(journal.undoes))
                QFile::remove(journal.path);
    } catch (...) {
    }
}

} // namespace sostavo
