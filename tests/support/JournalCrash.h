#pragma once
// A finished journal turned into what a crash just before its end would have left: the End record
// and everything after it gone, the header's mark back to open, the file under its open name.
#include "data/journal/JournalFormat.h"
#include "data/journal/RunJournal.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>
#include <memory>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "support/HelperProcess.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace sostavo::test
{

// The journal open in file cut to header's durable length, header written, and the file given its
// open name, as a journal whose run never ended has; its new path.
inline QString cutAndReopened(QFile& file, const QString& closedPath, const journal::Header& header)
{
    file.resize(header.durable);
    file.seek(0);
    file.write(journal::fileHeader(header));
    file.close();
    QString open = closedPath;
    open.replace(QLatin1String(ClosedJournalSuffix), QLatin1String(OpenJournalSuffix));
    if (!QFile::rename(closedPath, open))
        throw std::runtime_error("cannot rename the journal");
    return open;
}

// Returns the journal's new path.
inline QString reopenAsInterrupted(const QString& closedPath)
{
    QFile file(closedPath);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the journal");
    const journal::Contents contents = journal::parse(file.readAll());
    if (!contents.usable() || contents.header.endAt == 0)
        throw std::runtime_error("not a finished journal");
    journal::Header header = contents.header;
    header.mark = journal::Mark::Open;
    header.durable = header.endAt;
    header.endAt = 0;
    return cutAndReopened(file, closedPath, header);
}

// A finished journal turned into what a kill right after its first count spans reached their tables
// leaves: the records after them gone, the header's mark back to open, the file under its open name.
// tables (the table files by name, as before the run) are given those spans' new bytes: written
// back, they are the tables the killed run left. Returns the journal's new path.
inline QString killedAfterSpans(const QString& closedPath, std::size_t count,
                                std::map<QString, QByteArray>& tables)
{
    QFile file(closedPath);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the journal");
    const journal::Contents contents = journal::parse(file.readAll());
    if (!contents.usable() || count == 0 || count >= contents.spans.size())
        throw std::runtime_error("not a finished journal with more spans than that");
    std::map<std::uint32_t, QString> names;
    for (const journal::FileEntry& entry : contents.files)
        names[entry.id] = entry.name;
    for (std::size_t i = 0; i < count; ++i) {
        const journal::Span& span = contents.spans[i];
        QByteArray& table = tables.at(names.at(span.file));
        table.replace(span.offset, span.length, contents.newBytes(span).toByteArray());
    }
    // A span's record ends with its new bytes and the record's checksum.
    const journal::Span& last = contents.spans[count - 1];
    journal::Header header = contents.header;
    header.mark = journal::Mark::Open;
    header.durable = last.oldAt + 2 * std::int64_t{last.length} + 4;
    header.endAt = 0;
    return cutAndReopened(file, closedPath, header);
}

// Leaves in the journal folder the journal of a run on folder whose process died before it named
// any table: durable, never ended.
inline void journalOfADeadRun(const QString& folder)
{
#ifdef Q_OS_WIN
    (void)HelperProcess::run(HelperProcess::DeadRun, QStringList{folder});
#else
    const pid_t child = ::fork();
    if (child == 0) {
        std::unique_ptr<RunJournal> journal = RunJournal::create(folder, QStringLiteral("run"), {});
        journal->flush();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
#endif
}

} // namespace sostavo::test
