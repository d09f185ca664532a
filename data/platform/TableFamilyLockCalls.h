#pragma once
// The system calls the table-family lock is made of, one file per platform
// (TableFamilyLock_posix.cpp, TableFamilyLock_win.cpp); the decision of what each outcome means is
// TableFamilyLock.cpp's, the same everywhere. A system error is errno on POSIX systems,
// GetLastError() on Windows. Free of Qt, like the lock.
#include <filesystem>

namespace sostavo::lockcalls
{

// A C runtime descriptor on the family file at path, for reading and writing or for reading only,
// held as this platform holds a family file: on Windows with share mode 0 (nobody else may open
// it meanwhile), elsewhere an ordinary descriptor that lockWhole then locks. Never creates the
// file, never waits for another program's lease. -1 with the system's code in systemError.
int openFamilyFile(const std::filesystem::path& path, bool forWriting, int& systemError);
// Locks the whole of a file openFamilyFile opened, exclusively when it is written, without
// waiting: 0, or the system's code. Nothing to do where the open alone keeps others out (Windows).
int lockWhole(int descriptor, bool exclusive);
void closeFamilyFile(int descriptor) noexcept;

// Whether a running session of the engine holds the directory lock file at path: opened for
// reading and let go at once, nothing taken. A file that is not there, or cannot be read, holds
// nothing. systemError: what the system said when it is held (0 where it says nothing).
bool lockFileHeld(const std::filesystem::path& path, int& systemError);

// Whether the system's code of an open says that another program has the file open or locked.
bool openMeansInUse(int systemError);
// The same, of a lock.
bool lockMeansInUse(int systemError);
// Whether it says that the file may be read but not written.
bool meansNoWriteRight(int systemError);

} // namespace sostavo::lockcalls
