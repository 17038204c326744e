#include "AllocationCounter.h"

#include <cstddef>

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORN_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local int armed = 0;
thread_local long counted = 0;
}

#ifdef VORN_COUNT_ALLOCATIONS
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* malloc (std::size_t n)
{
    if (armed > 0)
        ++counted;
    return __libc_malloc (n);
}
extern "C" void* calloc (std::size_t count, std::size_t n)
{
    if (armed > 0)
        ++counted;
    return __libc_calloc (count, n);
}
extern "C" void* realloc (void* p, std::size_t n)
{
    if (armed > 0)
        ++counted;
    return __libc_realloc (p, n);
}
#endif

namespace vorntest
{

bool allocationCountingAvailable()
{
#ifdef VORN_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

AllocationCounter::AllocationCounter() : start (counted) { ++armed; }
AllocationCounter::~AllocationCounter() { --armed; }
long AllocationCounter::allocations() const { return counted - start; }

} // namespace vorntest
