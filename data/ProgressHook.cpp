#include "data/ProgressHook.h"

#include <algorithm>

namespace sostavo
{

namespace
{

thread_local ProgressHook* installed = nullptr;

} // namespace

ProgressHook::ProgressHook(std::function<void(std::int64_t, std::int64_t)> hook)
    : m_hook(std::move(hook)), m_previous(installed)
{
    installed = this;
}

ProgressHook::~ProgressHook()
{
    installed = m_previous;
}

void reportProgress(std::int64_t done, std::int64_t total)
{
    if (!installed || !installed->m_hook || total <= 0)
        return;
    installed->m_hook(std::clamp<std::int64_t>(done, 0, total), total);
}

} // namespace sostavo
