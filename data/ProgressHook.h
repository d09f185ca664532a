#pragma once
// How far one long piece of the store's work has gone (putting a journal back: an undo, a
// recovery), for a caller that shows a bar meanwhile. As with YieldHook, the caller installs a
// ProgressHook on its thread for the duration of the work, and the work calls reportProgress()
// now and then; without a hook, reportProgress() does nothing. The hook does not nest.
#include <cstdint>
#include <functional>

namespace sostavo
{

class ProgressHook
{
  public:
    // hook(done, total), with 0 <= done <= total; it must not throw.
    explicit ProgressHook(std::function<void(std::int64_t done, std::int64_t total)> hook);
    ~ProgressHook(); // the hook installed before, if any, is the one again
    ProgressHook(const ProgressHook&) = delete;
    ProgressHook& operator=(const ProgressHook&) = delete;

  private:
    friend void reportProgress(std::int64_t done, std::int64_t total);
    std::function<void(std::int64_t, std::int64_t)> m_hook;
    ProgressHook* m_previous;
};

// Tells the hook installed on this thread, if any, that done of total units are behind.
void reportProgress(std::int64_t done, std::int64_t total);

} // namespace sostavo
