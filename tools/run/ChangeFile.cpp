#include "ChangeFile.h"

#include "data/journal/RunJournal.h"

#include <QDir>
#include <QFileInfo>

namespace sostavo::cli
{

namespace
{

// Lines are written in pieces of about this size.
constexpr qsizetype PendingLimit = 1 << 20;

} // namespace

bool ChangeFile::open(const QString& path, const QString& dataFolder)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    if (canonicalDataFolder(QFileInfo(path).absolutePath()) == canonicalDataFolder(dataFolder)) {
        m_error = QStringLiteral("Il file delle modifiche \"%1\" non può stare nella cartella delle tabelle: "
                                 "indicarne uno in un'altra cartella.")
                      .arg(nativePath);
        return false;
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("Impossibile scrivere il file delle modifiche \"%1\" (%2).")
                      .arg(nativePath, m_file.errorString());
        return false;
    }
    m_pending = changeListHeader();
    return true;
}

ChangeObserver ChangeFile::observer()
{
    return [this](const RecordChange& change) {
        appendChangeLines(m_pending, change);
        if (m_pending.size() >= PendingLimit)
            writePending();
    };
}

void ChangeFile::writePending()
{
    if (m_error.isEmpty() && m_file.write(m_pending) != m_pending.size())
        noteWriteFailure();
    m_pending.clear();
}

void ChangeFile::noteWriteFailure()
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("Scrittura del file delle modifiche \"%1\" non riuscita (%2).")
                      .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
}

QString ChangeFile::finish()
{
    writePending();
    if (!m_file.flush())
        noteWriteFailure();
    m_file.close();
    return m_error;
}

} // namespace sostavo::cli
