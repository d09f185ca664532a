/*
 * Writes the list of changed records to a temporary file and renames it over the file asked for
 * only once it is complete, so a failed run leaves an earlier list as it was. The calls go in
 * order: open, then the observer and noteSkipped while lines gather in m_pending, then commit. The
 * first failure stays in m_error, stops further writing and comes back from commit; a list that is
 * not committed is removed by discard, at the latest in the destructor.
 */
#include "ChangeFile.h"

#include "data/changes/ChangeListTarget.h"
#include "data/journal/RunJournal.h"
#include "data/platform/FileChecks.h"
#include "data/platform/ShellQuoting.h"
#include "data/platform/SystemErrorTable.h"
#include "data/platform/SystemErrors.h"
#include "data/platform/SystemFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace sostavo::cli
{

namespace
{

namespace fs = std::filesystem;

// Lines are written in pieces of about this size.
constexpr qsizetype PendingLimit = 1 << 20;

// Tries at a free name for the temporary file.
constexpr int TemporaryNameTries = 16;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

fs::path fsPath(const QString& path)
{
    return QFileInfo(path).filesystemAbsoluteFilePath();
}

} // namespace

ChangeFile::~ChangeFile()
{
    discard();
}

bool ChangeFile::open(const QString& path, const QString& dataFolder)
{
    m_path = path;
    m_dataFolder = dataFolder;
    m_error = changeListTargetProblem(path, dataFolder);
    if (!m_error.isEmpty())
        return false;

    // Beside the file named, so that the rename stays within one folder and one disk; hidden, and
    // named after the program, should a crash leave it behind.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        const QString name = QStringLiteral(".sostavo-modifiche-%1.tmp")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_temporary.setFileName(folder.filePath(name));
        // NewOnly refuses a name already taken instead of emptying that file, and the loop then
        // draws another. Unbuffered, since m_pending already gathers the lines.
        if (m_temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // A list that replaces another keeps who may read it.
            if (const QFileInfo target(path); target.isFile())
                m_temporary.setPermissions(target.permissions());
            m_pending = changeListHeader();
            return true;
        }
        if (!QFileInfo(m_temporary.fileName()).exists())
            break; // not a name already taken: the folder refuses
    }
    m_error = QStringLiteral("Impossibile scrivere il file delle modifiche \"%1\": non si può creare un file "
                             "nella cartella \"%2\" (%3).")
                  .arg(native(path), native(folder.path()), fileErrorMessage(m_temporary));
    // After the last try the name may be that of somebody else's file; cleared, it keeps discard
    // from removing it. The message above needs the name and the error first.
    m_temporary.setFileName(QString());
    return false;
}

// The function returned holds this object's address, so the ChangeFile must outlive it and stay
// where it is. A write failure does not reach the caller here, only through commit.
ChangeObserver ChangeFile::observer()
{
    return [this](const RecordChange& change) {
        ++m_records;
        appendChangeLines(m_pending, change);
        if (m_pending.size() >= PendingLimit)
            writePending();
    };
}

void ChangeFile::noteSkipped(const std::vector<std::array<QString, 3>>& records)
{
    if (records.empty())
        return;
    appendNoteLine(m_pending, {QStringLiteral("Record lasciati invariati perché senza prezzo IVATO "
                                              "(tabella, chiave, campo): %1")
                                   .arg(records.size())});
    for (const auto& [table, key, field] : records)
        appendNoteLine(m_pending, {table, key, field});
}

void ChangeFile::writePending()
{
    // A short write counts as a failure. After one, later pieces are dropped unwritten, so memory
    // stays bounded while the run goes on.
    if (m_error.isEmpty() && m_temporary.isOpen() && m_temporary.write(m_pending) != m_pending.size())
        noteWriteFailure(fileErrorMessage(m_temporary));
    m_pending.clear();
}

void ChangeFile::noteWriteFailure(const QString& cause)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("Scrittura del file delle modifiche \"%1\" non riuscita (%2).")
                      .arg(native(m_path), cause);
}

QString ChangeFile::commit()
{
    if (!m_temporary.isOpen()) {
        // When open has failed, its own message is kept and returned, not this one.
        noteWriteFailure(QStringLiteral("file non aperto"));
        return m_error;
    }
    writePending();
    int systemError = 0;
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete list.
    if (m_error.isEmpty() && !syncToDisk(m_temporary.handle(), systemError))
        noteWriteFailure(QString::fromUtf8(systemErrorText(systemError)));
    m_temporary.close();
    // The run may have lasted: what the path is now is what the rename replaces.
    if (m_error.isEmpty())
        m_error = changeListTargetProblem(m_path, m_dataFolder);
    if (m_error.isEmpty()) {
        std::error_code error;
        fs::rename(fsPath(m_temporary.fileName()), fsPath(m_path), error);
        if (!error) {
            // The temporary name no longer exists; forgetting it leaves discard and the destructor
            // nothing to remove.
            m_temporary.setFileName(QString());
            return {};
        }
        noteWriteFailure(errorCodeMessage(error));
    }
    discard();
    return m_error;
}

void ChangeFile::discard()
{
    m_pending.clear();
    if (m_temporary.fileName().isEmpty())
        return;
    // Closed first because Windows does not delete an open file.
    m_temporary.close();
    QFile::remove(m_temporary.fileName());
    m_temporary.setFileName(QString());
}

QString listLostAfterChangesText(const QString& error, const QString& dataFolder)
{
    // The folder is made absolute and quoted, so the command works from any directory. The arg
    // call fills only the literal: a %1 inside the error text stays as it is.
    return error + QStringLiteral("\nLe tabelle sono state modificate comunque. L'elenco delle modifiche si "
                                  "scrive di nuovo, dal giornale dell'elaborazione, con:\n"
                                  "  sostavo-run --db %1 --history --changes FILE")
                       .arg(shellQuoted(native(QFileInfo(dataFolder).absoluteFilePath())));
}

} // namespace sostavo::cli
