#include "data/SystemErrorTable.h"

#include <cerrno>
#include <cstring>

namespace sostavo
{

namespace
{

struct KnownError {
    int error;
    const char* italian;
    const char* english; // the C library's text in its own language, which Qt also uses
};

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
    if (text.empty())
        return 0;
    for (const KnownError& known : Known) {
        if (text == known.english || text == std::strerror(known.error))
            return known.error;
    }
    return 0;
}

} // namespace sostavo
