// The Windows branch of the file calls: CreateFileW, and ReadFile and WriteFile at an offset given
// in an OVERLAPPED structure on the descriptor's native handle, so that a read or a write never
// depends on the position another access left behind.
#include "data/platform/SystemFile.h"
#include "data/platform/WindowsPath.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

namespace sostavo
{

namespace
{

// ReadFile and WriteFile take 32-bit counts: larger requests go in pieces of this size.
constexpr std::int64_t LargestCall = std::int64_t{1} << 30;

HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

OVERLAPPED at(std::int64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

} // namespace

namespace
{

// A C runtime descriptor on a handle CreateFileW opens with every sharing allowed (no security
// attributes: the handle is not inherited); -1 with systemError set when it cannot be had.
int openDescriptor(const QString& path, DWORD access, DWORD disposition, int descriptorMode, int& systemError)
{
    const HANDLE handle = ::CreateFileW(windowsPath(path.toStdWString()).c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        systemError = static_cast<int>(::GetLastError());
        return -1;
    }
    // The descriptor owns the handle from here on: closing it closes the handle.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), descriptorMode | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        systemError = ERROR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    systemError = 0;
    return fd;
}

} // namespace

int openReadWrite(const QString& path, bool createNew, int& systemError)
{
    return openDescriptor(path, GENERIC_READ | GENERIC_WRITE, createNew ? CREATE_NEW : OPEN_EXISTING, _O_RDWR,
                          systemError);
}

bool meansAlreadyExists(int systemError)
{
    return systemError == ERROR_FILE_EXISTS || systemError == ERROR_ALREADY_EXISTS;
}

int openForReading(const QString& path, int& systemError)
{
    // Files cannot be FIFOs here, and a folder is refused by CreateFileW without backup semantics.
    return openDescriptor(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, systemError);
}

bool meansMissing(int systemError)
{
    return systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND;
}

bool meansInUse(int systemError)
{
    return systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION;
}

void closeDescriptor(int descriptor) noexcept
{
    ::_close(descriptor);
}

std::int64_t writeSomeAt(int descriptor, std::int64_t offset, const char* data, std::int64_t size,
                         int& systemError)
{
    const HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        systemError = ERROR_INVALID_HANDLE;
        return -1;
    }
    OVERLAPPED position = at(offset);
    DWORD written = 0;
    if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(size, LargestCall)), &written, &position)) {
        systemError = static_cast<int>(::GetLastError());
        return -1;
    }
    systemError = 0;
    return written;
}

std::int64_t readSomeAt(int descriptor, std::int64_t offset, char* data, std::int64_t size, int& systemError)
{
    systemError = 0;
    const HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        systemError = ERROR_INVALID_HANDLE;
        return -1;
    }
    OVERLAPPED position = at(offset);
    DWORD read = 0;
    if (!::ReadFile(handle, data, static_cast<DWORD>(std::min(size, LargestCall)), &read, &position)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        systemError = static_cast<int>(error);
        return -1;
    }
    return read;
}

std::int64_t descriptorSize(int descriptor, int& systemError)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handleOf(descriptor), &size)) {
        systemError = static_cast<int>(::GetLastError());
        return -1;
    }
    systemError = 0;
    return size.QuadPart;
}

bool syncFolderEntries(const QString& folder, int& systemError)
{
    (void)folder;
    systemError = 0;
    return true;
}

bool renameFile(const QString& from, const QString& to, int& systemError)
{
    if (::MoveFileExW(windowsPath(from.toStdWString()).c_str(), windowsPath(to.toStdWString()).c_str(),
                      MOVEFILE_WRITE_THROUGH) != 0) {
        systemError = 0;
        return true;
    }
    systemError = static_cast<int>(::GetLastError());
    return false;
}

bool syncToDisk(int descriptor, int& systemError)
{
    const HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        systemError = ERROR_INVALID_HANDLE;
        return false;
    }
    // On a network share this also asks the server to commit the data.
    if (!::FlushFileBuffers(handle)) {
        systemError = static_cast<int>(::GetLastError());
        return false;
    }
    systemError = 0;
    return true;
}

bool writeBackRange(int descriptor, std::int64_t offset, std::int64_t length)
{
    (void)descriptor;
    (void)offset;
    (void)length;
    return false;
}

void adviseHugePages(void* start, std::size_t length) noexcept
{
    (void)start;
    (void)length;
}

} // namespace sostavo
