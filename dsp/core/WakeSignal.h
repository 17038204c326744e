#pragma once

#include <semaphore.h>

namespace vorn::dsp
{

/** A wake-up one thread waits for and any thread raises, the audio thread included.

    Raising never blocks, locks or allocates: it is a counting semaphore's post, one atomic step
    plus, only while a thread waits, one kernel wake. A raise that finds nobody waiting is kept
    until the next wait, which then returns at once; a wait takes every raise made before it
    returns, so raises between two waits count as one. The waiter checks its own conditions after
    each wait, which makes a wake without news harmless and a news without wake impossible. */
class WakeSignal
{
public:
    WakeSignal() noexcept;
    ~WakeSignal();

    /** Wakes the waiter, or the next wait. Any thread; wait-free. */
    void raise() noexcept;

    /** Waits until raised, or at most timeoutMs (negative: without limit). True when raised.
        One thread at a time. */
    bool wait (int timeoutMs) noexcept;

private:
    sem_t sem;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;
};

} // namespace vorn::dsp
