#pragma once
// The file that --changes names: the change list (data/ChangeList.h), written as the changes come
// into a temporary file beside it, and put in its place only once the list is complete.
//
// The file named is never opened for writing: the list replaces it by a rename at the end, so a
// run that is refused, or a list that cannot be written, leaves it as it was, and a link there is
// replaced by the list instead of being written through. Before anything is written, a path that
// could reach the tables or the journals is refused: one in the tables' folder or in the journals'
// folder (whatever the spelling: the folders are compared as folders, not as names), or one that
// is the same file as any file there (a symbolic or a hard link to a table, an index, a journal).
#include "data/changes/ChangeList.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <vector>

namespace sostavo::cli
{

class ChangeFile
{
  public:
    ChangeFile() = default;
    ~ChangeFile(); // a list never committed is dropped
    ChangeFile(const ChangeFile&) = delete;
    ChangeFile& operator=(const ChangeFile&) = delete;

    // Checks path against dataFolder and the journals' folder and creates the temporary file
    // beside it; path itself is not touched. False, with error() set, when refused or when the
    // temporary file cannot be created.
    bool open(const QString& path, const QString& dataFolder);
    QString error() const { return m_error; }

    // Appends the lines of each change; never throws: a failed write is told by commit().
    ChangeObserver observer();
    // Appends, after the changes, the records the run left as they were by the user's choice
    // (ChangeList.h: lines starting with "#"); nothing when there are none.
    void noteSkipped(const std::vector<std::array<QString, 3>>& records);
    // The records told so far.
    qint64 recordCount() const { return m_records; }

    // Writes what is left, makes it durable and puts it in place of the path given (checked again
    // first). The error text, empty when the list is in place; on failure the path is left as it
    // was and the temporary file removed.
    QString commit();
    // Drops the list: the path is left as it was and the temporary file removed.
    void discard();

  private:
    void writePending();
    void noteWriteFailure(const QString& cause);

    QString m_path;       // as given
    QString m_dataFolder; // as given
    QFile m_temporary;
    QByteArray m_pending;
    qint64 m_records = 0;
    QString m_error;
};

// What to tell when the list of a run that changed tables could not be written: error, that the
// tables were changed all the same, and the command that writes the list again from the run's
// journal, with the folder quoted for a POSIX shell.
QString listLostAfterChangesText(const QString& error, const QString& dataFolder);

} // namespace sostavo::cli
