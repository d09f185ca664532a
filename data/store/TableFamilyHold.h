#pragma once
// Exclusive hold on every file of one table's family, with the store's texts for each refusal.
// Used by the store when a run starts writing and by recovery and undo.
#include "data/platform/TableFamilyLock.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace sostavo
{

struct HeldFamily {
    std::unique_ptr<TableFamilyLock> lock;
    QStringList files; // the family, the table file first (descriptor i is files[i])
    // This program's mark on the table's folder while it holds the family (FolderHolders.h).
    std::shared_ptr<const void> folderMark;
};

// Holds the family of tableFile, or throws StoreError "Tabella "<tableName>": <cause>." saying which
// file is in use, read-only or cannot be opened; a file in use while another Sostavo program holds
// tables of the same folder is said to be that program's.
HeldFamily holdTableFamily(const QString& tableFile, const QString& tableName);

// Reads the whole table file through the held descriptor. Throws JournalAccessError when the disk
// cannot give it (a read or its size fails): nothing wrong with the table or with any journal.
QByteArray readHeldTable(const HeldFamily& family, const QString& tableName);

} // namespace sostavo
