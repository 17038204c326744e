#pragma once

#include "AmpSettings.h"
#include "dsp/core/Biquad.h"

namespace vorn::dsp
{

/** The tone stack after the capture amps: bass, mid, treble and presence from the amp
    settings, glided on a 32-sample grid with a 15 ms time constant so knob moves do not
    click; a change of amp model (or of the presence corner) jumps instead.
    Audio thread only after prepare(). */
class CaptureToneStack
{
public:
    enum Section
    {
        bassShelf = 0,
        midPeak,
        trebleShelf,
        presenceShelf,
        numSections
    };

    /** Sets the rate in Hz and the glide coefficient, and invalidates the adopted settings so
        the first block designs at its targets directly. */
    void prepare (double rate) noexcept;

    /** Clears the filter states and the grid position, and invalidates the adopted settings. */
    void reset() noexcept;

    /** Sets the presence shelf corner in Hz; a different corner invalidates the adopted
        settings, so the next block redesigns at once. */
    void setPresenceHz (double hz) noexcept;

    /** In place: bass, mid, treble, presence, with the gains of `settings`. */
    void process (float* block, int numSamples, const AmpSettings& settings) noexcept;

    /** Recomputes the four sections from `currentDb` and `presenceHz`. */
    void design() noexcept;

    double sampleRate = 48000.0;
    double presenceHz = 5000.0;  // 2200 while a "SIRIUS Deluxe" capture plays, else 5000
    AmpSettings designed { -1 }; // the settings last adopted; model -1 = none yet
    Biquad sections[numSections];
    double currentDb[numSections] {};
    double targetDb[numSections] {};
    float glide = 0.0f;          // 1 - exp(-32 / (15 ms x rate)): per grid point
    int counter = 0;             // sample counter modulo 32

private:
    void invalidate() noexcept;
};

} // namespace vorn::dsp
