#pragma once

#include <pthread.h>

#include <system_error>

namespace vorn::dsp
{

/** A recursive mutex with the priority-inheritance protocol: a low-priority holder is lifted
    while a higher-priority thread waits for it. Usable with std::lock_guard and
    std::unique_lock. Never taken on the audio thread. */
class RecursivePiMutex
{
public:
    RecursivePiMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init (&attr);
        pthread_mutexattr_settype (&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol (&attr, PTHREAD_PRIO_INHERIT);
        const int err = pthread_mutex_init (&mutex, &attr);
        pthread_mutexattr_destroy (&attr);
        if (err != 0)
            throw std::system_error (err, std::generic_category(), "cabinet IR mutex");
    }

    ~RecursivePiMutex() { pthread_mutex_destroy (&mutex); }

    RecursivePiMutex (const RecursivePiMutex&) = delete;
    RecursivePiMutex& operator= (const RecursivePiMutex&) = delete;

    void lock()
    {
        const int err = pthread_mutex_lock (&mutex);
        if (err != 0)
            throw std::system_error (err, std::generic_category(), "cabinet IR mutex");
    }

    bool try_lock() { return pthread_mutex_trylock (&mutex) == 0; }

    void unlock() { pthread_mutex_unlock (&mutex); }

private:
    pthread_mutex_t mutex;
};

} // namespace vorn::dsp
