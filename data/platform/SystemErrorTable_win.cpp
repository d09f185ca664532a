// The GetLastError() codes of the table; the system's texts are not matched (Windows words them in
// the language of its installation), and the rest are worded by FormatMessageW.
#include "data/platform/SystemErrorTable.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace sostavo
{

namespace
{

// Several codes may share one Italian text, so the text does not lead back to a single code. The
// null third column, together with the null from libraryTextOf, makes systemErrorOfText find no
// match here.
constexpr KnownSystemError Known[] = {
    {ERROR_DISK_FULL, "spazio esaurito sul disco", nullptr},
    {ERROR_HANDLE_DISK_FULL, "spazio esaurito sul disco", nullptr},
    {ERROR_ACCESS_DENIED, "permesso negato", nullptr},
    {ERROR_WRITE_PROTECT, "il disco è in sola lettura", nullptr},
    {ERROR_CRC, "errore di lettura o scrittura sul disco (errore di input/output)", nullptr},
    {ERROR_READ_FAULT, "errore di lettura o scrittura sul disco (errore di input/output)", nullptr},
    {ERROR_WRITE_FAULT, "errore di lettura o scrittura sul disco (errore di input/output)", nullptr},
    {ERROR_IO_DEVICE, "errore di lettura o scrittura sul disco (errore di input/output)", nullptr},
    {ERROR_FILE_NOT_FOUND, "file o cartella inesistente", nullptr},
    {ERROR_PATH_NOT_FOUND, "file o cartella inesistente", nullptr},
    {ERROR_FILENAME_EXCED_RANGE, "nome del file troppo lungo", nullptr},
    {ERROR_FILE_EXISTS, "il file esiste già", nullptr},
    {ERROR_ALREADY_EXISTS, "il file esiste già", nullptr},
    {ERROR_SHARING_VIOLATION, "il file è in uso da un altro programma", nullptr},
    {ERROR_LOCK_VIOLATION, "il file è in uso da un altro programma", nullptr},
    {ERROR_NETNAME_DELETED, "la cartella di rete non è più raggiungibile", nullptr},
};

} // namespace

std::span<const KnownSystemError> knownSystemErrors()
{
    return Known;
}

const char* libraryTextOf(int error)
{
    (void)error;
    return nullptr;
}

std::string systemErrorText(int systemError)
{
    if (const char* italian = italianSystemErrorText(systemError))
        return italian;
    // The system's own text, in UTF-8 like the Italian ones.
    wchar_t wide[512] = {};
    // IGNORE_INSERTS is needed because some system messages hold placeholders such as %1 and no
    // arguments are passed for them. The length returned leaves out the terminating null, and is 0
    // when there is no text for the code or it does not fit the buffer.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(systemError), 0, wide, sizeof wide / sizeof wide[0], nullptr);
    std::string text;
    if (length > 0) {
        // The first call, with no buffer, only measures. As the input length is given explicitly,
        // no terminating null is counted, and the string gets exactly the bytes of the text.
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr,
                              nullptr);
    }
    // System messages usually end with a stop and a line break, which would look wrong inside
    // parentheses: "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // Text that could not be had, or that was trimmed away entirely, still yields the number:
    // "errore " followed by the code.
    return text.empty() ? "errore " + std::to_string(systemError) : text;
}

} // namespace sostavo
