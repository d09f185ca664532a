#pragma once
// The journal a run (or an undo) writes while it changes tables: for every span of bytes it
// writes, the old and the new bytes, on the disk before the span reaches the table. Kept in the
// user's data location, never beside the tables (a file there would look like one more table to
// the invoicing program). See JournalFormat.h for the layout.
//
// While the run lives the journal's name ends in ".open"; its end (End, or RolledBack) gives it
// the name ".sjr". Whether an unfinished journal belongs to a live run is told by the run's hold on
// its tables (see JournalCatalogue.h), never by anything on the journal file itself.
//
// Nothing a run posted counts as written before its spans are durable: when the journal cannot be
// written or flushed, the spans of the failed piece are left past the durable length (void by the
// format's rule), the journal is marked broken, and every later write through it fails before
// touching a table.
#include "data/journal/JournalFormat.h"
#include "data/platform/FileIdentity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sostavo
{

// Where the journals are kept: the user's data location + "/sostavo/journal"
// ($XDG_DATA_HOME/sostavo/journal on Linux; %LOCALAPPDATA%\sostavo\journal on Windows, unless
// XDG_DATA_HOME is set there too), or what
// overrideJournalFolder set. Throws StoreError when the location is not an absolute path (no HOME,
// a relative XDG_DATA_HOME).
QString journalFolder();
// Replaces the folder for this process (tests, tools); empty: the standard one again.
void overrideJournalFolder(const QString& folder);
// Replaces the clock journals take their id and start time from, for this process (tests: a clock
// set back between two runs); an empty function: the system's clock again. The time is for people
// to read: the order of the journals is their sequence (JournalCatalogue.h).
void overrideJournalClock(std::function<QDateTime()> clock);
// Where journals set aside by hand go: a folder inside the journal folder.
QString journalArchiveFolder();
// The form under which a data folder is named in journals: absolute and canonical.
QString canonicalDataFolder(const QString& folder);

constexpr const char* OpenJournalSuffix = ".open";
constexpr const char* ClosedJournalSuffix = ".sjr";

class RunJournal
{
  public:
    // Creates a new journal for dataFolder; its Begin record becomes durable with the first flush,
    // together with the files added before it. kind is "run" or "undo"; undoes names the journal
    // an undo reverses. Throws StoreError.
    static std::unique_ptr<RunJournal> create(const QString& dataFolder, const QString& kind,
                                              const QJsonObject& details, const QString& undoes = {});
    ~RunJournal(); // an unfinished journal stays ".open", for recovery
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    QString id() const { return m_id; }
    QString path() const { return m_path; }
    QString dataFolder() const { return m_dataFolder; }

    // Names a table file (in the data folder), its size and identity, the table's name in the
    // program, its live records and the CRC-32C of its bytes as they are before any span of this
    // journal is written; the id the spans refer to it by. Durable with the next flush.
    std::uint32_t addFile(const QString& fileName, std::int64_t size, const FileIdentity& identity,
                          const QString& tableName, std::int64_t records, std::uint32_t checksum);
    // Adds a span to the pending records, with what identifies its record (JournalFormat.h);
    // nothing is durable before flush(). A span counts as one record written unless countsRecord
    // is false: a further span of a record already counted (a protected table's record changes
    // file bytes scattered over its chunks).
    void addSpan(std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes, QByteArrayView newBytes,
                 const journal::SpanRecord& record, bool countsRecord = true);
    // Writes the pending records and makes them durable. Throws StoreError, and the journal is
    // then broken: what was pending never counts as written.
    void flush();
    // The spans of the last flush never reached their table (the batch was put back or refused):
    // says so, durably. Throws StoreError (the journal is then broken).
    void voidLastBatch();
    std::int64_t spanCount() const { return m_spans; }
    // The records written per table (by its name in the program), as the journal holds them
    // (voided spans dropped).
    const std::map<QString, std::int64_t>& writtenPerTable() const { return m_writtenPerTable; }

    // True once a write or flush of the journal failed: nothing more may be written through it.
    bool broken() const { return m_broken; }
    // Nothing more may be written through the journal, for the reason given (a table left partly
    // written): the run must roll back from it.
    void markBroken(const QString& reason);
    QString brokenReason() const { return m_brokenReason; }

    // Closes the journal: End with state "completed" or "error" (and the error's text), durably;
    // the name loses ".open". Throws StoreError.
    void end(const QString& state, const QString& error, const QJsonObject& details);
    // Closes it as rolled back: every span's old bytes are back.
    void endRolledBack();
    // Removes a journal that holds no span (a run that changed no byte): nothing to undo.
    void discard();

  private:
    RunJournal() = default;
    void append(const QByteArray& bytes);
    void writeHeader(const journal::Header& previous);
    void close(const QByteArray& lastRecord, journal::Mark mark, bool isEnd);
    [[noreturn]] void breakWith(const QString& what, const QString& reason);

    QString m_id;
    QString m_path;
    QString m_dataFolder;
    int m_descriptor = -1;
    journal::Header m_header;
    journal::Header m_previousHeader; // as the file's header says it, durably
    std::int64_t m_size = 0;          // bytes written so far; m_header.durable of them durable
    QByteArray m_pending;
    std::uint32_t m_nextFile = 1;
    std::map<std::uint32_t, QString> m_tableNames;
    std::int64_t m_spans = 0;
    std::map<QString, std::int64_t> m_writtenPerTable;
    // The file of each span not yet flushed, and of each span of the last flush: 0 (no file has
    // that id) for a span that counts no record.
    std::vector<std::uint32_t> m_unflushedSpans;
    std::vector<std::uint32_t> m_lastBatch;
    bool m_closed = false;
    bool m_broken = false;
    bool m_folderSynced = false;
    QString m_brokenReason;
};

// Appends one record to a finished journal (the Undone or RolledBack mark) and sets its header's
// mark, durably: the record is laid out in the journal's own format version. Throws StoreError.
void appendToJournal(const QString& path, journal::RecordType type, const QJsonObject& object,
                     journal::Mark mark);

} // namespace sostavo
