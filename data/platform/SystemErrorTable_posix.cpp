// The errno values of the table, with the C library's texts to match Qt's against.
#include "data/platform/SystemErrorTable.h"

#include <cerrno>
#include <cstring>

namespace sostavo
{

namespace
{

// The third column must match the C library's untranslated text character for character, since
// systemErrorOfText compares whole strings. EDQUOT is guarded because not every system defines it.
constexpr KnownSystemError Known[] = {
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

std::span<const KnownSystemError> knownSystemErrors()
{
    // The array has static storage, so the span stays valid for the whole run.
    return Known;
}

const char* libraryTextOf(int error)
{
    // A later strerror call may overwrite this text, so it must be used or copied before the next
    // one.
    return std::strerror(error);
}

std::string systemErrorText(int systemError)
{
    // ENOSPC gives "spazio esaurito sul disco"; EBADF is not in the table and falls through to
    // strerror.
    if (const char* italian = italianSystemErrorText(systemError))
        return italian;
    return std::strerror(systemError);
}

} // namespace sostavo
