// Random sequences of what happens to a folder of tables: runs with random options, undos,
// recoveries, fresh starts of the program, another program's edits, inserts and deletes (which move
// the records after them in their block, or split a full block), a backup put back, the folder
// reached through a link, a journal damaged and set aside; and under each run, undo and recovery a
// disk that fails at a random write, flush, folder flush, read, size or rename (FaultyDisk.h), up
// to the program's stop. A model
// follows the folder. After every step the tables hold exactly one of the states it allows: a run
// is in the tables wholly or not at all (table by table only when it stopped on an error and its
// journal says which tables it reached), and nothing else changes them but another program or a
// backup. Every message tells what the tables hold, a refusal leaves every byte as it was, and the
// journals say what the model says: an unfinished one blocks new work, a damaged one is never
// applied until it is set aside.
//
// What each fault allows: a write, flush or folder flush that fails, or a stop, leaves the states
// above. A read that fails or comes short, a size that is wrong, of a table: the operation refuses
// before it writes that table, or stops on the error as for a full disk (a run's journal then says
// which tables it reached). Of a journal: the operation refuses or goes on as the journal's bytes
// say, never as if the journal said something else, and never calls it damaged (no refusal advises
// setting it aside). A rename that fails leaves the journal under its open name: what its header
// says is what counts.
//
// SOSTAVO_FAULT_SEQUENCES: how many sequences (2000, 300 under AddressSanitizer);
// SOSTAVO_FAULT_FIRST_SEED: the first seed (1); SOSTAVO_FAULT_SEED: that sequence alone, with its
// steps printed. The faults of the program the sequences found each have a test at the end.
//
// The stand-in disk knows files by device and inode, and the folder's other path is a symbolic
// link: POSIX systems only.
#include "FaultyDisk.h"
#include "RunDatabase.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "data/journal/JournalCatalogue.h"
#include "data/journal/JournalFormat.h"
#include "data/journal/RunJournal.h"
#include "data/paradox/Codec.h"
#include "data/store/ParadoxTable.h"
#include "fixture/TableEdits.h"
#include "run/KeptRuns.h"
#include "run/RunControl.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <set>

#ifndef Q_OS_WIN

namespace sostavo::test
{
namespace
{

using Files = std::map<QString, QByteArray>;
using Fault = FaultyDisk::Fault;
using State = JournalSummary::State;

const QString Vusk = QStringLiteral("Vusk");

// Scenarios that once showed a fault of the program (each has its own test below): played in every
// sequence; turned off only to tell which scenario a failure comes from.
struct Exposure {
    // Codes sharing a character at the same place ("10", "20"): another program's edit of a code
    // the run wrote can then match the run's bytes where the journal's span of the record lies and
    // differ only before it.
    bool codesSharingACharacter = true;
    // A closed journal cut to nothing.
    bool emptiedClosedJournals = true;
    // A run's journal says it ended while the run takes it for unwritten, and rolls back from it: the
    // folder flush after its closed name, or the flush of its header, fails.
    bool rollbackUnderAnEndedJournal = true;
    // A journal whose first flush failed: rolled back, it keeps a RolledBack record and no Begin.
    bool journalsWithoutBegin = true;
    // A power cut loses a new journal's first sector and not all that follows (or leaves the file
    // zero-filled): the journal, though nothing of it was durable, is taken for damage.
    bool journalsWithALostHeader = true;
    // A byte of a record's length flipped, so that the record seems to run past the journal's end.
    bool flippedRecordLengths = true;
    // Two journals started in the same millisecond.
    bool journalsInOneMillisecond = true;
    // Another program inserts or deletes records of a keyed table between a run and its undo, moving
    // the records after them in their block or into a block split off (MovedRecordsTest.cpp).
    bool recordsMovedByAnotherProgram = true;
    // The disk fails a read (an error, or fewer bytes than the file holds), tells a wrong size or
    // refuses a rename, and the program lives on.
    bool failedReadsSizesAndRenames = true;
};

class Random
{
  public:
    explicit Random(std::uint64_t seed) : m_engine(seed) {}
    std::uint64_t next() { return m_engine(); }
    long below(long n) { return static_cast<long>(m_engine() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T& pick(const std::vector<T>& items)
    {
        return items[static_cast<std::size_t>(below(static_cast<long>(items.size())))];
    }

  private:
    std::mt19937_64 m_engine;
};

// ---- the folder --------------------------------------------------------------------------------

// A few dozen records of each table the run writes, every code of the VAT table among them.
void fill(RunDatabase& db)
{
    db.addCode("10", "Aliquota 10%", num(10));
    const char* codes[] = {"20", "21", "22", "NR", "20", "10"};
    for (int i = 0; i < 24; ++i) {
        const QByteArray article = QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        const double net = 10 + i * 1.37;
        db.addArticle(article.constData(), txt(codes[i % 6]), num(net), num(net * 1.2));
        db.addListRow(article.constData(), "L1", num(20), num(net * 0.9), num(net * 1.08));
        db.addListRow(article.constData(), "L2", num(i % 3 ? 20 : 22), num(net * 0.8), num(net * 0.96));
        db.addCustomer(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(),
                       i % 7 == 3 ? blank : txt(codes[(i + 1) % 6]));
    }
    db.addInvoicing("D1", txt("20"), txt("21"));
    db.addStamp(txt("20"), txt("22"));
}

// Where every field of every record lies in each table file, [start, end).
using Layout = std::map<QString, std::vector<std::pair<qsizetype, qsizetype>>>;

Layout layoutOf(const Files& tables)
{
    Layout layout;
    for (const auto& [name, bytes] : tables) {
        const paradox::TableHeader header = paradox::parseHeader(bytes, bytes.size(), name);
        for (const std::int64_t record : paradox::recordOffsets(header, bytes, name))
            for (const paradox::FieldDef& field : header.fields)
                layout[name].emplace_back(record + field.offset, record + field.offset + field.width);
    }
    return layout;
}

// The folder as a new sequence finds it, written once.
struct Start {
    Files tables;
};

// The records of a table file by what identifies them: a keyed table's key bytes, an unkeyed
// table's place in the chain (another program moves only keyed tables' records here); each with
// where it lies.
struct TableRecords {
    paradox::TableHeader header;
    std::map<QByteArray, std::int64_t> records;
};

TableRecords recordsOf(const QString& name, const QByteArray& bytes)
{
    TableRecords table;
    table.header = paradox::parseHeader(bytes, bytes.size(), name);
    int keyBytes = 0;
    for (int f = 0; f < table.header.primaryKeyFields; ++f)
        keyBytes += table.header.fields[static_cast<std::size_t>(f)].width;
    const std::vector<std::uint32_t> offsets = paradox::recordOffsets(table.header, bytes, name);
    for (std::size_t place = 0; place < offsets.size(); ++place)
        table.records.emplace(keyBytes > 0 ? bytes.mid(offsets[place], keyBytes)
                                           : QByteArray::number(qulonglong(place)),
                              offsets[place]);
    return table;
}

std::string differences(const Files& expected, const Files& actual)
{
    std::string text;
    for (const auto& [name, bytes] : expected) {
        const QByteArray& other = actual.count(name) ? actual.at(name) : QByteArray();
        if (bytes == other)
            continue;
        qsizetype at = 0;
        while (at < bytes.size() && at < other.size() && bytes[at] == other[at])
            ++at;
        text += " " + name.toStdString() + " from byte " + std::to_string(at);
    }
    return text.empty() ? " none" : text;
}

// Every byte of now is the one of a or the one of b (what an interrupted write leaves).
bool bytewiseMix(const Files& a, const Files& b, const Files& now)
{
    for (const auto& [name, bytes] : now) {
        const QByteArray& x = a.at(name);
        const QByteArray& y = b.at(name);
        if (x.size() != bytes.size() || y.size() != bytes.size())
            return false;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] != x[i] && bytes[i] != y[i])
                return false;
    }
    return true;
}

// Every table of now is wholly the one of a or the one of b.
bool tableByTable(const Files& a, const Files& b, const Files& now)
{
    return std::all_of(now.begin(), now.end(), [&](const auto& table) {
        return table.second == a.at(table.first) || table.second == b.at(table.first);
    });
}

// ---- the runs ----------------------------------------------------------------------------------

struct RunChoice {
    QString oldCode;
    QString newCode;
    QString decimals;
    bool articles = false;
    bool priceLists = false;
    bool customers = false;
    bool grossArticles = false;
    bool grossLists = false;
    int mode = 0; // 0 none chosen, 1 from the net price, 2 separation

    QString text() const
    {
        QStringList parts{oldCode + QStringLiteral("->") + newCode};
        if (articles)
            parts << (grossArticles ? QStringLiteral("articles+gross") : QStringLiteral("articles"));
        if (priceLists)
            parts << (grossLists ? QStringLiteral("lists+gross") : QStringLiteral("lists"));
        if (customers)
            parts << QStringLiteral("customers");
        parts << QStringList{QStringLiteral("no mode"), QStringLiteral("net"),
                             QStringLiteral("separation")}[mode]
              << QStringLiteral("decimals ") + decimals;
        return parts.join(u' ');
    }
};

// The window as the user leaves it for the run.
void setUp(RunDatabase& db, const RunChoice& choice)
{
    db.view.ticks.clear();
    db.view.radioButton1Enabled = false;
    db.view.refusals.clear();
    db.typeCodes(choice.oldCode, choice.newCode);
    if (choice.articles)
        db.tickArticles(choice.grossArticles);
    if (choice.priceLists)
        db.tickPriceLists(choice.grossLists);
    if (choice.customers)
        db.tickCustomers();
    if (choice.mode == 1)
        db.chooseFromNet();
    if (choice.mode == 2)
        db.chooseSeparation();
    db.setDecimals(choice.decimals);
}

void writeTables(const QString& folder, const Files& tables)
{
    for (const auto& [name, bytes] : tables) {
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + name.toStdString());
    }
}

struct RunResult {
    bool refused = false; // by the window's checks
    bool threw = false;
    Files tables;
};

// What a run makes of the tables when no fault touches it: played once on a copy in a folder of
// its own, or learnt from a run no fault touched; the same run on the same tables must always
// give the same.
class Oracle
{
  public:
    Oracle()
    {
        fill(m_db);
        m_db.write();
        m_start.tables = m_db.allFileBytes();
        m_db.dm.reset();
    }
    const Start& start() const { return m_start; }

