/*
 * Keeps two process-wide callbacks that install() stores and the two notifiers call, doing nothing
 * while a hook is null.
 */
#include "UpdateWorkerHooks.h"

namespace vorn
{

std::atomic<UpdateWorkerHooks::Hook>& UpdateWorkerHooks::started() noexcept
{
    static std::atomic<Hook> hook { nullptr };
    return hook;
}

std::atomic<UpdateWorkerHooks::Hook>& UpdateWorkerHooks::gone() noexcept
{
    static std::atomic<Hook> hook { nullptr };
    return hook;
}

void UpdateWorkerHooks::install (Hook firstMainInstance, Hook lastMainInstanceGone) noexcept
{
    started().store (firstMainInstance);
    gone().store (lastMainInstanceGone);
}

void UpdateWorkerHooks::firstMainInstanceStarted() noexcept
{
    // One load serves both the test and the call, so an install() in between cannot swap the
    // pointer.
    if (auto hook = started().load())
        hook();
}

void UpdateWorkerHooks::lastMainInstanceGone() noexcept
{
    if (auto hook = gone().load())
        hook();
}

} // namespace vorn
