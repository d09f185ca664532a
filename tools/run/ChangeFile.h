#pragma once
// The file that --changes names: the change list (data/ChangeList.h), written as the changes come.
#include "data/ChangeList.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace sostavo::cli
{

class ChangeFile
{
  public:
    // Creates (or empties) path and writes the header line. Refused when path lies in dataFolder,
    // beside the tables, where it could take the place of one. False, with error() set, on failure.
    bool open(const QString& path, const QString& dataFolder);
    QString error() const { return m_error; }

    // Appends the lines of each change; never throws: a failed write is told by finish().
    ChangeObserver observer();

    // Writes what is left and closes the file; the error text, empty when every line was written.
    QString finish();

  private:
    void writePending();
    void noteWriteFailure();

    QFile m_file;
    QByteArray m_pending;
    QString m_error;
};

} // namespace sostavo::cli