    RunResult ask(const Files& tables, const RunChoice& choice)
    {
        const QByteArray key = keyOf(tables, choice);
        if (const auto known = m_known.find(key); known != m_known.end())
            return known->second;
        const QString alias = resolveAlias(Vusk);
        const QString journals = journalFolder();
        overrideAlias(Vusk, m_db.dir.path());
        overrideJournalFolder(m_journals.path());
        writeTables(m_db.dir.path(), tables);
        m_db.dm = std::make_unique<TDMTutto>();
        setUp(m_db, choice);
        RunResult result;
        try {
            runReplacement(*m_db.dm, m_db.view);
        } catch (const Error&) {
            result.threw = true;
        }
        result.refused = !m_db.view.refusals.isEmpty();
        m_db.dm.reset();
        result.tables = m_db.allFileBytes();
        for (const QString& name : QDir(m_journals.path()).entryList(QDir::Files))
            QFile::remove(m_journals.filePath(name));
        overrideAlias(Vusk, alias);
        overrideJournalFolder(journals);
        remember(key, tables, result);
        return result;
    }

    void learn(const Files& tables, const RunChoice& choice, const RunResult& result)
    {
        const QByteArray key = keyOf(tables, choice);
        if (const auto known = m_known.find(key); known != m_known.end()) {
            EXPECT_EQ(known->second.refused, result.refused) << "the same run refused once only";
            EXPECT_EQ(known->second.threw, result.threw) << "the same run failed once only";
            EXPECT_TRUE(known->second.tables == result.tables)
                << "the same run on the same tables wrote otherwise:"
                << differences(known->second.tables, result.tables);
            return;
        }
        remember(key, tables, result);
    }

  private:
    static QByteArray keyOf(const Files& tables, const RunChoice& choice)
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(choice.text().toUtf8());
        for (const auto& [name, bytes] : tables)
            hash.addData(bytes);
        return hash.result();
    }
    void remember(const QByteArray& key, const Files& tables, RunResult result)
    {
        if (m_known.size() > 4000)
            m_known.clear();
        for (auto& [name, bytes] : result.tables)
            if (bytes == tables.at(name))
                bytes = tables.at(name); // shared, not copied
        m_known.emplace(key, std::move(result));
    }

    RunDatabase m_db;
    QTemporaryDir m_journals;
    Start m_start;
    std::map<QByteArray, RunResult> m_known;
};

// ---- the model ---------------------------------------------------------------------------------

struct KeptRun {
    Files before;
    Files after;
};

// An unfinished journal: its recovery gives target; until then every byte is from's or target's.
struct Pending {
    QString id;
    bool undo = false;
    QString undoes;
    Files from;
    Files target;
};

struct Model {
    Files tables;
    std::map<QString, KeptRun> runs; // every run that changed something, by its journal's id
    std::vector<QString> undoable;   // what undoLastRun works through, oldest first
    std::optional<Pending> pending;
    std::set<QString> damaged;
    std::set<QString> archived;
    std::map<QString, QString> undoes; // undo journal, the run it undoes
    std::vector<Files> backups;        // every state the tables were in
};

// What undoing run makes of the tables now: every field the run changed back to what the run found,
// in its record wherever another program has moved it since, every other field as it is; nothing
// when a field the run changed holds neither what the run found nor what it wrote (changed since):
// the undo is refused. A record the run changed and another program deleted stays deleted.
std::optional<Files> undone(const Files& now, const KeptRun& run)
{
    Files result = now;
    for (const auto& [name, before] : run.before) {
        const QByteArray& after = run.after.at(name);
        if (before == after)
            continue;
        // A run moves no record: each lies after it where it lay before it.
        const TableRecords then = recordsOf(name, before);
        const TableRecords is = recordsOf(name, now.at(name));
        QByteArray& out = result[name];
        for (const auto& [identity, at] : is.records) {
            const auto record = then.records.find(identity);
            if (record == then.records.end())
                continue; // added since
            for (const paradox::FieldDef& field : then.header.fields) {
                const QByteArrayView was =
                    QByteArrayView(before).sliced(record->second + field.offset, field.width);
                const QByteArrayView wrote =
                    QByteArrayView(after).sliced(record->second + field.offset, field.width);
                if (was == wrote)
                    continue;
                const QByteArrayView held =
                    QByteArrayView(now.at(name)).sliced(at + field.offset, field.width);
                if (held != was && held != wrote)
                    return std::nullopt;
                std::copy(was.begin(), was.end(), out.data() + at + field.offset);
            }
        }
    }
    return result;
}

struct Catalogue {
    std::map<QString, JournalSummary> journals; // by id
    std::vector<QString> undoable;              // oldest first
    std::set<QString> unfinished;
    std::set<QString> damaged;
};

const char* stateName(State state)
{
    switch (state) {
    case State::Running:
        return "running";
    case State::Interrupted:
        return "interrupted";
    case State::Completed:
        return "completed";
    case State::StoppedByError:
        return "stopped by an error";
    case State::RolledBack:
        return "rolled back";
    case State::Undone:
        return "undone";
    case State::Damaged:
        return "damaged";
    case State::InUse:
        return "in use";
    case State::Foreign:
        return "foreign";
    }
    return "?";
}

template <typename Ids> std::string joined(const Ids& ids)
{
    std::string text;
    for (const QString& id : ids)
        text += (text.empty() ? "" : ", ") + id.toStdString();
    return "[" + text + "]";
}

// ---- the sequences -----------------------------------------------------------------------------

// How often each thing happened, over every sequence: what the sequences reached.
using Tally = std::map<std::string, long>;

class Sequence
{
  public:
    Sequence(std::uint64_t seed, FaultyDisk& disk, Oracle& oracle, const Exposure& exposure, Tally& tally)
        : m_random(seed), m_disk(disk), m_oracle(oracle), m_exposure(exposure), m_tally(tally)
    {
        overrideJournalFolder(m_journals.path());
        writeTables(m_db.dir.path(), oracle.start().tables);
        overrideAlias(Vusk, m_db.dir.path());
        m_db.dm = std::make_unique<TDMTutto>();
        m_model.tables = oracle.start().tables;
        m_model.backups.push_back(m_model.tables);
    }
    ~Sequence()
    {
        m_db.dm.reset();
        overrideJournalFolder(QString());
    }

    const std::vector<std::string>& steps() const { return m_steps; }

    void play()
    {
        const long steps = 4 + m_random.below(13);
        for (long step = 0; step < steps && !::testing::Test::HasFailure(); ++step)
            playStep();
        if (::testing::Test::HasFailure())
            return;
        // Whatever the sequence left can be settled: a damaged journal set aside, the rest recovered.
        while (!m_model.damaged.empty())
            archive(*m_model.damaged.begin());
        recover(Recovery::FreshStart, false);
        if (!::testing::Test::HasFailure()) {
            EXPECT_TRUE(unfinishedWorkRefusal(m_db.dir.path()).isEmpty());
        }
    }

  private:
    enum class Recovery { Recover, FreshStart, ByUndo };

    void playStep()
    {
        if (m_gone)
            return recover(Recovery::FreshStart, true);
        const bool pendingLive = m_model.pending && !m_model.damaged.count(m_model.pending->id);
        std::vector<std::pair<int, std::function<void()>>> choices{
            {30, [this] { run(); }},
            {16, [this] { undo(); }},
            {5, [this] { recover(Recovery::Recover, true); }},
            {5, [this] { recover(Recovery::FreshStart, true); }},
            {4, [this] { damage(); }},
            {4, [this] { link(); }},
            {3, [this] { elsewhere(); }},
        };
        if (!pendingLive) {
            choices.push_back({12, [this] { edit(); }});
            choices.push_back({5, [this] { restore(); }});
            if (m_exposure.recordsMovedByAnotherProgram)
                choices.push_back({8, [this] { move(); }});
        }
        if (!m_model.damaged.empty())
            choices.push_back({25, [this] {
                                   std::vector<QString> ids(m_model.damaged.begin(), m_model.damaged.end());
                                   archive(m_random.pick(ids));
                               }});
        int total = 0;
        for (const auto& choice : choices)
            total += choice.first;
        long roll = m_random.below(total);
        for (const auto& [weight, action] : choices) {
            if (roll < weight)
                return action();
            roll -= weight;
        }
    }

    // ---- the disk ----

    // endedJournals: whether the flushes that end a run's journal may fail and the program live on.
    FaultyDisk::Plan randomPlan(long reach, bool endedJournals)
    {
        using Disk = FaultyDisk;
        FaultyDisk::Plan plan;
        const long roll = m_random.below(100);
        if (roll < 30)
            return plan;
        if (m_exposure.failedReadsSizesAndRenames && roll < 46) {
            static const Fault kinds[] = {Fault::ReadError, Fault::ShortRead, Fault::WrongSize,
                                          Fault::RenameError};
            plan.fault = kinds[m_random.below(4)];
            plan.calls = plan.fault == Fault::WrongSize     ? Disk::Size
                         : plan.fault == Fault::RenameError ? Disk::Rename
                                                            : Disk::Read;
            // An operation reads far more often than it renames: a rename to fail is one of its few.
            plan.at = 1 + m_random.below(plan.fault == Fault::RenameError ? 3 : 2 * reach);
            if (m_random.chance(30))
                plan.every = 1 + m_random.below(4);
            return plan;
        }
        if (roll < 50) {
            plan.fault = Fault::NoSpace;
            plan.calls = static_cast<unsigned>(1 + m_random.below(7));
        } else if (roll < 60) {
            plan.fault = Fault::FlushError;
            plan.calls = Disk::Flush | (m_random.chance(50) ? Disk::FolderFlush : 0u);
        } else if (roll < 70) {
            plan.fault = Fault::Torn;
            plan.calls = Disk::Write;
        } else if (roll < 80) {
            plan.fault = Fault::Stop;
        } else {
            plan.fault = Fault::PowerCut;
        }
        plan.at = 1 + m_random.below(reach);
        plan.lostHeaderEmptiesNewFiles = !m_exposure.journalsWithALostHeader;
        const bool livedThrough = plan.fault == Fault::NoSpace || plan.fault == Fault::FlushError;
        if (livedThrough && m_random.chance(30))
            plan.every = 1 + m_random.below(4);
        if (livedThrough && !endedJournals) {
            plan.calls = (plan.calls & ~unsigned(Disk::FolderFlush)) | Disk::Flush;
            plan.headerFlushesHold = true;
        }
        return plan;
    }

    static std::string planText(const FaultyDisk::Plan& plan)
    {
        static const char* names[] = {"no fault",  "no space",   "flush error", "torn write", "stop",
                                      "power cut", "read error", "short read",  "wrong size", "rename error"};
        std::string text = names[static_cast<int>(plan.fault)];
        if (plan.fault == Fault::None)
            return text;
        text += " at call " + std::to_string(plan.at) + " of";
        if (plan.calls & FaultyDisk::Write)
            text += " writes";
        if (plan.calls & FaultyDisk::Flush)
            text += " flushes";
        if (plan.calls & FaultyDisk::FolderFlush)
            text += " folder-flushes";
        if (plan.calls & FaultyDisk::Read)
            text += " reads";
        if (plan.calls & FaultyDisk::Size)
            text += " sizes";
        if (plan.calls & FaultyDisk::Rename)
            text += " renames";
        if (plan.every > 0)
            text += ", again every " + std::to_string(plan.every);
        return text;
    }

