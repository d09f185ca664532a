/*
 * Turns SIGINT and SIGTERM into one flag, set by the handler and never cleared in this code.
 */
#include "Interrupt.h"

#include <csignal>

namespace
{

volatile std::sig_atomic_t requested = 0;

extern "C" void onInterrupt(int)
{
    requested = 1;
}

} // namespace

void installInterruptHandlers()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interruptRequested()
{
    return requested != 0;
}
