/*
 * Searches the platform's table in order, from code to Italian text, or from a system text back to
 * its code.
 */
#include "data/platform/SystemErrorTable.h"

namespace sostavo
{

const char* italianSystemErrorText(int error)
{
    for (const KnownSystemError& known : knownSystemErrors()) {
        if (known.error == error)
            return known.italian;
    }
    return nullptr;
}

int systemErrorOfText(std::string_view text)
{
    if (text.empty())
        return 0;
    for (const KnownSystemError& known : knownSystemErrors()) {
        const char* library = libraryTextOf(known.error);
        // Null texts are skipped first: comparing a string_view with a null pointer is undefined.
        if ((known.english && text == known.english) || (library && text == library))
            return known.error;
    }
    return 0;
}

} // namespace sostavo