    // Runs operation on the armed disk; when the program stopped there, its data module goes too.
    // True when the fault struck; error holds what the operation threw.
    template <typename Operation>
    bool underFaults(long reach, const std::string& what, std::optional<QString>& error,
                     Operation&& operation, bool endedJournals = true)
    {
        const FaultyDisk::Plan plan = randomPlan(reach, endedJournals);
        if (!m_exposure.journalsInOneMillisecond)
            while (QDateTime::currentMSecsSinceEpoch() == m_lastOperation) {
            }
        m_disk.arm(plan, m_random.next());
        try {
            operation();
        } catch (const Error& thrown) {
            error = thrown.text();
        }
        if (m_disk.stopped()) {
            m_db.dm.reset(); // the program is gone: whatever its objects still write is lost
            m_gone = true;
        }
        const bool struck = m_disk.triggered();
        m_struckARead = struck && (plan.fault == Fault::ReadError || plan.fault == Fault::ShortRead ||
                                   plan.fault == Fault::WrongSize);
        m_disk.disarm();
        m_lastOperation = QDateTime::currentMSecsSinceEpoch();
        note(what + " | " + planText(plan) +
             (struck ? (m_gone ? " | STRUCK, the program stopped" : " | STRUCK") : "") +
             (error ? " | threw: " + error->left(400).simplified().toStdString() : ""));
        if (struck)
            ++m_tally[m_gone ? "faults that stopped the program" : "faults the program lived through"];
        if (struck && plan.fault >= Fault::ReadError) {
            ++m_tally[std::string("struck: ") + planText(plan).substr(0, planText(plan).find(" at"))];
            // What the disk could not read, or how large it said a file was, is no damage of a journal:
            // a refusal for it says to try again, never to set a journal aside.
            const QString said = error.value_or(QString());
            if (said.contains(QStringLiteral("non si può leggere")) ||
                said.contains(QStringLiteral("impossibile leggere"))) {
                EXPECT_THAT(said.toStdString(), ::testing::Not(::testing::HasSubstr("--archivia")))
                    << "a failed read taken for a damaged journal";
            }
        }
        return struck;
    }

    // ---- the steps ----

    RunChoice randomChoice()
    {
        std::vector<QString> codes{QStringLiteral("20"), QStringLiteral("21"), QStringLiteral("22"),
                                   QStringLiteral("NR")};
        if (m_exposure.codesSharingACharacter)
            codes.push_back(QStringLiteral("10"));
        const auto code = [&] {
            if (m_random.chance(3))
                return m_random.chance(50) ? QStringLiteral("ND") : QStringLiteral("99"); // refused
            return m_random.pick(codes);
        };
        RunChoice choice;
        choice.oldCode = code();
        choice.newCode = m_random.chance(12) ? choice.oldCode : code();
        choice.articles = m_random.chance(60);
        choice.priceLists = m_random.chance(50);
        choice.customers = m_random.chance(50);
        choice.grossArticles = choice.articles && m_random.chance(50);
        choice.grossLists = choice.priceLists && m_random.chance(50);
        if (choice.grossArticles || choice.grossLists)
            choice.mode = m_random.chance(4) ? 0 : 1 + static_cast<int>(m_random.below(2));
        choice.decimals = m_random.chance(3) ? QStringLiteral("11") : QString::number(m_random.below(5));
        return choice;
    }

    void run()
    {
        const RunChoice choice = randomChoice();
        const Files before = m_model.tables;
        const Catalogue was = journalsBefore();
        const bool blocked = !was.unfinished.empty() || !was.damaged.empty();
        setUp(m_db, choice);
        RunOutcome outcome;
        std::optional<QString> error;
        const bool struck = underFaults(
            64, "run " + choice.text().toStdString(), error,
            [&] { runReplacement(*m_db.dm, m_db.view, &outcome); }, m_exposure.rollbackUnderAnEndedJournal);
        const bool refused = !m_db.view.refusals.isEmpty();
        const Files now = tables();
        const Catalogue is = catalogue();
        const std::vector<QString> fresh = newJournals(was, is);

        if (blocked) {
            ++m_tally["runs refused for an unfinished or damaged journal"];
            // (A run with no section ticked has nothing to start.)
            EXPECT_TRUE(error || refused || !(choice.articles || choice.priceLists || choice.customers))
                << "a run started over an unfinished or damaged journal";
            EXPECT_FALSE(struck && !m_struckARead) << "a refused run wrote";
            expectTables(now, before, "a refused run changed the tables");
            EXPECT_TRUE(fresh.empty()) << "a refused run left a journal";
            return agree(is, false);
        }
        RunResult expected;
        if (!struck) {
            expected = RunResult{refused, error.has_value(), now};
            m_oracle.learn(before, choice, expected);
        } else {
            expected = m_oracle.ask(before, choice);
        }
        const Files& after = expected.tables;
        if (expected.refused) {
            ++m_tally["runs refused by the window's checks"];
            // A read that fails may stop it before the window's checks are through.
            EXPECT_TRUE(m_struckARead ? refused || error : refused && !struck);
            expectTables(now, before, "a refused run changed the tables");
            return agree(is, false);
        }

        EXPECT_LE(fresh.size(), 1u) << "one run, several journals";
        const JournalSummary* journal = fresh.empty() ? nullptr : &is.journals.at(fresh.back());
        if (journal) {
            EXPECT_EQ(journal->kind.toStdString(), "run");
        }
        ++m_tally[std::string("runs ") + (struck ? "struck" : "untouched") + ", journal " +
                  (journal ? stateName(journal->state) : "none")];
        if (!journal) {
            expectTables(now, before, "a run that kept no journal changed the tables");
        } else {
            switch (journal->state) {
            case State::Completed:
                expectTables(now, after, "a run whose journal says completed");
                keep(journal->id, before, after);
                break;
            case State::StoppedByError: {
                EXPECT_TRUE(struck || expected.threw) << "a run stopped by an error no fault caused";
                EXPECT_TRUE(tableByTable(before, after, now))
                    << "a stopped run left a table half written:" << differences(after, now);
                // The journal holds the tables the run reached, and those only.
                const journal::Contents contents = readWholeJournal(journal->path);
                for (const auto& [name, bytes] : now) {
                    const auto spans = contents.spansPerFile.find(name);
                    EXPECT_EQ(spans != contents.spansPerFile.end() && spans->second > 0,
                              bytes != before.at(name))
                        << name.toStdString()
                        << ": the journal of a stopped run does not say whether it was written";
                }
                keep(journal->id, before, now);
                break;
            }
            case State::RolledBack:
                EXPECT_TRUE(struck) << "a run rolled back with no fault";
                expectTables(now, before, "a run whose journal says rolled back");
                break;
            case State::Interrupted:
                EXPECT_TRUE(struck) << "a run interrupted with no fault";
                EXPECT_TRUE(bytewiseMix(before, after, now))
                    << "an interrupted run left bytes that are neither before nor after it:"
                    << differences(after, now);
                m_model.pending = Pending{journal->id, false, QString(), after, before};
                break;
            default:
                ADD_FAILURE() << "a run left its journal " << stateName(journal->state) << " "
                              << journal->damage.toStdString();
            }
        }
        if (!m_gone) {
            if (!error && !refused) {
                expectTables(now, after, "a run that ended normally");
                EXPECT_TRUE(!journal || journal->state == State::Completed)
                    << "a run ended normally, its journal " << stateName(journal->state);
            }
            const QString said = error.value_or(QString());
            if (outcome.rolledBack || said.contains(QStringLiteral("riportate com'erano prima")))
                expectTables(now, before, "a run that says the tables are as before it");
            if (said.contains(QStringLiteral("sarà ripetuto al prossimo avvio"))) {
                EXPECT_TRUE(m_model.pending.has_value())
                    << "a run promises a recovery at the next start, and no journal is left for it";
            }
        }
        m_model.tables = now;
        agree(is, journal && journal->state == State::Completed);
    }

    void keep(const QString& id, const Files& before, const Files& after)
    {
        m_model.runs[id] = KeptRun{before, after};
        m_model.undoable.push_back(id);
    }

    QString anySpelling() { return !m_link.isEmpty() && m_random.chance(50) ? m_link : m_db.dir.path(); }

    void undo()
    {
        if (!m_model.damaged.empty() || m_model.pending)
            return recover(Recovery::ByUndo, true);
        const QString folder = anySpelling();
        const Files current = m_model.tables;
        const Catalogue was = journalsBefore();
        const QString runId = m_model.undoable.empty() ? QString() : m_model.undoable.back();
        std::optional<Files> target;
        if (!runId.isEmpty())
            target = undone(current, m_model.runs.at(runId));
        UndoResult result;
        std::optional<QString> error;
        const bool struck =
            underFaults(32, "undo " + runId.toStdString(), error, [&] { result = undoLastRun(folder); });
        const Files now = tables();
        const Catalogue is = catalogue();
        const std::vector<QString> fresh = newJournals(was, is);

        if (runId.isEmpty()) {
            ++m_tally["undos with nothing to undo"];
            EXPECT_FALSE((error && !m_struckARead) || result.undone) << "an undo with no run to undo";
            expectTables(now, current, "an undo with nothing to undo");
            return agree(is, false);
        }
        if (!target) {
            ++m_tally["undos refused for a field changed since"];
            EXPECT_TRUE(error) << "an undo wrote over a field changed since the run";
            if (!m_struckARead) { // else it may stop at what it could not read first
                EXPECT_THAT(error.value_or(QString()).toStdString(), ::testing::HasSubstr("modificato dopo"));
            }
            EXPECT_FALSE(struck && !m_struckARead) << "a refused undo wrote";
            expectTables(now, current, "a refused undo changed the tables");
            return agree(is, false);
        }
        expectNoAdviceToSetAside(error, "an undo refused for what the disk could not read");
        EXPECT_LE(fresh.size(), 1u) << "one undo, several journals";
        const JournalSummary* journal = fresh.empty() ? nullptr : &is.journals.at(fresh.back());
        if (journal) {
            EXPECT_EQ(journal->kind.toStdString(), "undo");
            EXPECT_EQ(journal->undoes.toStdString(), runId.toStdString());
            m_model.undoes[journal->id] = runId;
        }
        const bool runUndone = std::find(is.undoable.begin(), is.undoable.end(), runId) == is.undoable.end();
        ++m_tally[std::string("undos ") + (struck ? "struck" : "untouched") + ", journal " +
                  (journal ? stateName(journal->state) : "none")];
        if (*target == current) {
            EXPECT_FALSE(journal) << "an undo with nothing to write kept a journal";
            expectTables(now, current, "an undo with nothing to write");
            EXPECT_TRUE(runUndone || struck) << "the run of an undo with nothing to write not marked undone";
        } else if (!journal) {
            EXPECT_TRUE(struck) << "an undo with no fault kept no journal";
            expectTables(now, current, "an undo that kept no journal");
            EXPECT_FALSE(runUndone) << "a run counts as undone, and its undo never reached the tables";
        } else if (journal->state == State::Completed) {
            expectTables(now, *target, "an undo whose journal says completed");
            EXPECT_TRUE(runUndone) << "an undo completed, its run not counted as undone";
        } else if (journal->state == State::Interrupted) {
            EXPECT_TRUE(struck) << "an undo interrupted with no fault";
            EXPECT_TRUE(bytewiseMix(current, *target, now))
                << "an interrupted undo left bytes that are neither before nor after it:"
                << differences(*target, now);
            EXPECT_FALSE(runUndone);
            m_model.pending = Pending{journal->id, true, runId, current, *target};
        } else {
            ADD_FAILURE() << "an undo left its journal " << stateName(journal->state);
        }
        if (!m_gone && !error) {
            EXPECT_TRUE(result.undone) << "an undo that ended normally says it undid nothing";
            expectTables(now, *target, "an undo that says it was made");
            EXPECT_TRUE(runUndone);
            EXPECT_THAT(result.messages.join(u' ').toStdString(), ::testing::HasSubstr("com'erano prima"));
        }
        if (runUndone)
            std::erase(m_model.undoable, runId);
        m_model.tables = now;
        agree(is, false);
    }

