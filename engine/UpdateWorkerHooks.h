#pragma once

#include <atomic>

namespace vorn
{

/** How the processor's main instances start and stop the update check, which lives in the
    interface layer the engine may not include: the interface installs two plain functions, the
    processor calls them when its first main instance is made and when its last one goes.
    Either may be missing; a call then does nothing. Any thread. */
class UpdateWorkerHooks
{
public:
    using Hook = void (*)();

    UpdateWorkerHooks() = delete;

    /** Installs both hooks (nulls remove them). */
    static void install (Hook firstMainInstance, Hook lastMainInstanceGone) noexcept;

    /** The first live main instance was made: the update check may run again. */
    static void firstMainInstanceStarted() noexcept;
    /** The last live main instance went: the update worker stops, late results are dropped. */
    static void lastMainInstanceGone() noexcept;

private:
    static std::atomic<Hook>& started() noexcept;
    static std::atomic<Hook>& gone() noexcept;
};

} // namespace vorn
