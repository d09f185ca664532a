#pragma once
// The few system calls through which every byte the program writes reaches the disk: positioned
// writes into the tables and the journal, appends to the journal, and the flushes that make them
// durable (the tables', the journal's and the journal folder's). They go through one replaceable object so
// that a test can stand in for a disk that stops taking writes at any chosen moment (a power cut, a full
// disk) and then check what a later recovery makes of the files.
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
};

// The object in use; the system's own unless a test installed another.
FileIo& fileIo();
// Installs io for this process (nullptr: the system's own again). For tests.
void setFileIo(FileIo* io);

// Creates folder and every folder above it that is missing, each made durable in the folder that
// holds it: a folder of journals must outlast a power cut as the journals in it do. True when the
// folder is there (already, or now); false with the reason in error.
bool makeFolders(const QString& folder, QString& error);

// Reads size bytes at offset; the number read (short at the end of the file), -1 on error.
std::int64_t readAt(int descriptor, std::int64_t offset, char* data, std::int64_t size);

// Sends the changed pages of the file's bytes from..to to the disk piece by piece and waits for
// each piece (sync_file_range on Linux), with a turn for the caller (yieldNow) after each: the
// flush that must follow then finds little left to write and is short. Makes nothing durable by
// itself (the disk's cache and the file's metadata are the flush's business) and reports no
// error (the flush does). Elsewhere it does nothing.
void writeBackInPieces(int descriptor, std::int64_t from, std::int64_t to);

} // namespace sostavo