    void recover(Recovery how, bool faults)
    {
        const QString folder = anySpelling();
        if (how == Recovery::FreshStart) {
            m_gone = false;
            m_db.dm = std::make_unique<TDMTutto>();
        }
        const Files current = m_model.tables;
        const Catalogue was = journalsBefore();
        QStringList messages;
        bool undoneToo = false;
        std::optional<QString> error;
        static const char* names[] = {"recover", "fresh start", "undo, which recovers first"};
        const auto operation = [&] {
            if (how == Recovery::ByUndo) {
                const UndoResult result = undoLastRun(folder);
                messages = result.messages;
                undoneToo = result.undone;
            } else {
                messages = recoverFolder(folder);
            }
        };
        bool struck = false;
        if (faults) {
            struck = underFaults(24, names[static_cast<int>(how)], error, operation);
        } else {
            try {
                operation();
            } catch (const Error& thrown) {
                error = thrown.text();
            }
            note(std::string(names[static_cast<int>(how)]) + " | no fault" +
                 (error ? " | threw: " + error->left(400).simplified().toStdString() : ""));
        }
        const Files now = tables();
        const Catalogue is = catalogue();
        EXPECT_TRUE(newJournals(was, is).empty()) << "a recovery started a journal";

        if (!m_model.damaged.empty()) {
            ++m_tally["recoveries refused for a damaged journal"];
            EXPECT_TRUE(error) << "a recovery went on past a damaged journal";
            EXPECT_FALSE(struck && !m_struckARead) << "a recovery refused for a damaged journal wrote";
            expectTables(now, current, "a recovery refused for a damaged journal");
            return agree(is, false);
        }
        if (!m_model.pending) {
            // Unless a journal could not be read: then it cannot tell, and refuses.
            EXPECT_FALSE(error && !m_struckARead) << "a recovery with nothing to recover failed";
            EXPECT_TRUE(how == Recovery::ByUndo || messages.isEmpty())
                << "a recovery with nothing to recover says " << messages.join(u' ').toStdString();
            expectTables(now, current, "a recovery with nothing to recover");
            return agree(is, false);
        }
        expectNoAdviceToSetAside(error, "a recovery refused for what the disk could not read");
        const Pending pending = *m_model.pending;
        const auto journal = is.journals.find(pending.id);
        if (journal == is.journals.end()) {
            ADD_FAILURE() << "the unfinished journal " << pending.id.toStdString() << " is gone";
            return;
        }
        ++m_tally[std::string("recoveries of an unfinished ") + (pending.undo ? "undo" : "run") + ", " +
                  (struck ? "struck" : "untouched") + ", journal " + stateName(journal->second.state)];
        if (journal->second.state == State::Interrupted) {
            EXPECT_TRUE(struck) << "a recovery with no fault left its journal unfinished";
            EXPECT_TRUE(bytewiseMix(pending.from, pending.target, now))
                << "a recovery left bytes that are neither before nor after it:"
                << differences(pending.target, now);
        } else if (pending.undo && journal->second.state == State::RolledBack) {
            // The undo had not reached the tables: it is closed, its run still to undo.
            expectTables(now, pending.from, "an undo closed as never started");
            m_model.pending.reset();
        } else {
            EXPECT_STREQ(stateName(journal->second.state),
                         stateName(pending.undo ? State::Completed : State::RolledBack));
            expectTables(now, pending.target, "a recovered journal");
            if (pending.undo) {
                EXPECT_TRUE(std::find(is.undoable.begin(), is.undoable.end(), pending.undoes) ==
                            is.undoable.end())
                    << "an undo finished, its run not counted as undone";
                std::erase(m_model.undoable, pending.undoes);
            }
            m_model.pending.reset();
        }
        if (!m_gone && !error) {
            const QString said = messages.join(u' ');
            EXPECT_FALSE(said.isEmpty()) << "a recovery that says nothing";
            if (said.contains(QStringLiteral("com'erano prima")))
                expectTables(now, pending.target, "a recovery that says the tables are as before");
            if (said.contains(QStringLiteral("come dopo l'elaborazione")))
                expectTables(now, pending.from, "a recovery that says the tables are as after the run");
            if (how == Recovery::ByUndo) {
                EXPECT_FALSE(undoneToo) << "an undo went on after a recovery";
                EXPECT_THAT(said.toStdString(), ::testing::HasSubstr("non è stato eseguito"));
            }
        }
        m_model.tables = now;
        agree(is, false);
    }

    // Another program changes one field of one record, one the runs write or one they do not.
    void edit()
    {
        struct Field {
            const char* name;
            char kind; // code, price, rate, text
        };
        struct Table {
            QString file;
            QString index;
            std::vector<Field> fields;
        };
        static const std::vector<Table> tablesEdited{
            {fixture::MgartFile,
             QStringLiteral("Codice"),
             {{"CodiceIva", 'c'},
              {"Prezzounitario", 'p'},
              {"Prezzoivato", 'p'},
              {"Descrizione", 't'},
              {"UnitaMisura", 't'}}},
            {fixture::MglisFile,
             QStringLiteral("Codice_Articolo;Codice_Listino"),
             {{"Percentuale_IVA", 'r'}, {"Prezzo_Listino", 'p'}, {"Prezzo_Listino_Ivato", 'p'}}},
            {fixture::CganaFile,
             QStringLiteral("Codice"),
             {{"Esenzioneiva", 'c'}, {"Ragionesociale", 't'}, {"PartitaIva", 't'}}},
            {fixture::DatiFatturazioneFile,
             QStringLiteral("Divisione"),
             {{"IvaSpeseTrasporto", 'c'}, {"IvaSpeseIncasso", 'c'}}},
            {fixture::BolliFile,
             QString(),
             {{"CodiceIVABolli", 'c'}, {"CodiceIVASpesePostali", 'c'}, {"Importo", 'p'}}},
        };
        const Table& table = m_random.pick(tablesEdited);
        const Field& field = m_random.pick(table.fields);
        std::vector<const char*> codes{"20", "21", "22", "NR", ""};
        if (m_exposure.codesSharingACharacter)
            codes.push_back("10");
        FieldValue value;
        switch (field.kind) {
        case 'c': {
            const char* code = m_random.pick(codes);
            value = *code ? txt(code) : blank;
            break;
        }
        case 'p':
            value = num(static_cast<double>(100 + m_random.below(20000)) / 100);
            break;
        case 'r':
            value = num(static_cast<double>(m_random.pick(std::vector<int>{4, 10, 20, 21, 22})));
            break;
        default:
            value = FieldValue::text(QStringLiteral("Modificato %1").arg(m_random.below(1000)));
        }
        ParadoxTable other(Vusk, table.file, table.index);
        other.SetActive(true);
        const long record = m_random.below(other.RecordCount());
        other.First();
        for (long i = 0; i < record; ++i)
            other.Next();
        other.Edit();
        other.WriteField(QString::fromLatin1(field.name), value);
        other.Post();
        other.SetActive(false);
        note("another program edits " + table.file.toStdString() + " record " + std::to_string(record) + " " +
             field.name + " = " + (value.isNull() ? std::string("blank") : value.toText().toStdString()));
        ++m_tally["edits by another program"];

        // Nothing but that field of that record changed.
        const Files now = tables();
        const Layout layout = layoutOf(m_model.tables);
        for (const auto& [name, bytes] : now) {
            const QByteArray& was = m_model.tables.at(name);
            qsizetype first = 0;
            while (first < bytes.size() && bytes[first] == was[first])
                ++first;
            if (first == bytes.size())
                continue;
            qsizetype last = bytes.size() - 1;
            while (bytes[last] == was[last])
                --last;
            const auto& fields = layout.at(name);
            EXPECT_TRUE(
                name == table.file &&
                std::any_of(fields.begin(), fields.end(),
                            [&](const auto& range) { return range.first <= first && last < range.second; }))
                << "an edit of one field changed " << name.toStdString() << " bytes " << first << ".."
                << last;
        }
        m_model.tables = now;
        agree(catalogue(), false);
    }

