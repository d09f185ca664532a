// The Windows branch of the table-family lock: every file of the family opened with share mode 0
// through the native API and held. A sharing or lock violation means that some process, here or
// on another computer through the file server, has the file open. Plain Win32 and the C runtime,
// no Qt, so that this file compiles on its own with a cross compiler.
#include "data/platform/TableFamilyLock.h"
#include "data/platform/WindowsPath.h"

#include "data/SystemErrorTable.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>

namespace sostavo
{

namespace
{

bool meansInUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool meansNoWriteRight(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// Share mode 0: nobody else may open the file while we hold the handle. OPEN_EXISTING: a file
// that is not there is never created.
HANDLE openAlone(const std::filesystem::path& path, DWORD access)
{
    return ::CreateFileW(windowsPath(path).c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

} // namespace

TableFamilyLock::~TableFamilyLock()
{
    release();
}

TableFamilyLock::Result TableFamilyLock::acquire(const std::vector<std::filesystem::path>& familyFiles,
                                                 const std::vector<std::filesystem::path>& directoryLockFiles)
{
    release();
    const auto refuse = [this](Outcome outcome, const std::filesystem::path& file, DWORD error) {
        release();
        return Result{outcome, file, static_cast<int>(error)};
    };

    for (std::size_t i = 0; i < familyFiles.size(); ++i) {
        const std::filesystem::path& path = familyFiles[i];
        int flags = _O_RDWR | _O_BINARY;
        HANDLE handle = openAlone(path, GENERIC_READ | GENERIC_WRITE);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (meansInUse(error))
                return refuse(Outcome::InUse, path, error);
            if (!meansNoWriteRight(error))
                return refuse(Outcome::CannotOpen, path, error);
            if (i == 0)
                return refuse(Outcome::TableReadOnly, path, error);
            // An index or memo file we may not write is never written; held for reading alone,
            // with share mode 0 it still keeps everyone else out.
            handle = openAlone(path, GENERIC_READ);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD again = ::GetLastError();
                return refuse(meansInUse(again) ? Outcome::InUse : Outcome::CannotOpen, path, again);
            }
            flags = _O_RDONLY | _O_BINARY;
        }
        // The descriptor owns the handle from here on: closing it closes the handle.
        const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
        if (fd < 0) {
            ::CloseHandle(handle);
            return refuse(Outcome::CannotOpen, path, ERROR_TOO_MANY_OPEN_FILES);
        }
        m_descriptors.push_back(fd);
    }

    // Opened alone and closed at once: a violation means an engine session holds the folder.
    for (const std::filesystem::path& path : directoryLockFiles) {
        const HANDLE handle = openAlone(path, GENERIC_READ);
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            continue;
        }
        const DWORD error = ::GetLastError();
        if (meansInUse(error))
            return refuse(Outcome::LockFileHeld, path, error);
    }
    return Result{};
}

void TableFamilyLock::release() noexcept
{
    for (const int fd : m_descriptors)
        ::_close(fd);
    m_descriptors.clear();
}

bool syncToDisk(int descriptor, int& systemError)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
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

std::string systemErrorText(int systemError)
{
    if (const char* italian = italianSystemErrorText(systemError))
        return italian;
    // The system's own text, in UTF-8 like the Italian ones.
    wchar_t wide[512] = {};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(systemError), 0, wide, sizeof wide / sizeof wide[0], nullptr);
    std::string text;
    if (length > 0) {
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr,
                              nullptr);
    }
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "errore " + std::to_string(systemError) : text;
}

} // namespace sostavo
