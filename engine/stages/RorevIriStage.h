#pragma once

namespace vorn
{

class VornProcessor;

/** The harmoniser's post stage: reads the voice settings, restarts the harmoniser when it is
    switched on from silence and runs it under its 15 ms on/off crossfade, listening to the
    chain's input copy. Audio thread; allocates nothing. */
struct RorevIriStage
{
    static void run (VornProcessor& p, float* const* io, int nCh, int length) noexcept;
};

} // namespace vorn