    // Another program adds a record to a keyed table the runs write, or deletes one, as its engine
    // does: the records after it in its block move by one slot, and a full block splits.
    void move()
    {
        static const std::vector<QString> keyed{fixture::MgartFile, fixture::MglisFile, fixture::CganaFile};
        const QString& file = m_random.pick(keyed);
        const QString path = m_db.path(file);
        const auto text = [](const QString& value) { return FieldValue::text(value); };
        std::vector<const char*> codes{"20", "21", "22", "NR", "10", ""};
        const char* code = m_random.pick(codes);
        const FieldValue vatCode = *code ? txt(code) : blank;
        const FieldValue price = num(static_cast<double>(100 + m_random.below(20000)) / 100);
        // A key between the ones the folder starts with, or past them.
        const QString number =
            QStringLiteral("%1%2")
                .arg(m_random.below(30), 2, 10, QLatin1Char('0'))
                .arg(m_random.chance(50) ? QString(QChar(static_cast<char16_t>(u'a' + m_random.below(3))))
                                         : QString());
        std::string what;
        try {
            if (m_random.chance(40)) {
                const long records =
                    static_cast<long>(recordsOf(file, m_model.tables.at(file)).records.size());
                if (records == 0)
                    return note("no record to delete");
                const long place = m_random.below(records);
                ASSERT_TRUE(fixture::deleteRecordAt(path, static_cast<int>(place)));
                what = "deletes record " + std::to_string(place);
            } else if (file == fixture::MgartFile) {
                fixture::insertRecord(path, {{"Codice", text(QStringLiteral("A") + number)},
                                             {"CodiceIva", vatCode},
                                             {"Prezzounitario", price},
                                             {"Prezzoivato", price}});
                what = "adds article A" + number.toStdString();
            } else if (file == fixture::MglisFile) {
                const QString list = QStringLiteral("L%1").arg(1 + m_random.below(4));
                fixture::insertRecord(
                    path, {{"Codice_Articolo", text(QStringLiteral("A") + number)},
                           {"Codice_Listino", text(list)},
                           {"Percentuale_IVA",
                            num(static_cast<double>(m_random.pick(std::vector<int>{4, 10, 20, 21, 22})))},
                           {"Prezzo_Listino", price},
                           {"Prezzo_Listino_Ivato", price}});
                what = "adds price-list row A" + number.toStdString() + " " + list.toStdString();
            } else {
                fixture::insertRecord(
                    path, {{"Codice", text(QStringLiteral("C") + number)}, {"Esenzioneiva", vatCode}});
                what = "adds customer C" + number.toStdString();
            }
        } catch (const Error&) {
            return note("another program finds the key " + number.toStdString() + " there already in " +
                        file.toStdString());
        }
        note("another program " + what + " of " + file.toStdString());
        ++m_tally["records added or deleted by another program"];
        m_model.tables = tables();
        agree(catalogue(), false);
    }

    // Tables put back from a copy of an earlier state: all of them or a few, over the file or as a
    // new file in its place.
    void restore()
    {
        const Files& backup =
            m_model
                .backups[static_cast<std::size_t>(m_random.below(static_cast<long>(m_model.backups.size())))];
        QStringList names;
        for (const auto& [name, bytes] : backup)
            if (name != fixture::CodIvaFile && name != fixture::TabgeneraleFile &&
                (m_random.chance(50) || names.isEmpty()))
                names << name;
        const bool replaced = m_random.chance(50);
        for (const QString& name : names) {
            const QByteArray& bytes = backup.at(name);
            if (replaced) {
                QSaveFile file(m_db.path(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                            file.commit());
            } else {
                writeTables(m_db.dir.path(), {{name, bytes}});
            }
            m_model.tables[name] = bytes;
        }
        note("a backup put back" + std::string(replaced ? " as new files: " : ": ") +
             names.join(u' ').toStdString());
        ++m_tally["backups put back"];
        expectTables(tables(), m_model.tables, "a backup put back");
        agree(catalogue(), false);
    }

    // The folder by the other path: the alias pointed at a link to it, or back at the folder.
    void link()
    {
        if (m_link.isEmpty()) {
            m_link = m_linkHome.filePath(QStringLiteral("cartella"));
            ASSERT_TRUE(QFile::link(m_db.dir.path(), m_link));
        }
        m_viaLink = !m_viaLink;
        overrideAlias(Vusk, m_viaLink ? m_link : m_db.dir.path());
        m_db.dm = std::make_unique<TDMTutto>();
        note(m_viaLink ? "the program opens the folder through a link"
                       : "the program opens the folder itself");
        ++m_tally["folder spellings changed"];
        std::vector<std::string> byLink;
        for (const JournalSummary& journal : journalsOf(m_link))
            byLink.push_back(journal.id.toStdString() + " " + stateName(journal.state));
        std::vector<std::string> byFolder;
        for (const JournalSummary& journal : journalsOf(m_db.dir.path()))
            byFolder.push_back(journal.id.toStdString() + " " + stateName(journal.state));
        EXPECT_EQ(byLink, byFolder) << "the link and the folder have different journals";
        agree(catalogue(), false);
    }

    // The tables seen through another path that is not the folder's: a copy in another folder (as a
    // second mount of a share, a copied folder or a backup put back elsewhere shows them). An undo
    // asked there is refused while an unfinished journal's spans are in those tables (or a damaged
    // journal that cannot say whose it is is listed), else finds nothing to undo: no run of the
    // folder is applied there. Nothing is written, there or in the folder.
    void elsewhere()
    {
        const QTemporaryDir copy;
        ASSERT_TRUE(copy.isValid());
        writeTables(copy.path(), m_model.tables);
        bool spans = false;
        if (m_model.pending) {
            QFile journal(journalById(m_db.dir.path(), m_model.pending->id)->path);
            spans = journal.open(QIODevice::ReadOnly) && !journal::parse(journal.readAll()).spans.empty();
        }
        const Catalogue was = catalogue();
        // A damaged journal blocks every folder when it cannot say whose it is.
        bool blocked = spans && !m_model.damaged.count(m_model.pending->id);
        for (const QString& id : m_model.damaged)
            blocked = blocked || !was.journals.count(id) || !was.journals.at(id).attributed;
        std::optional<QString> error;
        UndoResult result;
        try {
            result = undoLastRun(copy.path());
        } catch (const Error& thrown) {
            error = thrown.text();
        }
        note("an undo asked through a copy of the tables" +
             (error ? " | refused: " + error->toStdString() : std::string(" | nothing to undo")));
        ++m_tally[error ? "undos through a copy, refused" : "undos through a copy, nothing to undo"];
        if (blocked) {
            EXPECT_TRUE(error) << "an unfinished journal's tables copied elsewhere did not block the copy";
        } else {
            EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
            EXPECT_FALSE(result.undone) << "a run of the folder undone on a copy of its tables";
        }
        Files there;
        for (const auto& [name, bytes] : m_model.tables) {
            QFile file(copy.path() + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            there[name] = file.readAll();
        }
        expectTables(there, m_model.tables, "an undo through a copy wrote into it");
        expectTables(tables(), m_model.tables, "an undo through a copy wrote into the folder");
        const Catalogue is = catalogue();
        EXPECT_EQ(joined(is.unfinished), joined(was.unfinished));
        EXPECT_EQ(is.undoable, was.undoable);
    }

    // A byte of a journal flipped, or the journal cut short: damage when it touches the records
    // the journal says are durable.
    void damage()
    {
        const QDir folder(journalFolder());
        const QStringList names = folder.entryList({QStringLiteral("*") + QLatin1String(OpenJournalSuffix),
                                                    QStringLiteral("*") + QLatin1String(ClosedJournalSuffix)},
                                                   QDir::Files, QDir::Name);
        if (names.isEmpty())
            return note("no journal to damage");
        const QString path = folder.filePath(m_random.pick(std::vector<QString>(names.begin(), names.end())));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const QString id = QFileInfo(path).completeBaseName();
        if (bytes.size() < 2)
            return note("a journal too short to damage");
        ASSERT_LT(bytes.size(), 1 << 16) << "journals are read from their first 64 KiB: keep them small";
        QString problem;
        const std::optional<journal::Header> header = journal::parseHeader(bytes, problem);
        // Zeros alone: an unfinished journal whose header page never reached the disk, which is passed
        // over. Any byte changed in it makes it damage (zeros where the header goes with records after
        // them, or not a journal at all).
        const bool zeros =
            bytes.count('\0') == bytes.size() &&
            (bytes.size() <= journal::FileHeaderSize || path.endsWith(QLatin1String(OpenJournalSuffix)));
        // A journal whose header says nothing follows it durably is one being made: only its header counts.
        const bool beingMade =
            header && header->version != 1 && header->durable == journal::recordsStart(header->version);
        const qsizetype durable = beingMade ? journal::FileHeaderSize
                                  : header  ? header->durable
                                  : zeros   ? 0
                                            : bytes.size();
        bool damaged = false;
        if (m_random.chance(50)) {
            qsizetype at = m_random.below(bytes.size());
            if (!m_exposure.flippedRecordLengths) {
                // Moved off a record's length to its type: damage all the same.
                for (qsizetype record = header ? journal::recordsStart(header->version)
                                               : journal::FileHeaderSize;
                     record + 4 <= durable; record += journal::RecordOverhead +
                                                      qFromLittleEndian<quint32>(bytes.constData() + record))
                    if (at >= record && at < record + 4)
                        at = record + 4;
            }
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << m_random.below(8)));
            // The rest of the header's page is padding that nothing reads.
            const bool padding =
                header && at >= journal::FileHeaderSize && at < journal::recordsStart(header->version);
            damaged = zeros || (at < durable && !padding);
            note("journal " + id.toStdString() + " byte " + std::to_string(at) + " of " +
                 std::to_string(bytes.size()) + " flipped");
        } else {
            const bool empty = m_exposure.emptiedClosedJournals &&
                               path.endsWith(QLatin1String(ClosedJournalSuffix)) && m_random.chance(25);
            const qsizetype size = empty ? 0 : 1 + m_random.below(bytes.size() - 1);
            note("journal " + id.toStdString() + " cut from " + std::to_string(bytes.size()) + " to " +
                 std::to_string(size) + " bytes");
            bytes.truncate(size);
            damaged = size < durable;
        }
        file.resize(0);
        file.write(bytes);
        file.close();
        ++m_tally[damaged ? "journals damaged" : "journals changed past their durable end"];
        if (damaged)
            m_model.damaged.insert(id);
        agree(catalogue(), false);
    }

    void archive(const QString id)
    {
        try {
            note(archiveJournalById(anySpelling(), id).toStdString());
        } catch (const Error& error) {
            ADD_FAILURE() << "a damaged journal could not be set aside: " << error.what();
        }
        ++m_tally["damaged journals set aside"];
        m_model.damaged.erase(id);
        m_model.archived.insert(id);
        std::erase(m_model.undoable, id);
        if (m_model.pending && m_model.pending->id == id)
            m_model.pending.reset(); // the tables stay as the interrupted operation left them
        expectTables(tables(), m_model.tables, "a journal set aside");
        agree(catalogue(), false);
    }

    // ---- checks ----

    Files tables() const { return m_db.allFileBytes(); }

    // The journals as the last step left them.
    Catalogue journalsBefore() const { return m_catalogue ? *m_catalogue : catalogue(); }

