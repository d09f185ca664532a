#pragma once
// The system errors (errno values; GetLastError() codes on Windows) a user meets when a file cannot be read
// or written (a full disk, a missing permission, a read-only disk...) worded in Italian, whatever language
// the system's own texts are in; the table of each platform is in SystemErrorTable_posix.cpp and
// SystemErrorTable_win.cpp. Free of Qt: the table-family lock uses it too.
#include <span>
#include <string>
#include <string_view>

namespace sostavo
{

// The Italian text of error, starting with a small letter and without a final stop ("spazio
// esaurito sul disco"), or nullptr when error is not one of those in the table.
const char* italianSystemErrorText(int error);

// The errno value of the table whose system text is text: the C library's text in the current
// language or in English (the one Qt gives for some of them); 0 when none matches, and always on
// Windows, where the system's texts are in the language of its installation.
int systemErrorOfText(std::string_view text);

// The text for an error code of this platform, in UTF-8: the Italian one of the table, else the
// system's own.
std::string systemErrorText(int systemError);

// One error of the table.
struct KnownSystemError {
    int error;
    const char* italian;
    const char* english; // the C library's text in its own language, which Qt also uses; nullptr
                         // where the system's texts are not matched (Windows)
};
// The table of this platform.
std::span<const KnownSystemError> knownSystemErrors();
// The C library's own text of a code of the table, in the current language; nullptr where the
// codes are not the C library's (Windows).
const char* libraryTextOf(int error);

} // namespace sostavo
