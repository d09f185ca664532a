#pragma once
// Paths as the Windows file calls take them. A path of MAX_PATH (260) characters or more reaches
// CreateFileW and MoveFileExW only in its extended-length form: absolute, with backslashes and
// no "." or ".." parts, behind "\\?\" ("\\?\UNC\server\share\..." for a share). Shorter paths are
// left as they are. Included by the Windows sources of this folder alone.
#include <filesystem>
#include <string>

namespace sostavo
{

inline std::wstring windowsPath(const std::filesystem::path& path)
{
    std::wstring text = path.wstring();
    if (text.size() < 248 || text.rfind(LR"(\\?\)", 0) == 0) // 248: a folder's own limit
        return text;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return text;
    text = absolute.lexically_normal().make_preferred().wstring();
    if (text.rfind(LR"(\\)", 0) == 0)
        return LR"(\\?\UNC\)" + text.substr(2);
    return LR"(\\?\)" + text;
}

} // namespace sostavo
