/*
 * Keeps the current hook of each thread in a thread-local pointer, with earlier ones linked
 * through m_previous, so hooks must be destroyed in reverse order of construction.
 */
#include "data/YieldHook.h"

namespace sostavo
{

namespace
{

thread_local YieldHook* installed = nullptr;
thread_local bool yielding = false;

} // namespace

YieldHook::YieldHook(std::function<void()> hook) : m_hook(std::move(hook)), m_previous(installed)
{
    installed = this;
}

YieldHook::~YieldHook()
{
    installed = m_previous;
}

void yieldNow()
{
    if (!installed || yielding || !installed->m_hook)
        return;
    struct Yielding {
        Yielding() { yielding = true; }
        ~Yielding() { yielding = false; }
    } const during;
    installed->m_hook();
}

} // namespace sostavo
