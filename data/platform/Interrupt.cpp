#include "data/platform/Interrupt.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace
{

// Lock-free, so a signal handler and the console's handler thread may both set it.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int)
{
    requested = true;
}

#ifdef _WIN32
// Ctrl+C and Ctrl+Break are taken as SIGINT. Closing the console, logging off and shutting down end
// the process as soon as the handler returns: the handler, on a thread of its own, then never
// returns, so the run stops at its next record and rolls back, and the process ends when the
// program does (or when Windows gives up waiting for it, after a few seconds).
BOOL WINAPI onConsoleEvent(DWORD event)
{
    requested = true;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    for (;;)
        ::Sleep(INFINITE);
}
#endif

} // namespace

void installInterruptHandlers()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#ifdef SIGHUP
    // A closed terminal or a dropped ssh connection: by default it would end the process between
    // two records, leaving a run for the next recovery and an undo half-way. Started under nohup
    // (the signal ignored), the program keeps going as it was asked to.
    if (std::signal(SIGHUP, onInterrupt) == SIG_IGN)
        std::signal(SIGHUP, SIG_IGN);
#endif
#ifdef _WIN32
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

bool interruptRequested()
{
    return requested;
}
