#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>

namespace testalloc
{
thread_local bool armed = false;
thread_local long count = 0;
}

#ifdef VORN_COUNT_ALLOCATIONS
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* malloc (size_t n)
{
    if (testalloc::armed)
        ++testalloc::count;
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t count, size_t n)
{
    if (testalloc::armed)
        ++testalloc::count;
    return __libc_calloc (count, n);
}
extern "C" void* realloc (void* p, size_t n)
{
    if (testalloc::armed)
        ++testalloc::count;
    return __libc_realloc (p, n);
}
#endif

// JUCE's message manager and leak detectors must live for the whole run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Processors made by the tests keep their cab logs in a scratch folder, not the user's.
    const auto logScratch = juce::File::createTempFile ("vorn-test-logs");
    logScratch.createDirectory();
    ::setenv ("XDG_STATE_HOME", logScratch.getFullPathName().toRawUTF8(), 1);
    const int result = RUN_ALL_TESTS();
    logScratch.deleteRecursively();
    return result;
}
