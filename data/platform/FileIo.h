#pragma once
// The system calls through which the program reads and changes its tables and journals once they
// are open: positioned reads and writes, the size of an open file, the flushes that make writes
// durable (the tables', the journal's and the journal folder's), and the renames that close a
// journal or set it aside. They go through one replaceable object so that a test can stand in for
// a disk that fails any of them at a chosen moment (a read error, a short read, a wrong size, a
// full disk, a failed flush or rename, a power cut) and then check what the program and a later
// recovery make of the files. Opening, locking and naming files are the other files of this
// folder (SystemFile.h, TableFamilyLock.h, FileIdentity.h).
#include <QString>
#include <cstdint>

namespace sostavo
{

class FileIo
{
  public:
    virtual ~FileIo() = default;
    // Writes size bytes at offset; the bytes written (all of them, retrying short writes), or -1
    // with the reason in error. Never extends the meaning of a short write: callers check.
    virtual std::int64_t writeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                                 QString& error);
    // fdatasync / FlushFileBuffers; false with the reason in error.
    virtual bool sync(int descriptor, QString& error);
    // Makes the folder's entries durable (a file created or renamed in it); false with the reason
    // in error. Nothing to do where the system keeps entries durable by itself (Windows).
    virtual bool syncFolder(const QString& folder, QString& error);
    // Reads size bytes at offset, retrying short reads: the number read (fewer only at the end of
    // the file), or -1 with the reason in error.
    virtual std::int64_t readAt(int descriptor, std::int64_t offset, char* data, std::int64_t size,
                                QString& error);
    // The size of the open file; -1 with the reason in error when it cannot be told.
    virtual std::int64_t size(int descriptor, QString& error);
    // Renames the file from to to, never over a file that is there already (renameFile,
    // SystemFile.h); false with the reason in error.
    virtual bool rename(const QString& from, const QString& to, QString& error);
};

// The object in use; the system's own unless a test installed another.
FileIo& fileIo();
// Installs io for this process (nullptr: the system's own again). For tests.
void setFileIo(FileIo* io);

// Creates folder and every folder above it that is missing, each made durable in the folder that
// holds it: a folder of journals must outlast a power cut as the journals in it do. True when the
// folder is there (already, or now); false with the reason in error.
bool makeFolders(const QString& folder, QString& error);

// Sends the changed pages of the file's bytes from..to to the disk piece by piece and waits for
// each piece (sync_file_range on Linux), with a turn for the caller (yieldNow) after each: the
// flush that must follow then finds little left to write and is short. Makes nothing durable by
// itself (the disk's cache and the file's metadata are the flush's business) and reports no
// error (the flush does). Elsewhere it does nothing.
void writeBackInPieces(int descriptor, std::int64_t from, std::int64_t to);

} // namespace sostavo
