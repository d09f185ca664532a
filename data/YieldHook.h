#pragma once
// The store's long stretches of work (reading a table of a hundred megabytes, walking its block
// chain, sorting its walk order, building its key lookup, writing a batch and flushing it) call
// yieldNow() every few milliseconds of work. A caller on the user interface's thread installs a
// YieldHook for the duration of such work, and the hook lets the window answer meanwhile; without
// one, yieldNow() does nothing. The hook is per thread and does not nest: while it runs,
// yieldNow() returns at once.
//
// The store calls yieldNow() only where the table it works on is whole (a table being read still
// shows what it held before), but what the hook runs must never change a table, nor read one the
// caller is working on: the run locks the window's controls for that.
#include <functional>

namespace sostavo
{

class YieldHook
{
  public:
    // hook must not throw; it is called on this thread only, until the YieldHook goes.
    explicit YieldHook(std::function<void()> hook);
    ~YieldHook(); // the hook installed before, if any, is the one again
    YieldHook(const YieldHook&) = delete;
    YieldHook& operator=(const YieldHook&) = delete;

  private:
    friend void yieldNow();
    std::function<void()> m_hook;
    YieldHook* m_previous;
};

// Calls the hook installed on this thread, if any.
void yieldNow();

// For loops whose steps are short: yieldNow() once every `every` calls of step().
class YieldEvery
{
  public:
    explicit YieldEvery(unsigned every) : m_every(every) {}
    void step()
    {
        if (++m_count == m_every) {
            m_count = 0;
            yieldNow();
        }
    }

  private:
    unsigned m_every;
    unsigned m_count = 0;
};

} // namespace sostavo
