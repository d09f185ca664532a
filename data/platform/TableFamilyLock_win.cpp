// The Windows calls of the table-family lock: every file of the family opened with share mode 0
// through the native API and held. A sharing or lock violation means that some process, here or
// on another computer through the file server, has the file open. Plain Win32 and the C runtime,
// no Qt, so that this file compiles on its own with a cross compiler.
#include "data/platform/TableFamilyLockCalls.h"
#include "data/platform/WindowsPath.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>

namespace sostavo::lockcalls
{

namespace
{

// Share mode 0: nobody else may open the file while we hold the handle. OPEN_EXISTING: a file
// that is not there is never created.
HANDLE openAlone(const std::filesystem::path& path, DWORD access)
{
    return ::CreateFileW(windowsPath(path).c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

} // namespace

int openFamilyFile(const std::filesystem::path& path, bool forWriting, int& systemError)
{
    const HANDLE handle = openAlone(path, forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        systemError = static_cast<int>(::GetLastError());
        return -1;
    }
    // The descriptor owns the handle from here on: closing it closes the handle.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                     (forWriting ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        systemError = ERROR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    systemError = 0;
    return fd;
}

int lockWhole(int descriptor, bool exclusive)
{
    // Share mode 0 keeps everyone else out already.
    (void)descriptor;
    (void)exclusive;
    return 0;
}

void closeFamilyFile(int descriptor) noexcept
{
    ::_close(descriptor);
}

bool lockFileHeld(const std::filesystem::path& path, int& systemError)
{
    // Opened alone and closed at once: a violation means an engine session holds the folder.
    systemError = 0;
    const HANDLE handle = openAlone(path, GENERIC_READ);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    const DWORD error = ::GetLastError();
    if (!openMeansInUse(static_cast<int>(error)))
        return false;
    systemError = static_cast<int>(error);
    return true;
}

bool openMeansInUse(int systemError)
{
    return systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION;
}

bool lockMeansInUse(int systemError)
{
    return openMeansInUse(systemError);
}

bool meansNoWriteRight(int systemError)
{
    return systemError == ERROR_ACCESS_DENIED || systemError == ERROR_WRITE_PROTECT;
}

} // namespace sostavo::lockcalls
