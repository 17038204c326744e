#pragma once

// LeakSanitizer asked every thousand inputs instead of libFuzzer's check after each one. libFuzzer
// (-detect_leaks=1) runs an input again and walks the whole heap after every input that allocated
// more than it freed, and an input that leaves something kept on purpose (the capture slot's memo
// of loaded models, a processor carried from input to input) does so nearly every time: the check
// cost more than the input. The run scripts pass -detect_leaks=0 to such targets; this check, and
// the one LeakSanitizer makes when the process exits, stand in for it. A leak is reported with the
// input of the check, which may come up to kInputs inputs after the one that leaked (the report
// names where the memory was allocated).

#include <sanitizer/lsan_interface.h>

namespace vornfuzz
{
class PeriodicLeakCheck
{
public:
    static constexpr long kInputs = 1000;

    /** Counts an input; true when this is a checking input and LeakSanitizer found memory that
        nothing points at any more (its report is printed above). */
    bool leakedAfterInput() { return ++inputs % kInputs == 0 && __lsan_do_recoverable_leak_check() != 0; }

private:
    long inputs = 0;
};
} // namespace vornfuzz
