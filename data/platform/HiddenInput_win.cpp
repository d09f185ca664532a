// The Windows branch of the hidden input: the console's input mode without ENABLE_ECHO_INPUT, the
// prompt written on the console itself (CONOUT$).
#include "data/platform/HiddenInput.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <iterator>

namespace sostavo
{

namespace
{

void writeConsole(HANDLE console, const QString& text)
{
    // The console could not be opened: the text is dropped and the reading goes on without it.
    if (console == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.utf16()), static_cast<DWORD>(text.size()),
                    &written, nullptr);
}

} // namespace

bool standardInputIsTerminal()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is how redirected input is told from a
    // console.
    return input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode) != 0;
}

std::optional<QString> readHiddenLine(const QString& prompt)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD shown = 0;
    // The mode found here is kept in shown and put back after the reading; without it the echo
    // could not be restored, so nothing is read.
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &shown))
        return std::nullopt;
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    ::SetConsoleMode(input, (shown & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                ENABLE_PROCESSED_INPUT);
    writeConsole(console, prompt);

    QString line;
    bool whole = false;
    wchar_t buffer[256];
    for (;;) {
        DWORD read = 0;
        // Ctrl+C ends the read with nothing read (the console's handler is told on its own thread).
        if (!::ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) ||
            read == 0)
            break;
        // A line longer than the buffer arrives over several reads and is joined here until its
        // end is found.
        line.append(QStringView(reinterpret_cast<const char16_t*>(buffer), static_cast<qsizetype>(read)));
        if (const qsizetype end = line.indexOf(u'\n'); end >= 0) {
            line.truncate(end);
            whole = true;
            break;
        }
    }
    ::SecureZeroMemory(buffer, sizeof buffer);

    ::SetConsoleMode(input, shown);
    // With the echo off the user's Enter moved no cursor, so the line is ended by hand.
    writeConsole(console, QStringLiteral("\r\n"));
    if (console != INVALID_HANDLE_VALUE)
        ::CloseHandle(console);
    std::optional<QString> text;
    if (whole) {
        // The console ends a line with CR LF. The cut at the LF leaves the CR: "ab\r\n" became
        // "ab\r" and is returned as "ab".
        if (line.endsWith(u'\r'))
            line.chop(1);
        text = line;
    }
    line.fill(u'\0');
    return text;
}

} // namespace sostavo
