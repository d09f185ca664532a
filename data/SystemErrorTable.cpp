/*
 * Turns operating system error numbers into fixed Italian wording, and system error texts back
 * into their numbers. Both lookups scan one constant table, picked at compile time for the
 * platform, from the top and stop at the first match. Chained, they translate a bare text: "No
 * space left on device" gives ENOSPC, which gives "spazio esaurito sul disco".
 */
#include "data/SystemErrorTable.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <winerror.h>
#endif

namespace sostavo
{

namespace
{

// Both pointers refer to string literals, so a returned text lives as long as the program and must
// not be freed. english is null in the Windows rows, so nothing may compare against it there.
struct KnownError {
    int error;
    const char* italian;
    const char* english; // the C library's text in its own language, which Qt also uses
};

#ifdef _WIN32

// On Windows the codes are those of GetLastError(); the system's texts are not matched (Windows
// words them in the language of its installation).
constexpr KnownError Known[] = {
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

#else

// Each row needs a non-null english text, because systemErrorOfText compares it unchecked. EDQUOT
// is not defined on every system, hence its guard.
constexpr KnownError Known[] = {
    {ENOSPC, "spazio esaurito sul disco", "No space left on device"},
#ifdef EDQUOT
    {EDQUOT, "spazio a disposizione dell'utente esaurito (quota del disco)", "Disk quota exceeded"},
#endif
    {EACCES, "permesso negato", "Permission denied"},
    {EPERM, "operazione non permessa", "Operation not permitted"},
    {EROFS, "il disco è in sola lettura", "Read-only file system"},
    {EIO, "errore di lettura o scrittura sul disco (errore di input/output)", "Input/output error"},
    {ENOENT, "file o cartella inesistente", "No such file or directory"},
    {ENAMETOOLONG, "nome del file troppo lungo", "File name too long"},
    {EISDIR, "è una cartella", "Is a directory"},
    {EEXIST, "il file esiste già", "File exists"},
    {ENOTDIR, "una parte del percorso non è una cartella", "Not a directory"},
};

#endif

} // namespace

const char* italianSystemErrorText(int error)
{
    for (const KnownError& known : Known) {
        if (known.error == error)
            return known.italian;
    }
    return nullptr;
}

int systemErrorOfText(std::string_view text)
{
#ifdef _WIN32
    (void)text;
    return 0;
#else
    if (text.empty())
        return 0;
    for (const KnownError& known : Known) {
        // The match is exact: a different case, a final stop or an added file name makes it fail.
        // strerror is called only when the English text differs, and its result is used before the
        // next call can overwrite it.
        if (text == known.english || text == std::strerror(known.error))
            return known.error;
    }
    // No row has the number 0, so handing this result to italianSystemErrorText yields nullptr.
    return 0;
#endif
}

} // namespace sostavo
