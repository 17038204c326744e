/*
 * Replaces malloc, calloc and realloc with versions that count calls on threads that asked for it,
 * then runs the tests under a live JUCE message manager.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstddef>

namespace vorntest
{
thread_local bool countAllocations = false;
thread_local long allocations = 0;
} // namespace vorntest

#ifdef VORN_COUNT_ALLOCATIONS
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* malloc (size_t n)
{
    if (vorntest::countAllocations)
        ++vorntest::allocations;
    // Calling malloc here would recurse. Blocks still come from glibc's heap, so its own free can
    // release them.
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t count, size_t n)
{
    if (vorntest::countAllocations)
        ++vorntest::allocations;
    return __libc_calloc (count, n);
}
extern "C" void* realloc (void* p, size_t n)
{
    if (vorntest::countAllocations)
        ++vorntest::allocations;
    // Counts as one even when the block stays in place.
    return __libc_realloc (p, n);
}
#endif

// JUCE's message manager and leak detectors must live for the whole run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
