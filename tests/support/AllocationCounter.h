#pragma once

// Counts heap allocations made on the calling thread while armed, for the tests that hold
// real-time code to "never allocates". Every C++ and Eigen allocation ends in malloc, calloc or
// realloc, and AllocationCounter.cpp interposes those once for the whole test program.
// Sanitizer builds bring their own allocator; there counting is off and the checks skip.

namespace vorntest
{

/** False in sanitizer builds, where nothing is counted. */
bool allocationCountingAvailable();

/** Arms the counter for this thread for the lifetime of the object; allocations() is what was
    counted since construction. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    long allocations() const;

private:
    long start;
};

} // namespace vorntest