    Catalogue catalogue() const
    {
        Catalogue catalogue;
        for (JournalSummary& journal : journalsOf(m_db.dir.path())) {
            EXPECT_NE(journal.state, State::Running) << journal.id.toStdString() << " taken for a live run";
            if (journal.kind == QLatin1String("run") &&
                (journal.state == State::Completed || journal.state == State::StoppedByError))
                catalogue.undoable.push_back(journal.id);
            if (journal.state == State::Interrupted)
                catalogue.unfinished.insert(journal.id);
            if (journal.state == State::Damaged)
                catalogue.damaged.insert(journal.id);
            catalogue.journals.emplace(journal.id, std::move(journal));
        }
        return catalogue;
    }

    std::vector<QString> newJournals(const Catalogue& was, const Catalogue& is)
    {
        std::vector<QString> fresh;
        for (const auto& [id, journal] : is.journals) {
            if (was.journals.count(id))
                continue;
            if (!m_exposure.journalsWithoutBegin && !journal.attributed &&
                journal.state == State::RolledBack) {
                ++m_tally["rolled-back journals without a Begin record (left, and listed for every folder)"];
                continue;
            }
            fresh.push_back(id);
        }
        return fresh;
    }

    // An undo or a recovery the model allows, refused because a read or a size failed: the journal
    // is whole and its tables are as it says, so the way out is to try again, never to set it aside.
    void expectNoAdviceToSetAside(const std::optional<QString>& error, const char* what)
    {
        if (m_struckARead && error) {
            EXPECT_THAT(error->toStdString(), ::testing::Not(::testing::HasSubstr("--archivia"))) << what;
        }
    }

    void expectTables(const Files& now, const Files& expected, const char* what)
    {
        EXPECT_TRUE(now == expected) << what << ": the tables differ in" << differences(expected, now);
    }

    // The journals say what the model says; the folder holds its tables and nothing else.
    void agree(const Catalogue& catalogue, bool mayPrune)
    {
        if (mayPrune) // the oldest runs' journals go past ten runs
            std::erase_if(m_model.undoable, [&](const QString& id) { return !catalogue.journals.count(id); });
        // A run whose undo's journal was damaged or set aside counts again as not undone, unless the
        // run's own journal says it was.
        for (const QString& id : catalogue.undoable) {
            if (std::find(m_model.undoable.begin(), m_model.undoable.end(), id) != m_model.undoable.end())
                continue;
            for (const auto& [undoId, runId] : m_model.undoes)
                if (runId == id && (m_model.damaged.count(undoId) || m_model.archived.count(undoId))) {
                    m_model.undoable.insert(
                        std::upper_bound(m_model.undoable.begin(), m_model.undoable.end(), id), id);
                    break;
                }
        }
        std::vector<QString> undoable;
        std::copy_if(m_model.undoable.begin(), m_model.undoable.end(), std::back_inserter(undoable),
                     [&](const QString& id) { return !m_model.damaged.count(id); });
        EXPECT_EQ(joined(catalogue.undoable), joined(undoable)) << "the runs left to undo";
        EXPECT_EQ(joined(catalogue.damaged), joined(m_model.damaged)) << "the damaged journals";
        std::set<QString> unfinished;
        if (m_model.pending && !m_model.damaged.count(m_model.pending->id))
            unfinished.insert(m_model.pending->id);
        EXPECT_EQ(joined(catalogue.unfinished), joined(unfinished)) << "the unfinished journals";
        const bool blocked = !catalogue.unfinished.empty() || !catalogue.damaged.empty();
        EXPECT_EQ(unfinishedWorkRefusal(m_db.dir.path()).isEmpty(), !blocked)
            << "new work is refused when and only when a journal is unfinished or damaged";
        const QStringList names = QDir(m_db.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(names.size(), 7) << "the folder holds " << names.join(u' ').toStdString();
        m_catalogue = catalogue;
        if (m_model.backups.back() != m_model.tables)
            m_model.backups.push_back(m_model.tables);
        note("  tables: state " + std::to_string(label(m_model.tables)) +
             (m_model.pending ? ", unfinished " + m_model.pending->id.toStdString() : "") +
             (m_model.damaged.empty() ? "" : ", damaged " + joined(m_model.damaged)) + ", runs to undo " +
             joined(m_model.undoable));
    }

    int label(const Files& tables)
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const auto& [name, bytes] : tables)
            hash.addData(bytes);
        return m_labels.emplace(hash.result(), static_cast<int>(m_labels.size())).first->second;
    }

    void note(const std::string& text) { m_steps.push_back(text); }

    Random m_random;
    FaultyDisk& m_disk;
    Oracle& m_oracle;
    const Exposure m_exposure;
    Tally& m_tally;
    const Start& m_start = m_oracle.start();
    RunDatabase m_db;
    QTemporaryDir m_journals;
    QTemporaryDir m_linkHome;
    QString m_link;
    bool m_viaLink = false;
    bool m_gone = false;        // the program stopped: the next step is a fresh start
    bool m_struckARead = false; // the last operation's fault was of a read or a size: nothing written
    qint64 m_lastOperation = 0;
    Model m_model;
    std::map<QByteArray, int> m_labels;
    std::optional<Catalogue> m_catalogue;
    std::vector<std::string> m_steps;
};

// The folders of the sequences in memory where the system has some: the program also sends each
// flush ahead with sync_file_range, which waits for the disk, and what is durable is the stand-in
// disk's business anyway.
class FoldersInMemory
{
  public:
    FoldersInMemory()
    {
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        if (memory.isDir() && memory.isWritable())
            qputenv("TMPDIR", "/dev/shm");
    }
    ~FoldersInMemory()
    {
        if (m_wasSet)
            qputenv("TMPDIR", m_was);
        else
            qunsetenv("TMPDIR");
    }

  private:
    const bool m_wasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray m_was = qgetenv("TMPDIR");
};

struct InstalledIo {
    explicit InstalledIo(FileIo& io) { setFileIo(&io); }
    ~InstalledIo() { setFileIo(nullptr); }
};

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise)
{
    bool ok = false;
    const qulonglong value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : otherwise;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t DefaultSequences = 300;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::uint64_t DefaultSequences = 300;
#else
constexpr std::uint64_t DefaultSequences = 2000;
#endif
#else
constexpr std::uint64_t DefaultSequences = 2000;
#endif

struct Play {
    std::uint64_t seed;
    Exposure exposure;
    const char* caught = ""; // for the seeds kept: what the sequence once caught
};

// The sequences of SOSTAVO_FAULT_SEED alone, else SOSTAVO_FAULT_SEQUENCES of them from
// SOSTAVO_FAULT_FIRST_SEED on; with exposure.
std::vector<Play> seedsFromEnvironment(const Exposure& exposure)
{
    if (qEnvironmentVariableIsSet("SOSTAVO_FAULT_SEED"))
        return {{fromEnvironment("SOSTAVO_FAULT_SEED", 1), exposure}};
    const std::uint64_t first = fromEnvironment("SOSTAVO_FAULT_FIRST_SEED", 1);
    std::vector<Play> plays;
    for (std::uint64_t n = 0; n < fromEnvironment("SOSTAVO_FAULT_SEQUENCES", DefaultSequences); ++n)
        plays.push_back({first + n, exposure});
    return plays;
}

// Plays the sequences; stops at the first that fails, and prints its steps (every sequence's with
// SOSTAVO_FAULT_SEED).
void play(const std::vector<Play>& plays)
{
    const bool printSteps = qEnvironmentVariableIsSet("SOSTAVO_FAULT_SEED");
    const FoldersInMemory inMemory;
    FaultyDisk disk;
    const InstalledIo io(disk);
    Oracle oracle;
    Tally tally;
    QElapsedTimer clock;
    clock.start();
    long played = 0;
    for (const Play& one : plays) {
        SCOPED_TRACE(testing::Message() << "seed " << one.seed << " (again: SOSTAVO_FAULT_SEED=" << one.seed
                                        << ")" << (*one.caught ? ", which once caught: " : "") << one.caught);
        const bool failedBefore = ::testing::Test::HasFailure();
        Sequence sequence(one.seed, disk, oracle, one.exposure, tally);
        sequence.play();
        ++played;
        const bool failed = !failedBefore && ::testing::Test::HasFailure();
        if (failed || printSteps) {
            std::cout << "sequence of seed " << one.seed << (failed ? ", failed:" : ":") << '\n';
            for (const std::string& step : sequence.steps())
                std::cout << "  " << step << '\n';
        }
        if (failed)
            break;
    }
    std::cout << "[ JournalFault ] " << played << " sequences in " << clock.elapsed() << " ms\n";
    for (const auto& [what, count] : tally)
        std::cout << "    " << count << " " << what << '\n';
}

TEST(JournalFault, RandomSequencesOfRunsUndosRecoveriesAndDiskFaultsLeaveOnlyTheStatesTheModelAllows)
{
    play(seedsFromEnvironment(Exposure{}));
}

// Seeds whose sequences once failed, each with what it caught; they depend on every draw of the
// sequences, so a change to how a sequence is drawn makes them other sequences (keep them anyway).
// They are played with the steps they were drawn from: without the other program's inserts and
// deletes, nor the failed reads, sizes and renames, which came later.
TEST(JournalFault, SequencesThatOnceFailedStillPass)
{
    Exposure asFound;
    asFound.recordsMovedByAnotherProgram = false;
    asFound.failedReadsSizesAndRenames = false;
    play({
        {8, asFound, "a record's length flipped taken for damage by the model"},
        {58, asFound, "a run stopped at its first journal write"},
        {66, asFound, "a journal's header torn by a full disk"},
        {111, asFound, "a run with no section ticked over an unfinished journal"},
        {125, asFound, "a table's flush failing, the rollback failing part-way"},
        {134, asFound, "a rollback whose journal could not be marked"},
        {315, asFound, "the folder flush after a journal's closed name failing"},
        {346, asFound, "a power cut losing a new journal's first sector"},
        {4193, asFound, "an undo and a run starting their journals in one millisecond"},
        // Found with every scenario played, the failed reads and sizes among them.
        {40, Exposure{}, "an undo that could not read a table advising to set the run's journal aside"},
        {137, Exposure{}, "a journal read short taken for one being made, and a run let through past it"},
        {40015, Exposure{}, "a table whose size was told short read in part, and its recovery refused"},
    });
}

// ---- faults the sequences once found ------------------------------------------------------------
// Each test below shows one fault of the program that the sequences found, now mended; the
// scenario of Exposure that found it is played in every sequence.

struct JournalFolder {
    QTemporaryDir dir;
    JournalFolder() { overrideJournalFolder(dir.path()); }
    ~JournalFolder() { overrideJournalFolder(QString()); }
};

void tickEverything(RunDatabase& db)
{
    db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));
    db.tickArticles(true);
    db.tickPriceLists(true);
    db.tickCustomers();
    db.chooseSeparation();
    db.setDecimals(QStringLiteral("2"));
}

