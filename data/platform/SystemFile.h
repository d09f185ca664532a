#pragma once
// The system calls on files that the journal and the tables' writes go through, one file per
// platform (SystemFile_posix.cpp, SystemFile_win.cpp), so that nothing else needs the system's
// own headers. Files are named by C runtime descriptors; on Windows each owns its native handle.
//
// A system error is the platform's own code: errno on POSIX systems, GetLastError() on Windows.
// systemErrorText (SystemErrorTable.h) and systemErrorMessage (SystemErrors.h) word it.
#include <QString>
#include <cstddef>
#include <cstdint>

namespace sostavo
{

// Opens path for reading and writing; with createNew the file is created and must not exist yet
// (readable and writable by its owner alone where the system has such rights). The descriptor is
// not inherited by programs this one starts. On Windows others may still read, write, rename or
// delete the file while it is open (a finished journal is renamed while open). -1 on failure,
// with the system's code in systemError.
int openReadWrite(const QString& path, bool createNew, int& systemError);
// Whether systemError says that the file to create exists already.
bool meansAlreadyExists(int systemError);

// Opens path for reading only, never waiting: a FIFO is opened at once instead of waiting for a
// writer, and a file another program holds (a lease, as Samba takes for a Windows client; on
// Windows a share mode that keeps readers out) fails at once. Whether what was opened is a regular
// file is the caller's check (openFileProblem, FileChecks.h). Not inherited by programs this one
// starts. -1 on failure, with the system's code in systemError.
int openForReading(const QString& path, int& systemError);
// Whether systemError says that nothing is at the path (any more).
bool meansMissing(int systemError);
// Whether systemError says that another program holds the file, for a while: trying again later
// may succeed.
bool meansInUse(int systemError);
void closeDescriptor(int descriptor) noexcept;

// One positioned write of up to size bytes at offset, retried when a signal interrupts it: the
// bytes written (a short count is possible), or -1 with the system's code in systemError. The
// descriptor's own position is of no concern to it.
std::int64_t writeSomeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         int& systemError);
// One positioned read of up to size bytes at offset: the bytes read, 0 at the end of the file, -1
// on error with the system's code in systemError.
std::int64_t readSomeAt(int descriptor, std::int64_t offset, char* data, std::int64_t size, int& systemError);

// The size of the file open on the descriptor; -1 with the system's code in systemError when it
// cannot be told.
std::int64_t descriptorSize(int descriptor, int& systemError);

// Renames the file from to to, never over a file that is there already. On Windows the new name is
// on the disk when it returns (write-through); elsewhere syncFolderEntries makes it so. False with
// the system's code in systemError.
bool renameFile(const QString& from, const QString& to, int& systemError);

// Makes what was written through the descriptor durable (fdatasync, FlushFileBuffers).
// False on failure, with the system's code in systemError.
bool syncToDisk(int descriptor, int& systemError);

// Makes the folder's entries durable (a file created or renamed in it); false with the system's
// code in systemError. Nothing to do where the system keeps entries durable by itself (Windows).
bool syncFolderEntries(const QString& folder, int& systemError);

// Starts writing the file's changed pages in [offset, offset + length) to the disk and waits for
// them (sync_file_range on Linux); nothing elsewhere. True where the system can do it at all.
bool writeBackRange(int descriptor, std::int64_t offset, std::int64_t length);

// Asks for huge pages behind the whole 2 MB pages of [start, start + length) where the system
// offers them on request (Linux); only advice, the memory is the same either way.
void adviseHugePages(void* start, std::size_t length) noexcept;

} // namespace sostavo
