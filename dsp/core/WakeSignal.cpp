#include "WakeSignal.h"

#include <cerrno>
#include <ctime>

namespace vorn::dsp
{

WakeSignal::WakeSignal() noexcept
{
    sem_init (&sem, 0, 0);
}

WakeSignal::~WakeSignal()
{
    sem_destroy (&sem);
}

void WakeSignal::raise() noexcept
{
    sem_post (&sem);
}

bool WakeSignal::wait (int timeoutMs) noexcept
{
    int r = 0;
    if (timeoutMs < 0)
    {
        while ((r = sem_wait (&sem)) != 0 && errno == EINTR)
        {
        }
    }
    else
    {
        // On the monotonic clock: a change of the wall clock neither ends nor stretches the wait.
        timespec until {};
        clock_gettime (CLOCK_MONOTONIC, &until);
        until.tv_sec += timeoutMs / 1000;
        until.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L)
        {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        while ((r = sem_clockwait (&sem, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR)
        {
        }
    }
    if (r != 0)
        return false;

    // Raises made meanwhile carry no more news than the one just taken.
    while (sem_trywait (&sem) == 0)
    {
    }
    return true;
}

} // namespace vorn::dsp