// Found by seed 862 (codesSharingACharacter). "20" and "22" differ in their second byte only, and
// the journal's span of each article the run changes starts there. Another program then gives an
// article a code that holds there the run's byte ("12") or the one before it ("10"), and differs
// only before: the undo judges the part of the field in the span alone, writes it back ("12"
// becomes "10", a code nobody wrote) or counts the record as already undone ("10" stays), and says
// the tables are as before the run. It must refuse, as for any other change to a field the run
// changed.
TEST(JournalFault, AnUndoRefusesWhenAnotherProgramChangedAFieldTheRunChanged)
{
    for (const char* edited : {"12", "10"}) {
        SCOPED_TRACE(edited);
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        db.typeCodes(QStringLiteral("20"), QStringLiteral("22"));
        db.tickArticles();
        db.run();
        {
            ParadoxTable mgart(Vusk, fixture::MgartFile, QStringLiteral("Codice"));
            mgart.SetActive(true);
            ASSERT_TRUE(mgart.FindKey(txt("A00")));
            mgart.Edit();
            mgart.WriteField(QStringLiteral("CodiceIva"), txt(edited));
            mgart.Post();
        }
        const Files changed = db.allFileBytes();
        try {
            const UndoResult result = undoLastRun(db.dir.path());
            ADD_FAILURE() << "the undo went on: " << result.messages.join(u' ').toStdString();
        } catch (const StoreError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr("Codice = \"A00\""));
            EXPECT_THAT(error.what(), ::testing::HasSubstr("CodiceIva"));
            EXPECT_THAT(error.what(), ::testing::HasSubstr("modificato dopo l'elaborazione"));
        }
        EXPECT_TRUE(db.allFileBytes() == changed)
            << "the tables differ in" << differences(changed, db.allFileBytes());
    }
}

// Found by seeds 315 and 125 (rollbackUnderAnEndedJournal). The run has written and flushed every
// table and its End record; then the flush of the journal's header, or of the journal folder after
// the journal's closed name, fails, and the disk stays full. The run takes its end for unwritten
// and rolls back from a journal whose header already says it ended; the rollback fails part-way.
// The tables are left partly as before the run, partly as after it (a field can be half of each),
// the journal says the run completed or stopped (so nothing recovers it, and an undo refuses the
// half-written fields), and the message promises a recovery at the next start that never comes.
// What the journal says must be what the tables hold, and a promised recovery must have a journal
// to recover.
TEST(JournalFault, ARunIsNeverRolledBackInPartBehindAJournalThatSaysItEnded)
{
    FaultyDisk disk;
    const InstalledIo io(disk);
    Files before;
    Files after;
    std::vector<FaultyDisk::Call> calls;
    {
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        before = db.allFileBytes();
        tickEverything(db);
        disk.arm({}, 0);
        db.run();
        calls = disk.calls();
        disk.disarm();
        after = db.allFileBytes();
    }
    // The last folder flush comes after the closed name; the last flush before it is the header's.
    const auto folderFlush = std::find(calls.rbegin(), calls.rend(), FaultyDisk::FolderFlush);
    const auto headerFlush = std::find(folderFlush, calls.rend(), FaultyDisk::Flush);
    ASSERT_TRUE(headerFlush != calls.rend());
    for (const long at : {long(calls.rend() - headerFlush), long(calls.rend() - folderFlush)}) {
        for (long every = 1; every <= 6; ++every) {
            SCOPED_TRACE(testing::Message()
                         << "call " << at << " of " << calls.size() << ", again every " << every);
            const JournalFolder journals;
            RunDatabase db;
            fill(db);
            db.write();
            tickEverything(db);
            disk.arm({FaultyDisk::Fault::NoSpace, FaultyDisk::AnyCall, at, every},
                     static_cast<std::uint64_t>(every));
            QString error;
            try {
                db.run();
            } catch (const Error& thrown) {
                error = thrown.text();
            }
            disk.disarm();
            const std::vector<JournalSummary> kept = journalsOf(db.dir.path());
            ASSERT_EQ(kept.size(), 1u);
            if (error.contains(QStringLiteral("sarà ripetuto al prossimo avvio"))) {
                EXPECT_STREQ(stateName(kept[0].state), "interrupted")
                    << "a recovery promised, and nothing to recover";
            }
            recoverFolder(db.dir.path());
            const State state = journalsOf(db.dir.path())[0].state;
            const Files now = db.allFileBytes();
            if (state == State::RolledBack)
                EXPECT_TRUE(now == before)
                    << "rolled back, and the tables differ in" << differences(before, now);
            else
                EXPECT_TRUE(now == after) << "the journal says " << stateName(state)
                                          << ", and the tables differ in" << differences(after, now);
        }
    }
}

// A power cut must not lose the folders that hold the journals, any more than the journals: each
// folder made for them is flushed into the folder that holds it before a table is written, and a
// disk that refuses that flush refuses the run.
TEST(JournalFault, TheFoldersMadeForTheJournalsAreFlushedIntoTheirParentsBeforeARunWrites)
{
    FaultyDisk disk;
    const InstalledIo io(disk);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the first folder flush refused" : "no fault");
        const QTemporaryDir home;
        const QString journals = home.path() + QStringLiteral("/dati/sostavo/journal");
        overrideJournalFolder(journals);
        RunDatabase db;
        fill(db);
        db.write();
        const Files before = db.allFileBytes();
        tickEverything(db);
        disk.arm({refused ? Fault::NoSpace : Fault::None, FaultyDisk::FolderFlush, 1, 0}, 0);
        QString error;
        try {
            db.run();
        } catch (const Error& thrown) {
            error = thrown.text();
        }
        const std::vector<QString> flushed = disk.flushedFolders();
        disk.disarm();
        if (refused) {
            EXPECT_THAT(error.toStdString(), ::testing::HasSubstr("impossibile creare la cartella"));
            EXPECT_TRUE(db.allFileBytes() == before) << differences(before, db.allFileBytes());
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            for (const QString& parent : {home.path(), home.path() + QStringLiteral("/dati"),
                                          home.path() + QStringLiteral("/dati/sostavo")})
                EXPECT_NE(std::find(flushed.begin(), flushed.end(), parent), flushed.end())
                    << parent.toStdString() << " never flushed";
            EXPECT_EQ(journalsOf(db.dir.path()).size(), 1u);
        }
        overrideJournalFolder(QString());
    }
}

// An undo the disk stops at any of its writes and flushes: what it says is where the folder stands,
// and the way out it gives works. The run's journal is not to blame, so no refusal advises setting
// a journal aside.
TEST(JournalFault, AnUndoTheDiskStopsSaysWhereItStandsAndNeverAdvisesSettingAJournalAside)
{
    FaultyDisk disk;
    const InstalledIo io(disk);
    std::size_t calls = 0;
    {
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        tickEverything(db);
        db.run();
        disk.arm({}, 0);
        ASSERT_TRUE(undoLastRun(db.dir.path()).undone);
        calls = disk.calls().size();
        disk.disarm();
    }
    ASSERT_GT(calls, 8u);
    for (long at = 1; at <= static_cast<long>(calls); ++at) {
        SCOPED_TRACE(testing::Message() << "the undo's call " << at << " of " << calls << " refused");
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        const Files before = db.allFileBytes();
        tickEverything(db);
        db.run();
        const Files after = db.allFileBytes();
        const QString folder = db.dir.path();

        disk.arm({Fault::NoSpace, FaultyDisk::AnyCall, at, 0}, static_cast<std::uint64_t>(at));
        QString said;
        bool undone = false;
        try {
            const UndoResult result = undoLastRun(folder);
            said = result.messages.join(u'\n');
            undone = result.undone;
        } catch (const Error& error) {
            said = error.text();
        }
        disk.disarm();
        EXPECT_THAT(said.toStdString(), ::testing::Not(::testing::HasSubstr("--archivia")));

        if (undone) {
            EXPECT_THAT(said.toStdString(), ::testing::HasSubstr("è stata annullata"));
            EXPECT_TRUE(db.allFileBytes() == before) << differences(before, db.allFileBytes());
        } else if (said.contains(QStringLiteral("sarà portato a termine"))) {
            EXPECT_THAT(said.toStdString(), ::testing::HasSubstr("--recover"));
            const QStringList recovered = recoverFolder(folder);
            ASSERT_EQ(recovered.size(), 1);
            EXPECT_THAT(recovered.front().toStdString(), ::testing::HasSubstr("portato a termine"));
            EXPECT_TRUE(db.allFileBytes() == before) << differences(before, db.allFileBytes());
        } else {
            EXPECT_THAT(said.toStdString(), ::testing::HasSubstr("Nessuna tabella è stata modificata"));
            EXPECT_TRUE(db.allFileBytes() == after) << differences(after, db.allFileBytes());
            EXPECT_TRUE(undoLastRun(folder).undone);
            EXPECT_TRUE(db.allFileBytes() == before) << differences(before, db.allFileBytes());
        }
        EXPECT_TRUE(unfinishedWorkRefusal(folder).isEmpty()) << unfinishedWorkRefusal(folder).toStdString();
        EXPECT_FALSE(undoLastRun(folder).undone) << "the run is still there to undo";
    }
}

