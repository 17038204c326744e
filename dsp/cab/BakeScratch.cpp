// The per-thread transforms and work buffers of the tone bakes and of IR conditioning.

#include "BakeScratch.h"

namespace vorn::dsp
{

BakeScratch& bakeScratch()
{
    thread_local BakeScratch scratch;
    return scratch;
}

// A long IR (seconds at a high rate) grows the transforms to megabytes: give those back after
// the bake instead of holding them for the life of the thread.
void releaseLargeScratch()
{
    constexpr size_t kKeepFloats = (size_t) 1 << 18;
    auto& scratch = bakeScratch();
    for (auto& spectrum : scratch.spectrum)
        if (spectrum.capacity() > kKeepFloats)
            std::vector<float>().swap (spectrum);
    for (int order = 18; order < 24; ++order)
        scratch.ffts[order].reset();
}

} // namespace vorn::dsp
