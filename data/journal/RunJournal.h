#pragma once
// The journal a run (or an undo) writes while it changes tables: for every span of bytes it
// writes, the old and the new bytes, flushed to disk before the span reaches the table. Kept in
// the user's data location, never beside the tables (a file there would look like one more table
// to the invoicing program). See JournalFormat.h for the layout.
//
// While the run lives the journal's name ends in ".open" and the file is locked, so that no other
// instance of the program takes it for the journal of a crashed run; End (or a rollback) closes it.
#include "data/journal/JournalFormat.h"

#include <QJsonObject>
#include <QString>
#include <memory>

namespace sostavo
{

// Where the journals are kept: the user's data location + "/sostavo/journal"
// ($XDG_DATA_HOME/sostavo/journal on Linux), or what overrideJournalFolder set.
QString journalFolder();
// Replaces the folder for this process (tests, tools); empty: the standard one again.
void overrideJournalFolder(const QString& folder);
// The form under which a data folder is named in journals: absolute and canonical.
QString canonicalDataFolder(const QString& folder);

constexpr const char* OpenJournalSuffix = ".open";
constexpr const char* ClosedJournalSuffix = ".sjr";

class RunJournal
{
  public:
    // Creates a new journal for dataFolder and writes its Begin record (durably). kind is "run" or
    // "undo"; undoes names the journal an undo reverses. Throws StoreError.
    static std::unique_ptr<RunJournal> create(const QString& dataFolder, const QString& kind,
                                              const QJsonObject& details, const QString& undoes = {});
    ~RunJournal(); // an unfinished journal stays ".open", for recovery
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    QString id() const { return m_id; }
    QString path() const { return m_path; }
    QString dataFolder() const { return m_dataFolder; }

    // Names a table file (in the data folder) and its size; the id the spans refer to it by.
    std::uint32_t addFile(const QString& fileName, std::int64_t size);
    // Adds a span to the pending records; nothing is durable before flush().
    void addSpan(std::uint32_t file, std::int64_t offset, QByteArrayView oldBytes, QByteArrayView newBytes);
    // Writes the pending records and flushes the journal to disk. Throws StoreError.
    void flush();
    // The last count spans never reached their table (the batch was put back): says so, durably.
    void voidSpans(std::uint32_t count);
    std::int64_t spanCount() const { return m_spans; }

    // Closes the journal: End with state "completed" or "error" (and the error's text), durably;
    // the name loses ".open". Throws StoreError.
    void end(const QString& state, const QString& error, const QJsonObject& details);
    // Closes it as rolled back: every span's old bytes are back.
    void endRolledBack();

  private:
    RunJournal() = default;
    void append(const QByteArray& bytes);
    void close(const QByteArray& lastRecord);

    QString m_id;
    QString m_path;
    QString m_dataFolder;
    int m_descriptor = -1;
    std::int64_t m_size = 0;   // bytes durable or written so far
    std::int64_t m_synced = 0; // bytes made durable by the last flush
    QByteArray m_pending;
    std::uint32_t m_nextFile = 1;
    std::int64_t m_spans = 0;
    bool m_closed = false;
};

// Appends one record to a closed journal (the Undone mark), durably. Throws StoreError.
void appendToJournal(const QString& path, const QByteArray& record);

} // namespace sostavo