// A completed run's journal damaged where the catalogue, which lists journals from their first
// 64 KiB, takes it for whole: found by seed 32 (emptiedClosedJournals: a closed journal is never
// empty, yet an empty one is passed over as one whose creation was cut short, and its run vanishes
// from the runs to undo) and seed 220 (flippedRecordLengths: a record whose length runs past the
// end of a journal read whole is taken for one cut by the end of the head, and only the undo finds
// the damage). Each must be listed as damaged and block new work until it is set aside.
TEST(JournalFault, AJournalDamagedWithinItsDurableRecordsIsListedAsDamaged)
{
    struct Damage {
        const char* what;
        std::function<void(QByteArray&)> apply;
    };
    const std::vector<Damage> damages{
        {"a closed journal cut to nothing", [](QByteArray& bytes) { bytes.clear(); }},
        {"the length of its first span record made to run past its end",
         [](QByteArray& bytes) {
             const journal::Contents contents = journal::parse(bytes);
             bytes[static_cast<qsizetype>(contents.spans.front().oldAt) - 16 - 8 + 3] ^= char(0x40);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        tickEverything(db);
        db.run();
        const std::vector<JournalSummary> kept = journalsOf(db.dir.path());
        ASSERT_EQ(kept.size(), 1u);
        QFile file(kept[0].path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        damage.apply(bytes);
        file.resize(0);
        file.write(bytes);
        file.close();
        const Files damaged = db.allFileBytes();
        const std::vector<JournalSummary> listed = journalsOf(db.dir.path());
        EXPECT_EQ(listed.size(), 1u) << "the damaged journal is not listed";
        if (!listed.empty()) {
            EXPECT_STREQ(stateName(listed[0].state), "damaged");
        }
        EXPECT_THAT(unfinishedWorkRefusal(db.dir.path()).toStdString(), ::testing::HasSubstr("--archivia"));
        EXPECT_THROW(undoLastRun(db.dir.path()), StoreError);
        EXPECT_THROW(db.run(), StoreError);
        EXPECT_TRUE(db.allFileBytes() == damaged);
    }
}

// Found by seed 58 (journalsWithoutBegin). The disk refuses the first records of a run's journal:
// nothing of it is durable but its header, and the run is rolled back from it; the rollback marks
// it with a RolledBack record, which makes it a journal with no Begin record: one whose folder
// cannot be told, listed for every folder and never pruned. A journal that never held a durable
// record belongs to no folder's history.
TEST(JournalFault, ARunStoppedAtItsFirstJournalWriteLeavesNoJournalForAnyFolder)
{
    FaultyDisk disk;
    const InstalledIo io(disk);
    const JournalFolder journals;
    RunDatabase db;
    fill(db);
    db.write();
    tickEverything(db);
    disk.arm({FaultyDisk::Fault::NoSpace, FaultyDisk::Write, 2, 0}, 0);
    EXPECT_THROW(db.run(), StoreError);
    disk.disarm();
    const QTemporaryDir elsewhere;
    for (const QString& folder : {db.dir.path(), elsewhere.path()})
        for (const JournalSummary& journal : journalsOf(folder))
            ADD_FAILURE() << "listed for " << folder.toStdString() << ": " << journal.id.toStdString() << ", "
                          << stateName(journal.state) << ", attributed " << journal.attributed;
}

// Found by seed 346 (journalsWithALostHeader). A power cut while a journal is made can leave its
// header page unwritten, or the file zero-filled: nothing of it was durable and no table was
// touched, so it blocks nothing. The header page is flushed before any record is written, so zeros
// where the header goes with records after them come only from a header rewrite torn on the disk:
// the durable length is lost, and the journal is damage that blocks the folder until it is set aside.
TEST(JournalFault, AJournalWhoseHeaderIsZerosBlocksOnlyWhenRecordsFollowIt)
{
    struct Left {
        const char* what;
        std::function<QByteArray(const QByteArray&)> make; // from a real journal's bytes
        bool blocks;
    };
    const std::vector<Left> leftovers{
        {"zero-filled", [](const QByteArray& journal) { return QByteArray(journal.size(), '\0'); }, false},
        {"its header page alone, never written",
         [](const QByteArray&) { return QByteArray(journal::HeaderPageSize, '\0'); }, false},
        {"a header of zeros before the records",
         [](const QByteArray& journal) {
             return QByteArray(journal::FileHeaderSize, '\0') + journal.mid(journal::FileHeaderSize);
         },
         true},
        {"a first sector of zeros before the records",
         [](const QByteArray& journal) { return QByteArray(512, '\0') + journal.mid(512); }, true},
    };
    for (const Left& left : leftovers) {
        SCOPED_TRACE(left.what);
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        tickEverything(db);
        db.run();
        QFile done(journalsOf(db.dir.path()).at(0).path);
        ASSERT_TRUE(done.open(QIODevice::ReadOnly));
        QFile file(journalFolder() + QStringLiteral("/20000101-000000-000-1-0") +
                   QLatin1String(OpenJournalSuffix));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(left.make(done.readAll()));
        file.close();
        int damaged = 0;
        for (const JournalSummary& journal : journalsOf(db.dir.path()))
            if (journal.state == State::Damaged) {
                ++damaged;
                EXPECT_THAT(journal.damage.toStdString(), ::testing::HasSubstr("intestazione azzerata"));
            }
        EXPECT_EQ(damaged, left.blocks ? 1 : 0);
        EXPECT_EQ(unfinishedWorkRefusal(db.dir.path()).isEmpty(), !left.blocks);
    }
}

// Found by seed 4193 (journalsInOneMillisecond). A journal's id is the millisecond it starts in,
// the process and an attempt number that only counts journals still open: a journal started in the
// millisecond another one of the process started and already closed takes its id. The two are then
// one id for the history, the undo's link to its run and --archivia.
TEST(JournalFault, TwoJournalsStartedInOneMillisecondHaveTwoIds)
{
    FaultyDisk disk; // flushes that cost nothing: both journals fit in a millisecond
    const InstalledIo io(disk);
    const JournalFolder journals;
    const QTemporaryDir data;
    int together = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == now) {
        }
        const std::unique_ptr<RunJournal> first = RunJournal::create(data.path(), QStringLiteral("run"), {});
        first->end(QStringLiteral("completed"), QString(), {});
        const std::unique_ptr<RunJournal> second = RunJournal::create(data.path(), QStringLiteral("run"), {});
        if (first->id().section(u'-', 0, 2) != second->id().section(u'-', 0, 2))
            continue;
        ++together;
        EXPECT_NE(first->id().toStdString(), second->id().toStdString());
        second->discard();
        break;
    }
    if (together == 0) // a machine too busy to start two journals in one millisecond: nothing shown
        GTEST_SKIP() << "no two journals started in one millisecond";
}

// Found by seeds 40, 137 and 40015 (failedReadsSizesAndRenames). A read the disk fails or gives
// short, or a size it tells wrong, is no damage of a journal nor a change of a table, and nothing
// may be taken from it: a damaged journal read short looked like one being made and let a run
// through past it (137); an undo that could not read a table advised setting the run's journal
// aside (40); a table whose size was told short was read in part, and its recovery refused as if
// the table had been changed since, advising the same (40015). Each must refuse, write nothing,
// say to try again, and work once the disk reads again.
TEST(JournalFault, WhatTheDiskCannotReadNowIsTakenForNothingAndRefusesUntilItReadsAgain)
{
    enum class Before { Completed, Damaged, Interrupted };
    enum class Then { Run, Undo, Recover };
    struct Case {
        const char* what;
        Before before;
        Then then;
        FaultyDisk::Plan plan;
    };
    const auto plan = [](Fault fault, FaultyDisk::Call call, const char* files, std::int64_t sizeOff = 0,
                         long every = 1) {
        FaultyDisk::Plan made{fault, call, 1, every};
        made.pathHolds = QString::fromLatin1(files);
        made.sizeOff = sizeOff;
        return made;
    };
    const std::vector<Case> cases{
        {"a run over a damaged journal read short", Before::Damaged, Then::Run,
         plan(Fault::ShortRead, FaultyDisk::Read, "")},
        {"a run over a damaged journal read short once", Before::Damaged, Then::Run,
         plan(Fault::ShortRead, FaultyDisk::Read, "", 0, 0)},
        {"a run over a damaged journal whose size is told short", Before::Damaged, Then::Run,
         plan(Fault::WrongSize, FaultyDisk::Size, "", -4000)},
        {"an undo that cannot read a table", Before::Completed, Then::Undo,
         plan(Fault::ReadError, FaultyDisk::Read, ".DB")},
        {"an undo that reads its journal short", Before::Completed, Then::Undo,
         plan(Fault::ShortRead, FaultyDisk::Read, "")},
        {"an undo of tables whose size is told short", Before::Completed, Then::Undo,
         plan(Fault::WrongSize, FaultyDisk::Size, ".DB", -100)},
        {"a recovery of tables whose size is told short", Before::Interrupted, Then::Recover,
         plan(Fault::WrongSize, FaultyDisk::Size, ".DB", -100)},
        {"a recovery of tables whose size is told long", Before::Interrupted, Then::Recover,
         plan(Fault::WrongSize, FaultyDisk::Size, ".DB", 100)},
        {"a recovery that cannot read a table", Before::Interrupted, Then::Recover,
         plan(Fault::ReadError, FaultyDisk::Read, ".DB")},
    };
    FaultyDisk disk;
    const InstalledIo io(disk);
    long writes = 0; // of a whole run: one stopped at the middle one is interrupted in its tables
    {
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        tickEverything(db);
        disk.arm({Fault::None, FaultyDisk::Write, 0, 0}, 0);
        db.run();
        writes = disk.counted();
        disk.disarm();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JournalFolder journals;
        RunDatabase db;
        fill(db);
        db.write();
        const Files before = db.allFileBytes();
        tickEverything(db);
        if (c.before == Before::Interrupted)
            disk.arm({Fault::Stop, FaultyDisk::Write, writes / 2, 0}, 0);
        try {
            db.run();
        } catch (const Error&) {
        }
        disk.disarm();
        ASSERT_EQ(journalsOf(db.dir.path()).size(), 1u);
        const QString journal = journalsOf(db.dir.path())[0].path;
        ASSERT_STREQ(stateName(journalsOf(db.dir.path())[0].state),
                     c.before == Before::Interrupted ? "interrupted" : "completed");
        if (c.before == Before::Damaged) {
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
            file.seek(0);
            file.write(bytes);
            file.close();
            ASSERT_STREQ(stateName(journalsOf(db.dir.path())[0].state), "damaged");
        }
        db.dm = std::make_unique<TDMTutto>();
        const Files found = db.allFileBytes();
        const auto then = [&] {
            if (c.then == Then::Run) {
                db.typeCodes(QStringLiteral("22"), QStringLiteral("21"));
                db.tickArticles();
                db.run();
            } else if (c.then == Then::Undo) {
                if (!undoLastRun(db.dir.path()).undone)
                    throw StoreError(QStringLiteral("nothing undone"));
            } else {
                recoverFolder(db.dir.path());
            }
        };

        disk.arm(c.plan, 1);
        QString said;
        try {
            then();
            ADD_FAILURE() << "went on";
        } catch (const Error& error) {
            said = error.text();
        }
        EXPECT_TRUE(disk.triggered());
        disk.disarm();
        if (c.before != Before::Damaged) { // which is for setting aside, read or not
            EXPECT_THAT(said.toStdString(), ::testing::Not(::testing::HasSubstr("--archivia")));
        }
        EXPECT_TRUE(db.allFileBytes() == found) << differences(found, db.allFileBytes());
        EXPECT_EQ(journalsOf(db.dir.path()).size(), 1u) << "a journal left or lost";
        if (c.before == Before::Damaged)
            continue;
        // The disk reads again: the undo or the recovery goes through.
        then();
        EXPECT_TRUE(db.allFileBytes() == before) << differences(before, db.allFileBytes());
    }
}

} // namespace
} // namespace sostavo::test

#endif
