#pragma once

// The test binary interposes malloc, calloc and realloc (NamRealtimeTest.cpp) and counts the
// calls made on the current thread while `countAllocations` is set. Sanitizer builds bring
// their own allocator; there VORN_COUNT_ALLOCATIONS stays undefined and the checks skip.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORN_COUNT_ALLOCATIONS 1
namespace vorntest
{
extern thread_local bool countAllocations;
extern thread_local long allocations;
} // namespace vorntest
#endif
